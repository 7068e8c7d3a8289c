/*
 * Holds one iCalendar resource as a vector of unfolded lines and keeps typed fields (title, times,
 * categories, reminders) in step with those lines. SetiCal unfolds the text, takes out VTIMEZONE
 * blocks and the item's X- lines, finds the item component and reads its properties into fields;
 * subclasses add their own lines through the BeginReading, ReadItemLine and EndReading hooks.
 * Setters edit only the lines they own, so everything else the server sent goes back unchanged
 * when iCal() reassembles the text with a zone block for each TZID in use and the custom fields
 * after the item's BEGIN line. A new item starts as a skeleton that MakeSkeletonLines builds
 * before the first access to the lines. StoreWith sends a conditional PUT.
 */
#include "caldav/calendar_item.h"

#include <optional>
#include <random>
#include <utility>

#include "caldav/caldav_client.h"
#include "caldav/ical_text.h"
#include "caldav/item_time_zones.h"
#include "caldav/recurrence_zone.h"
#include "dav/write_confirmation.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "foundation/product.h"
#include "foundation/ical_values.h"
#include "platform/rtl/text.h"
#include "foundation/time_conversions.h"
#include "platform/http/web_dav.h"

namespace qb {
namespace {

constexpr char kNoItemComponent[] = "The calendar text has no VEVENT or VTODO component";

// A number from 0 to 999999 that sets apart the names of resources and alarms made within the
// same second. Each thread draws from its own generator.
int RandomNumber() {
  // The generator is seeded once per thread, so worker threads never share generator state.
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, 999999)(generator);
}

// An X- line as it stood in the text, kept with the CustomFields entry made from it, so that an
// entry nobody changed goes back byte for byte: X- values need not be TEXT, and unescaping and
// escaping them again could change them.
class TRawLine : public TObject {
 public:
  explicit TRawLine(std::string Line) : Line(std::move(Line)) {}
  const std::string Line;
};

// "NAME;PARAMETERS:value" with the value unescaped (the name and parameters stay as written).
std::string UnescapedCustomField(const std::string& Line) {
  // Example: "X-A;P=1:x\,y" becomes "X-A;P=1:x,y". A line without a value colon is unescaped
  // whole.
  const size_t colon = ICalValueColon(Line);
  if (colon == std::string::npos) return UnescapeICalText(Line);
  return Line.substr(0, colon + 1) + UnescapeICalText(std::string_view(Line).substr(colon + 1));
}

std::string EscapedCustomField(const std::string& Field) {
  const size_t colon = ICalValueColon(Field);
  if (colon == std::string::npos) return EscapeICalText(Field);
  return Field.substr(0, colon + 1) + EscapeICalText(std::string_view(Field).substr(colon + 1));
}

// A parameter value, quoted when it holds a character that would end it.
std::string ParamValue(const std::string& Value) {
  // Example: "Europe/Berlin" stays as it is, while "a:b" becomes "\"a:b\"".
  return Value.find_first_of(":;,") == std::string::npos ? Value : '"' + Value + '"';
}

// Zones are the same when they have the same id: the synchronisation makes zone objects of its
// own for ids the item already carries.
bool SameZone(const TBundledTimeZone* A, const TBundledTimeZone* B) {
  // Two null zones are the same; a null zone and a real one are not.
  if (A == nullptr || B == nullptr) return A == B;
  return A->ID() == B->ID();
}

bool IsBeginLine(const std::string& Line) { return IsICalProperty(Line, "BEGIN"); }
bool IsEndLine(const std::string& Line) { return IsICalProperty(Line, "END"); }

// The PRODID of the resources the system makes (RFC 5545 requires one).
std::string ProductID() { return std::string("-//") + ProductName + "//" + ProductName + " " + ProductVersion + "//EN"; }

// Categories as the system passes them on: comma text, where a category holding a blank, a ","
// or a double quote is enclosed in double quotes ("Kunden, extern",Team).
std::string CategoriesCommaText(const std::vector<std::string>& Categories) {
  TStringList list;
  for (const std::string& category : Categories)
    if (!category.empty()) list.Add(category);
  return list.CommaText();
}

}  // namespace

// Falls back to UTC when there is no calendar or the calendar has no default zone.
const TBundledTimeZone& DefaultZoneOf(const TCDCalendar* Calendar) {
  const TBundledTimeZone* zone = Calendar ? Calendar->DefaultTimeZone() : nullptr;
  return zone ? *zone : *UTCTimeZone();
}

TCDItem::TCDItem(TCDCalendar* Calendar) : TCDItem(Calendar, NewResourceURL(Calendar)) {}

TCDItem::TCDItem(TCDCalendar* Calendar, std::string HRef) : FCalendar(Calendar), FHRef(std::move(HRef)) {
  // With ':' as separator, a custom field entry splits into name and value at its first colon.
  FCustomFields.NameValueSeparator = ':';
}

// The name is the base URL, the current time in iCal form, a random number and the extension, as
// in "<base><stamp>42.ics". A blank extension is replaced by ".ics" and stored back on the
// calendar.
std::string TCDItem::NewResourceURL(TCDCalendar* Calendar) {
  std::string extension = ".ics", base;
  if (Calendar) {
    extension = Calendar->UsedExtension();
    if (Trim(extension).empty()) {
      extension = ".ics";
      Calendar->SetUsedExtension(extension);
    }
    base = Calendar->BaseURL();
  }
  return base + FormatICalDateTime(Now()) + IntToStr(RandomNumber()) + extension;
}

TCDItem::~TCDItem() = default;

// Only the identity and version fields are copied, not the content. SetHRef is used so that the
// calendar learns of the address change.
void TCDItem::Assign(const TCDItem& Item) {
  SetHRef(Item.FHRef);
  FLastModified = Item.FLastModified;
  FETag = Item.FETag;
  FETagOnly = Item.FETagOnly;
}

std::string TCDItem::ID() const { return ExtractLastURLSegment(FHRef); }

void TCDItem::SetHRef(const std::string& Value) {
  if (Value == FHRef) return;
  // The calendar is told the old href together with this item, since its lookup is keyed on the
  // old value.
  std::string old = std::exchange(FHRef, Value);
  if (FCalendar) FCalendar->ItemHRefChanged(*this, old);
}

// --- reading ------------------------------------------------------------------------------

void TCDItem::SetiCal(std::string_view Value) {
  std::vector<std::string> lines = UnfoldICalText(Value);
  // Empty text raises before any state has changed.
  if (lines.empty()) throw EICalError("The calendar text is empty");
  FiCal = std::move(lines);
  FSkeletonComponent.clear();
  FCustomFields.Clear();
  // FTimeZoneBlocks owns the zones built from blocks, and TakeTimeZoneBlocks clears it, so the
  // pointers must not outlive them.
  FStartTimeTZ = FEndTimeTZ = nullptr;  // before the zones they may point to go
  TakeTimeZoneBlocks();
  // FItemBegin is -1 when no item component exists; the fields then stay at their reset values.
  FItemBegin = FindItemBegin();
  if (FItemBegin >= 0) TakeCustomFields();

  FPrivacy = epPublic;
  FTitle.clear();
  FDescription.clear();
  FCategories.clear();
  FRepeatRule.clear();
  FLocation.clear();
  FSequence = 0;
  FStartTime = FEndTime = 0;
  FStartTimeTZ = FEndTimeTZ = nullptr;
  FStartZoneChanged = FEndZoneChanged = false;
  FReminders.clear();
  FLastModified = FDTStamp = 0;

  // The hooks run even without an item component, so subclasses reset their own fields either way.
  BeginReading();
  if (FItemBegin >= 0) ReadLines();
  EndReading();
  // With FStored set, the next StoreWith sends If-Match instead of If-None-Match.
  FStored = true;
}

// VTIMEZONE
// TZID:Europe/Berlin
// BEGIN:STANDARD ... END:STANDARD
// END:VTIMEZONE
//
// Each complete block leaves the lines; the writer puts a block back for every TZID in use.
void TCDItem::TakeTimeZoneBlocks() {
  FTimeZoneBlocks.clear();
  // The lines that stay move up in place over those the blocks took.
  size_t kept = 0;
  for (size_t i = 0; i < FiCal.size(); ++i) {
    if (IsICalBegin(FiCal[i], "VTIMEZONE")) {
      const size_t end = ICalComponentEnd(FiCal, i);
      if (end < FiCal.size() && IsICalEnd(FiCal[end], "VTIMEZONE")) {
        TTimeZoneBlock block;
        block.Lines.reserve(end - i + 1);
        for (size_t k = i; k <= end; ++k) {
          // The block is named by the first TZID line found anywhere within it.
          if (block.TZID.empty() && IsICalProperty(FiCal[k], "TZID")) block.TZID = GetICalValue(FiCal[k]);
          block.Lines.push_back(std::move(FiCal[k]));
        }
        FTimeZoneBlocks.push_back(std::move(block));
        i = end;
        continue;
      }
    }
    if (kept != i) FiCal[kept] = std::move(FiCal[i]);
    ++kept;
  }
  FiCal.resize(kept);
}

// A base item with no component kind accepts VEVENT or VTODO. The first component without its own
// RECURRENCE-ID wins. When all components are overrides, the first of them is used, and -1 means
// there is none. Example: an override at 5 and the series at 20 give 20.
int TCDItem::FindItemBegin() const {
  const std::string_view kind = ItemComponent();
  int first = -1;
  for (size_t i = 0; i < FiCal.size(); ++i) {
    const std::string& line = FiCal[i];
    const bool item = kind.empty() ? IsICalBegin(line, "VEVENT") || IsICalBegin(line, "VTODO")
                                   : IsICalBegin(line, kind);
    if (!item) continue;
    // An overridden occurrence carries a RECURRENCE-ID; the item is the series itself.
    int depth = 0;
    bool occurrence = false;
    size_t k = i + 1;
    for (; k < FiCal.size(); ++k) {
      if (IsBeginLine(FiCal[k])) ++depth;
      else if (IsEndLine(FiCal[k]) && --depth < 0) break;
      else if (depth == 0 && IsICalProperty(FiCal[k], "RECURRENCE-ID")) occurrence = true;
    }
    if (!occurrence) return static_cast<int>(i);
    if (first < 0) first = static_cast<int>(i);
    // The scan moves to the component's END, so RECURRENCE-ID lines of later components are not
    // mixed in.
    i = k;
  }
  return first;
}

// X- lines directly inside the item component move into CustomFields, the last first.
void TCDItem::TakeCustomFields() {
  // RemoveOwnLines stops at the item's END and skips nested components, so X- lines inside VALARM
  // blocks stay in place.
  RemoveOwnLines(FItemBegin + 1, [this](const std::string& line) {
    if (!StartsWith(line, "X-")) return false;
    FCustomFields.Insert(0, UnescapedCustomField(line), std::make_shared<TRawLine>(line));
    return true;
  });
}

void TCDItem::ReadLines() {
  // Properties are taken only at the item's own level. A later single-valued line overwrites an
  // earlier one, while CATEGORIES lines accumulate.
  const size_t end = ItemEnd();
  std::vector<std::string> categories;
  int depth = 0;
  for (size_t i = FItemBegin + 1; i < end; ++i) {
    const std::string& line = FiCal[i];
    if (IsBeginLine(line)) {
      // ReadReminder returns the index of the alarm's END, and the loop's ++i steps past it, so
      // depth is left unchanged for VALARM.
      if (depth == 0 && IsICalBegin(line, "VALARM")) i = ReadReminder(i, end);
      else ++depth;
      continue;
    }
    if (IsEndLine(line)) {
      --depth;
      continue;
    }
    if (depth != 0) continue;
    const std::string name = ICalPropName(line);
    if (name == "LAST-MODIFIED") {
      FLastModified = ParseICalDateTime(line);
    } else if (name == "DTSTAMP") {
      FDTStamp = ParseICalDateTime(line);
    } else if (name == "SUMMARY") {
      FTitle = GetICalValue(line);
    } else if (name == "DESCRIPTION") {
      FDescription = GetICalValue(line);
    } else if (name == "CATEGORIES") {
      const std::vector<std::string> values = GetICalValues(line);
      categories.insert(categories.end(), values.begin(), values.end());
    } else if (name == "LOCATION") {
      FLocation = GetICalValue(line);
    } else if (name == "RRULE") {
      FRepeatRule = GetICalValue(line);
    } else if (name == "CLASS") {
      // Outlook has no confidential sensitivity that the system maps; private is the closest.
      const std::string value = Trim(GetICalValue(line));
      // Any other CLASS value counts as public, as does a missing line, through the reset in
      // SetiCal.
      FPrivacy = SameText(value, "PRIVATE") || SameText(value, "CONFIDENTIAL") ? epPrivate : epPublic;
    } else if (name == "SEQUENCE") {
      // A SEQUENCE that is not a number reads as 0.
      FSequence = StrToIntDef(Trim(GetICalValue(line)), 0);
    } else {
      ReadItemLine(name, line);
    }
  }
  FCategories = CategoriesCommaText(categories);
}

// One VALARM block from its BEGIN line; gives the index of its END line (or End when the
// component ends first).
size_t TCDItem::ReadReminder(size_t Begin, size_t End) {
  // Placeholder alarms are left out of FReminders but stay among the lines, so they are written
  // back unchanged.
  if (std::optional<TCDReminder> reminder = ReadAlarm(Begin))
    FReminders.push_back(std::make_unique<TCDReminder>(*reminder));
  // Clamped to End so that an alarm without END cannot move the scan past the item.
  return std::min(ICalComponentEnd(FiCal, Begin), End);
}

std::optional<TCDReminder> TCDItem::ReadAlarm(size_t Begin) const {
  const size_t end = ICalComponentEnd(FiCal, Begin);
  TCDReminder reminder(FCalendar);
  bool placeholder = false;
  int depth = 0;
  for (size_t i = Begin + 1; i < end; ++i) {
    const std::string& line = FiCal[i];
    if (IsBeginLine(line)) ++depth;
    else if (IsEndLine(line)) --depth;
    if (depth != 0) continue;
    if (IsICalProperty(line, "TRIGGER")) {
      ReadTrigger(line, reminder);
      // An absolute trigger in the year tested here, or an ACTION of NONE, marks the alarm as a
      // placeholder that is not offered as a reminder.
      if (reminder.Period() == rpDateTime && DecodeDateTime(reminder.DateTime()).Year == 1976) placeholder = true;
    } else if (IsICalProperty(line, "ACTION")) {
      const std::string action = Trim(GetICalValue(line));
      if (SameText(action, "NONE")) placeholder = true;
      // Every action other than EMAIL is read as a pop-up.
      reminder.SetMethod(SameText(action, "EMAIL") ? rmEmail : rmPopUp);
    }
  }
  if (placeholder) return std::nullopt;
  return reminder;
}

// --- writing ------------------------------------------------------------------------------

std::string TCDItem::iCal() {
  MakeSkeletonLines();
  if (FItemBegin < 0) throw EICalError(kNoItemComponent);
  // A missing UID is taken from the resource name without its extension: a href ending in
  // "abc.ics" gives UID "abc".
  if (IndexOfProperty("UID") < 0) WriteProperty("UID", EscapeICalText(StripFileExtension(ID())));

  std::vector<std::string> customLines;
  for (int k = 0; k < FCustomFields.Count(); ++k) customLines.push_back(CustomFieldLine(k));

  std::vector<std::string> zoneIDs;
  // Only lines whose parameters mention TZID are looked at. Ids are kept once each, compared
  // without case, in the spelling first seen. Custom lines are included because X- properties may
  // carry a TZID too.
  auto collectZone = [&zoneIDs](const std::string& line) {
    const size_t colon = ICalValueColon(line);
    if (colon == std::string::npos) return;
    const std::string_view head(line.data(), colon);
    if (head.find(';') == std::string_view::npos || !ContainsText(head, "TZID")) return;
    std::string id = GetICalParam(line, "TZID");
    if (id.empty()) return;
    for (const std::string& known : zoneIDs)
      if (SameText(known, id)) return;
    zoneIDs.push_back(std::move(id));
  };
  for (const std::string& line : FiCal) collectZone(line);
  for (const std::string& line : customLines) collectZone(line);

  // The blocks stand before the calendar's first component.
  size_t zonesAt = FItemBegin;
  // The search starts after index 0, the VCALENDAR BEGIN line. In the skeleton there is no BEGIN
  // before index 4, so the blocks go right before BEGIN:VEVENT or BEGIN:VTODO.
  for (size_t i = 1; i < static_cast<size_t>(FItemBegin); ++i) {
    if (IsBeginLine(FiCal[i])) {
      zonesAt = i;
      break;
    }
  }

  std::string text;
  text.reserve(FiCal.size() * 48);
  for (size_t i = 0; i < FiCal.size(); ++i) {
    if (i == zonesAt)
      for (const std::string& id : zoneIDs) text += TimeZoneBlock(id);
    text += FiCal[i];
    text += "\r\n";
    // The custom fields were taken from just after this line, and this is where they go back.
    if (i == static_cast<size_t>(FItemBegin)) {
      for (const std::string& line : customLines) {
        text += line;
        text += "\r\n";
      }
    }
  }
  return text;
}

std::string TCDItem::TimeZoneBlock(const std::string& TZID) const {
  // The bundled table's block is used only when the table knows the id exactly; otherwise the
  // item's own block is used. An id with neither is written without a block.
  if (GetVTimeZoneTZID(TZID) == TZID) return GetVTimeZoneText(TZID);
  for (const TTimeZoneBlock& block : FTimeZoneBlocks) {
    if (!SameText(block.TZID, TZID)) continue;
    std::string text;
    for (const std::string& line : block.Lines) text += line + "\r\n";
    return text;
  }
  return "";
}

// An empty result means no block could be written for the zone; WriteDateTimeProperty then writes
// the time in UTC.
std::string TCDItem::BlockTZID(const TBundledTimeZone& Zone) const {
  std::string tzid = GetVTimeZoneTZID(Zone.ID());
  if (!tzid.empty()) return tzid;
  for (const TTimeZoneBlock& block : FTimeZoneBlocks)
    if (SameText(block.TZID, Zone.ID())) return block.TZID;
  return "";
}

std::string TCDItem::CustomFieldLine(int Index) const {
  const std::string& field = FCustomFields.Strings(Index);
  // The raw line is reused only while unescaping it still gives the current entry; an edited entry
  // is escaped afresh.
  if (const auto* raw = FCustomFields.ObjectAs<TRawLine>(Index); raw && UnescapedCustomField(raw->Line) == field)
    return raw->Line;
  return EscapedCustomField(field);
}

// --- the line model -----------------------------------------------------------------------

size_t TCDItem::ItemEnd() const {
  MakeSkeletonLines();
  return ICalComponentEnd(FiCal, FItemBegin);
}

// Gives the first matching line at the item's own level and stops at the item's END. The result is
// -1 when there is no such line or no item component.
int TCDItem::IndexOfProperty(std::string_view Name) const {
  MakeSkeletonLines();
  if (FItemBegin < 0) return -1;
  int depth = 0;
  for (size_t i = FItemBegin + 1; i < FiCal.size(); ++i) {
    const std::string& line = FiCal[i];
    if (IsBeginLine(line)) ++depth;
    else if (IsEndLine(line) && --depth < 0) break;
    else if (depth == 0 && IsICalProperty(line, Name)) return static_cast<int>(i);
  }
  return -1;
}

void TCDItem::InsertAfterBegin(std::string Line) {
  MakeSkeletonLines();
  // New property lines are placed directly after the item's BEGIN line.
  FiCal.insert(FiCal.begin() + FItemBegin + 1, std::move(Line));
}

void TCDItem::WriteProperty(std::string_view Name, const std::string& Value, std::string_view NameWithParams) {
  if (FItemBegin < 0) throw EICalError(kNoItemComponent);
  std::string line(NameWithParams.empty() ? Name : NameWithParams);
  line += ':';
  line += Value;
  const int index = IndexOfProperty(Name);
  if (index < 0) {
    InsertAfterBegin(std::move(line));
    return;
  }
  FiCal[index] = std::move(line);
  // A text may repeat a property the item holds once; reading takes the last line, so the later
  // ones go, or they would be read in place of the value written.
  RemoveOwnLines(index + 1, [Name](const std::string& other) { return IsICalProperty(other, Name); });
}

void TCDItem::WriteTextProperty(std::string_view Name, const std::string& Value) {
  const int index = IndexOfProperty(Name);
  std::string nameWithParams(Name);
  // LANGUAGE and the like still hold; the old value's encoding and its alternative text do not.
  if (index >= 0) nameWithParams += ICalParamsWithout(FiCal[index], {"ENCODING", "CHARSET", "QUOTED-PRINTABLE", "ALTREP"});
  WriteProperty(Name, Value, nameWithParams);
}

void TCDItem::DeleteProperty(std::string_view Name) {
  if (FItemBegin < 0) return;
  // Every line of that name at the item's level goes, not just the first.
  RemoveOwnLines(FItemBegin + 1, [Name](const std::string& line) { return IsICalProperty(line, Name); });
}

// Begins at From, skips lines of nested components and stops at the first END that closes the
// component holding From. After an erase, i stays where it is, because the next line has moved
// into place.
void TCDItem::RemoveOwnLines(size_t From, const std::function<bool(const std::string& Line)>& Take) {
  MakeSkeletonLines();
  int depth = 0;
  for (size_t i = From; i < FiCal.size();) {
    const std::string& line = FiCal[i];
    if (IsBeginLine(line)) {
      ++depth;
    } else if (IsEndLine(line)) {
      if (--depth < 0) break;
    } else if (depth == 0 && Take(line)) {
      FiCal.erase(FiCal.begin() + i);
      continue;
    }
    ++i;
  }
}

// Three forms are written: floating without zone, local time with a TZID when a block name is
// known, or otherwise UTC with Z. Example: 10:00 in a zone at UTC+1 without a block is written as
// ...T090000Z.
void TCDItem::WriteDateTimeProperty(std::string_view Name, const TBundledTimeZone* Zone, TDateTime Value) {
  if (Zone == nullptr) {
    WriteProperty(Name, FormatICalDateTime(Value));
  } else if (const std::string tzid = BlockTZID(*Zone); !tzid.empty()) {
    WriteProperty(Name, FormatICalDateTime(Value), std::string(Name) + ";TZID=" + ParamValue(tzid));
  } else {
    WriteProperty(Name, FormatICalDateTime(ZoneToUTC(*Zone, Value)) + "Z");
  }
}

void TCDItem::WriteDateProperty(std::string_view Name, TDateTime Value) {
  WriteProperty(Name, FormatICalDate(Value), std::string(Name) + ";VALUE=DATE");
}

const TBundledTimeZone* TCDItem::ZoneOfLine(const std::string& Line) {
  // A Z anywhere in the value counts as UTC; a value with neither Z nor TZID is floating and gives
  // null.
  if (ICalPropValue(Line).find('Z') != std::string::npos) return UTCTimeZone();
  const std::string tzid = GetICalParam(Line, "TZID");
  return tzid.empty() ? nullptr : ZoneOfTZID(tzid);
}

// The lookup order is: the database zone when the table has the id, then the item's own block,
// then the database by TZID, then the database by the libical id. Lookup errors give null instead
// of raising.
const TBundledTimeZone* TCDItem::ZoneOfTZID(const std::string& TZID) {
  auto databaseZone = [](const std::string& id) -> const TBundledTimeZone* {
    try {
      return id.empty() ? nullptr : TBundledTimeZone::GetTimeZone(id);
    } catch (const tz::ETimeZoneError&) {
      return nullptr;
    }
  };
  // The writer puts the table's block in place of the item's, so the database's rules hold.
  if (TimeZoneAvailable(TZID))
    if (const TBundledTimeZone* zone = databaseZone(TZID)) return zone;
  const std::string libicalId = LibicalZoneId(TZID);
  for (TTimeZoneBlock& block : FTimeZoneBlocks) {
    if (!SameText(block.TZID, TZID)) continue;
    // ZoneRead caches the outcome, including failure, so each block is turned into a zone only
    // once.
    if (!block.ZoneRead) {
      block.ZoneRead = true;
      if (const TBundledTimeZone* zone = databaseZone(libicalId))
        block.Zone = std::make_unique<TAliasTimeZone>(block.TZID, *zone);
      else
        block.Zone = TVTimeZone::FromBlock(block.TZID, block.Lines);
    }
    if (block.Zone) return block.Zone.get();
    break;
  }
  if (const TBundledTimeZone* zone = databaseZone(TZID)) return zone;
  return databaseZone(libicalId);
}

void TCDItem::SetSkeleton(std::string_view ComponentName) {
  FiCal.clear();
  FSkeletonComponent = ComponentName;
  // The stamp is fixed when the item is made, so DTSTAMP does not change each time the skeleton is
  // built.
  FSkeletonStamp = NowUTC();
  // 4 is the index of the component's BEGIN line in the skeleton that MakeSkeletonLines builds
  // later.
  FItemBegin = 4;
}

void TCDItem::MakeSkeletonLines() const {
  // Runs once: clearing FSkeletonComponent afterwards means later calls leave the lines alone,
  // including lines edited since.
  if (FSkeletonComponent.empty()) return;
  static const std::string kProductLine = "PRODID:" + ProductID();
  const std::string& name = FSkeletonComponent;
  FiCal = {"BEGIN:VCALENDAR", "VERSION:2.0", kProductLine, "CALSCALE:GREGORIAN", "BEGIN:" + name,
           "DTSTAMP:" + FormatICalDateTime(FSkeletonStamp) + "Z", "SEQUENCE:0", "END:" + name, "END:VCALENDAR"};
  FSkeletonComponent.clear();
}

// --- typed properties ---------------------------------------------------------------------

void TCDItem::SetTitle(const std::string& Value) {
  // The field is updated only after the line is written, so a raised error leaves field and line
  // in step; an unchanged value leaves the lines untouched.
  if (Value == FTitle) return;
  WriteTextProperty("SUMMARY", EscapeICalText(Value));
  FTitle = Value;
}

void TCDItem::SetDescription(const std::string& Value) {
  if (Value == FDescription) return;
  WriteTextProperty("DESCRIPTION", EscapeICalText(Value));
  FDescription = Value;
}

void TCDItem::SetLocation(const std::string& Value) {
  if (Value == FLocation) return;
  WriteTextProperty("LOCATION", EscapeICalText(Value));
  FLocation = Value;
}

void TCDItem::SetCategories(const std::string& Value) {
  if (Value == FCategories) return;
  TStringList categories;
  // The given text is split as delimited text; empty entries are dropped and each entry is escaped
  // separately. The field keeps the text exactly as it was passed in.
  categories.SetDelimitedText(Value);
  std::string text;
  for (const std::string& category : categories.ToVector()) {
    if (category.empty()) continue;
    if (!text.empty()) text += ',';
    text += EscapeICalText(category);
  }
  // The first line holds them all now; the others go.
  WriteTextProperty("CATEGORIES", text);
  FCategories = Value;
}

void TCDItem::SetPrivacy(TEventPrivacy Value) {
  if (Value == FPrivacy) return;
  // Only PRIVATE or PUBLIC is written, so a CONFIDENTIAL line is replaced only when the value
  // actually changes.
  WriteProperty("CLASS", Value == epPrivate ? "PRIVATE" : "PUBLIC");
  FPrivacy = Value;
}

// The model holds fewer recurrences than a rule can say. A rule that it reads into the same
// recurrence as the line already there is no edit: that line stays as the server wrote it, so
// that an edit elsewhere in the item cannot change the server's series.
void TCDItem::SetRepeatRule(const std::string& Value) {
  if (Value == FRepeatRule) return;
  // In that case FRepeatRule also keeps its old text, so the held rule stays the server's.
  if (!Value.empty() && !FRepeatRule.empty() && SameRecurrenceAsLine(Value)) return;
  // An empty rule deletes the line rather than writing an empty RRULE.
  if (Value.empty()) DeleteProperty("RRULE");
  else WriteProperty("RRULE", Value);
  FRepeatRule = Value;
}

bool TCDItem::SameRecurrenceAsLine(const std::string& Value) const {
  // The end stands in for the start when there is no start. Without a zone, the rule is compared
  // as floating.
  const bool hasStart = FStartTime != 0;
  const TBundledTimeZone* zone = hasStart ? FStartTimeTZ : FEndTimeTZ;
  std::optional<TBundledRuleZone> ruleZone;
  if (zone) ruleZone.emplace(*zone);
  const TRuleStart start{hasStart ? FStartTime : FEndTime, StartIsDate(), ruleZone ? &*ruleZone : nullptr};
  return SameRecurrence(FRepeatRule, Value, start);
}

// Without a time of day the item is treated as date-based; the end is used when there is no start.
bool TCDItem::StartIsDate() const { return !HasTimeOfDay(FStartTime != 0 ? FStartTime : FEndTime); }

void TCDItem::SetStartTime(TDateTime Value) {
  // Items with a start override this; the base item has no start line it could write.
  throw EICalError("The start of a resource known only from its listing cannot be set");
}

void TCDItem::SetStartTimeTZ(const TBundledTimeZone* Value) {
  // Only the flag is set here; the line itself is rewritten by the next SetStartTime of a
  // subclass.
  if (!SameZone(Value, FStartTimeTZ)) FStartZoneChanged = true;
  FStartTimeTZ = Value;
}

void TCDItem::SetEndZone(const TBundledTimeZone* Value) {
  if (!SameZone(Value, FEndTimeTZ)) FEndZoneChanged = true;
  FEndTimeTZ = Value;
}

TDateTime TCDItem::StartTimeInDefaultTZ() const { return ToDefaultTZ(FStartTimeTZ, FStartTime); }

void TCDItem::SetStartTimeInDefaultTZ(TDateTime Value) { SetStartTime(FromDefaultTZ(FStartTimeTZ, Value)); }

TDateTime TCDItem::StartTimeInLocalTZ() const { return ToLocalTZ(FStartTimeTZ, FStartTime); }

void TCDItem::SetStartTimeInLocalTZ(TDateTime Value) { SetStartTime(FromLocalTZ(FStartTimeTZ, Value)); }

TDateTime TCDItem::LastModifiedInLocalTZ() const { return UTCToLocalDateTime(LastModified()); }

TDateTime TCDItem::ToDefaultTZ(const TBundledTimeZone* Zone, TDateTime Value) const {
  // Floating and all-day times (null zone) and 0 pass through unchanged.
  if (Zone == nullptr || Value == 0) return Value;
  return MoveWallTime(*Zone, DefaultZoneOf(FCalendar), Value);
}

TDateTime TCDItem::FromDefaultTZ(const TBundledTimeZone* Zone, TDateTime Value) const {
  if (Zone == nullptr || Value == 0) return Value;
  return MoveWallTime(DefaultZoneOf(FCalendar), *Zone, Value);
}

TDateTime TCDItem::ToLocalTZ(const TBundledTimeZone* Zone, TDateTime Value) {
  if (Zone == nullptr || Value == 0) return Value;
  // The conversion to local time goes through UTC.
  return UTCToLocalDateTime(ZoneToUTC(*Zone, Value));
}

TDateTime TCDItem::FromLocalTZ(const TBundledTimeZone* Zone, TDateTime Value) {
  if (Zone == nullptr || Value == 0) return Value;
  return UTCToZone(*Zone, LocalToUTCDateTime(Value));
}

// --- reminders ----------------------------------------------------------------------------

void TCDItem::CheckReminderIndex(int Index) const {
  // The index is checked against FReminders, the list the caller sees.
  if (Index < 0 || Index >= ReminderCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
}

TCDReminder* TCDItem::GetReminder(int Index) const {
  CheckReminderIndex(Index);
  return FReminders[Index].get();
}

// Gives the BEGIN indices of the alarms that ReadAlarm accepts, so that the i-th entry matches
// FReminders[i]; placeholders are skipped in both lists.
std::vector<size_t> TCDItem::ReminderBlocks() const {
  MakeSkeletonLines();
  std::vector<size_t> blocks;
  if (FItemBegin < 0) return blocks;
  int depth = 0;
  for (size_t i = FItemBegin + 1; i < FiCal.size(); ++i) {
    const std::string& line = FiCal[i];
    if (IsBeginLine(line)) {
      // Only alarms at the item's own level count; one nested deeper is not a reminder of this
      // item.
      if (depth == 0 && IsICalBegin(line, "VALARM") && ReadAlarm(i)) blocks.push_back(i);
      ++depth;
    } else if (IsEndLine(line) && --depth < 0) {
      break;
    }
  }
  return blocks;
}

void TCDItem::AddReminder(const TCDReminder& Value) {
  MakeSkeletonLines();
  if (FItemBegin < 0) throw EICalError(kNoItemComponent);
  const size_t end = ItemEnd();
  const std::vector<std::string> block = {
      "BEGIN:VALARM",
      "X-WR-ALARMUID:" + FormatICalDateTime(Now()) + IntToStr(RandomNumber()),
      Value.Method() == rmEmail ? "ACTION:EMAIL" : "ACTION:DISPLAY",
      ItemComponent() == "VTODO" ? "DESCRIPTION:Task reminder" : "DESCRIPTION:Event reminder",
      FormatTrigger(Value),
      "END:VALARM"};
  // The block goes directly before the item's END line, after any alarms already there.
  FiCal.insert(FiCal.begin() + end, block.begin(), block.end());
  FReminders.push_back(std::make_unique<TCDReminder>(Value));
}

// Another client's alarm carries its own action, description, sound, attendees and parameters:
// only the moment it fires is the system's to change.
void TCDItem::SetReminder(int Index, const TCDReminder& Value) {
  CheckReminderIndex(Index);
  const std::vector<size_t> blocks = ReminderBlocks();
  if (static_cast<size_t>(Index) >= blocks.size()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  const size_t begin = blocks[Index];
  const TCDReminder written = *ReadAlarm(begin);
  // The copy is needed because writing FReminders[Index] before reading Value would change Value
  // itself.
  TCDReminder reminder = Value;  // Value may be the reminder at Index itself
  // The method stays as the line says, because the action is the other client's to keep.
  reminder.SetMethod(written.Method());
  *FReminders[Index] = reminder;
  // The FReminders entry is already updated, but with the same trigger the lines stay as written.
  if (SameTrigger(written, reminder)) return;

  const size_t end = ICalComponentEnd(FiCal, begin);
  int depth = 0;
  for (size_t i = begin + 1; i < end; ++i) {
    std::string& line = FiCal[i];
    if (IsBeginLine(line)) ++depth;
    else if (IsEndLine(line)) --depth;
    if (depth == 0 && IsICalProperty(line, "TRIGGER")) {
      // VALUE and RELATED are dropped because FormatTrigger writes them for the new trigger; all
      // other parameters stay.
      line = FormatTrigger(reminder, ICalParamsWithout(line, {"VALUE", "RELATED"}));
      return;
    }
  }
  // A block without TRIGGER gets one directly before its END.
  FiCal.insert(FiCal.begin() + end, FormatTrigger(reminder));
}

void TCDItem::DeleteReminder(int Index) {
  CheckReminderIndex(Index);
  const std::vector<size_t> blocks = ReminderBlocks();
  if (static_cast<size_t>(Index) >= blocks.size()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  const size_t begin = blocks[Index];
  // The range includes the END line and is clamped to the vector's size when the block has no END.
  const size_t end = std::min(ICalComponentEnd(FiCal, begin) + 1, FiCal.size());
  FiCal.erase(FiCal.begin() + begin, FiCal.begin() + end);
  FReminders.erase(FReminders.begin() + Index);
}

// --- storing ------------------------------------------------------------------------------

void TCDItem::Store(bool Batch) {
  // Batch mode only marks the item; store and delete marks exclude each other.
  if (Batch) {
    FToStore = true;
    FToDelete = false;
    return;
  }
  if (FCalendar == nullptr) throw EICalError("The item belongs to no calendar");
  StoreWith(FCalendar->HTTP());
}

void TCDItem::Delete(bool Batch) {
  if (Batch) {
    FToStore = false;
    FToDelete = true;
    return;
  }
  // An item without a href was never on the server, so there is nothing to delete.
  if (FHRef.empty()) return;
  if (FCalendar == nullptr) throw EICalError("The item belongs to no calendar");
  DeleteWith(FCalendar->HTTP());
  // The calendar's list owns the item: this frees it, so nothing may follow.
  FCalendar->RemoveItem(this);
}

void TCDItem::ResetStoring() { FToDelete = FToStore = false; }

std::string TCDItem::ResourceURL() const {
  const std::string name = ID();
  // "." or ".." would make the URL address the collection or its parent.
  if (name.empty() || name == "." || name == "..")
    throw EICalError("Invalid calendar resource name \"" + name + "\"");
  if (FCalendar == nullptr) throw EICalError("The item belongs to no calendar");
  // An absolute href is used as it is; otherwise the last segment is appended to the base URL.
  if (FHRef.find("://") != std::string::npos) return FHRef;
  FCalendar->CheckBaseURL();
  return FCalendar->BaseURL() + name;
}

void TCDItem::StoreWith(http::TIdWebDAV& HTTP) {
  const std::string url = ResourceURL();
  // Each store stamps DTSTAMP with the current time, drops LAST-MODIFIED and raises SEQUENCE: a
  // read SEQUENCE of 3 is written as 4.
  WriteProperty("DTSTAMP", FormatICalDateTime(NowUTC()) + "Z");
  DeleteProperty("LAST-MODIFIED");
  ++FSequence;
  WriteProperty("SEQUENCE", IntToStr(FSequence));
  const std::string body = iCal();

  // A new resource must not replace one of the same name that appeared meanwhile, and an update
  // must not replace a version it has not seen.
  http::TScopedCustomHeader ifNoneMatch(HTTP.Request, "If-None-Match");
  http::TScopedCustomHeader ifMatch(HTTP.Request, "If-Match");
  // A stored item without an ETag is sent without any condition.
  if (!FStored)
    HTTP.Request.SetCustomHeader("If-None-Match", "*");
  else if (!FETag.empty())
    HTTP.Request.SetCustomHeader("If-Match", FETag);
  const std::string replaced = FStored ? FETag : std::string();  // the version this write replaces
  HTTP.Request.ContentType = kContentType;
  std::string answer;
  HTTP.DoRequest("PUT", url, &body, &answer);
  TConfirmedPut written = ConfirmPut(HTTP, url, answer, replaced, "BEGIN:VCALENDAR");
  // The href is updated only once ConfirmPut has returned without raising.
  SetHRef(url);
  FStored = true;
  // The version now on the server.
  FETag = std::move(written.ETag);
}

void TCDItem::DeleteWith(http::TIdWebDAV& HTTP) { SendDelete(HTTP, ResourceURL()); }

}  // namespace qb
