#pragma once
// TCDItem: one calendar resource of a CalDAV collection, an event or a task
// (caldav/calendar_event.h, caldav/calendar_task.h), or, straight after an entity-tag listing, a
// plain item that knows only its resource path, entity tag and last-modified time.
//
// The item keeps the server's iCalendar text as a list of unfolded content lines and edits that
// list in place. Reading the text fills the typed properties; every typed property written
// replaces, inserts or deletes exactly the line behind it (a new line goes directly after the
// item component's BEGIN line). Every line the system does not interpret goes back unchanged:
// attendees, organizer, attachments, other properties, overridden occurrences, other
// components. The item component is the resource's first VEVENT or VTODO that carries no
// RECURRENCE-ID (the first one when all do); typed properties and alarms are read and written
// only directly inside it.
//
// Zones: a time line with "Z" is UTC, one with a TZID parameter a wall time in that zone, any
// other floating. On reading, the VTIMEZONE blocks leave the lines; on writing, every TZID a
// line names gets one block: the table's block (caldav/time_zones.h) when it has one for that
// id, else the item's own block from the text. A time the item writes in a zone that has
// neither is written in UTC with "Z".
//
// The zone of a TZID: the database's when the table has a block of that id; else the zone the
// item's own block defines, under the item's TZID (caldav/item_time_zones.h), for a libical id
// with the rules of the database zone it ends in; else the database's zone of that id (a Windows
// zone name included) or of the libical id's ending; else none, and the time is floating. A time
// written in such a zone keeps the item's TZID and block.
//
// An item is used by one thread at a time.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caldav/reminder.h"
#include "caldav/time_zones.h"
#include "dav/dav_failure.h"
#include "foundation/date_time.h"
#include "platform/rtl/string_list.h"

namespace qb {

namespace http {
class TIdWebDAV;
}

class TCDCalendar;
class TStoreThread;

enum TEventPrivacy { epDefault, epPrivate, epPublic };

// The zone in which the calendar's items are read and written: its default zone, or the shared
// UTC zone when it has none (or there is no calendar).
const TBundledTimeZone& DefaultZoneOf(const TCDCalendar* Calendar);

class TCDItem : public TObject {
 public:
  static constexpr char kContentType[] = "text/calendar; charset=UTF-8";

  // A new item of the calendar (which may be null) with a new resource address: the calendar's
  // BaseURL, the local time "yyyymmddThhnnss", a random number below 1000000 and the calendar's
  // item extension (".ics" set on the calendar when it has none yet). No text yet.
  explicit TCDItem(TCDCalendar* Calendar);
  // An item of the calendar at a resource address the server gave (a listed or answered href):
  // no name is drawn, no text yet.
  TCDItem(TCDCalendar* Calendar, std::string HRef);
  ~TCDItem() override;
  TCDItem(const TCDItem&) = delete;
  TCDItem& operator=(const TCDItem&) = delete;

  // Copies the resource address, last-modified time, entity tag and entity-tag-only flag.
  void Assign(const TCDItem& Item);

  // The text, its lines ended by CR LF and not folded. Gives the item component a UID (its
  // resource name less extension) only when it has none. Raises EICalError when the text has no
  // item component (a resource known only from its listing included).
  std::string iCal();
  // Reads a text (CR LF, CR or LF line ends, folded or not). Raises EICalError for an empty
  // text, leaving the item as it was.
  void SetiCal(std::string_view Value);

  // The last segment of the resource address: the key of the item's synchronisation state.
  std::string ID() const;
  const std::string& HRef() const { return FHRef; }
  // Tells the calendar, which finds its items by href.
  void SetHRef(const std::string& Value);

  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value);
  const std::string& Description() const { return FDescription; }
  void SetDescription(const std::string& Value);
  // The values of all CATEGORIES lines as comma text: joined by ",", a category that holds a
  // blank, a "," or a double quote enclosed in double quotes ("Kunden, extern",Team). Written
  // back as one line, each category escaped; the line keeps its parameters.
  const std::string& Categories() const { return FCategories; }
  void SetCategories(const std::string& Value);
  const std::string& Location() const { return FLocation; }
  void SetLocation(const std::string& Value);
  // CLASS: PRIVATE and CONFIDENTIAL read as epPrivate, anything else as epPublic. Written as
  // PRIVATE or PUBLIC, and only when it changes.
  TEventPrivacy Privacy() const { return FPrivacy; }
  void SetPrivacy(TEventPrivacy Value);
  // The RRULE value; an empty rule deletes the line. A rule that reads into the same recurrence
  // as the line there (caldav/recurrence_rule.h), counted from the item's current start, leaves
  // that line and the value as they are.
  const std::string& RepeatRule() const { return FRepeatRule; }
  void SetRepeatRule(const std::string& Value);
  int Sequence() const { return FSequence; }

  // The start as a wall time in StartTimeTZ (floating when that is null); 0 = none.
  TDateTime StartTime() const { return FStartTime; }
  virtual void SetStartTime(TDateTime Value);
  // The zone is not written by itself; the next start written is written in it.
  const TBundledTimeZone* StartTimeTZ() const { return FStartTimeTZ; }
  void SetStartTimeTZ(const TBundledTimeZone* Value);
  // The start moved into the calendar's default zone or the machine's local time, and back; a
  // floating start and 0 are not moved.
  TDateTime StartTimeInDefaultTZ() const;
  void SetStartTimeInDefaultTZ(TDateTime Value);
  TDateTime StartTimeInLocalTZ() const;
  void SetStartTimeInLocalTZ(TDateTime Value);

  // LAST-MODIFIED as written (or the listing's time in UTC), else DTSTAMP.
  TDateTime LastModified() const { return FLastModified != 0 ? FLastModified : FDTStamp; }
  void SetLastModified(TDateTime Value) { FLastModified = Value; }
  TDateTime LastModifiedInLocalTZ() const;

  // The item component's alarms in text order, less the "no alarm" placeholders. An index
  // without a reminder raises EListError and changes nothing.
  int ReminderCount() const { return static_cast<int>(FReminders.size()); }
  TCDReminder* GetReminder(int Index) const;
  // Appends a copy of Value and a new VALARM block at the end of the item component.
  void AddReminder(const TCDReminder& Value);
  // Puts Value at Index and rewrites that block's TRIGGER line when it fires at another moment,
  // keeping the line's other parameters; the alarm keeps its ACTION (the reminder at Index its
  // Method), its DESCRIPTION and every other line.
  void SetReminder(int Index, const TCDReminder& Value);
  // Removes that reminder and its VALARM block.
  void DeleteReminder(int Index);

  TCDCalendar* Calendar() const { return FCalendar; }
  const std::string& ETag() const { return FETag; }
  void SetETag(const std::string& Value) { FETag = Value; }
  bool ETagOnly() const { return FETagOnly; }
  void SetETagOnly(bool Value) { FETagOnly = Value; }
  bool GetOnNextMultiget() const { return FGetOnNextMultiget; }
  void SetGetOnNextMultiget(bool Value) { FGetOnNextMultiget = Value; }
  bool Loaded() const { return FLoaded; }
  void SetLoaded(bool Value) { FLoaded = Value; }
  // The X- lines that stand directly in the item component, "NAME;PARAMETERS:value" with the
  // value unescaped. They go back directly after the component's BEGIN line; an entry left as
  // it was read goes back exactly as it came.
  TStringList& CustomFields() { return FCustomFields; }
  // Whether the resource exists on the server: read from it, or stored.
  bool Stored() const { return FStored; }

  bool ToDelete() const { return FToDelete; }
  bool ToStore() const { return FToStore; }
  // "" until the batch store finished the item, then "OK" or the failure's message.
  const std::string& StoreError() const { return FStoreError; }
  void SetStoreError(const std::string& Value) { FStoreError = Value; }
  // The failure behind a StoreError other than "OK", with its kind (a conflict, a resource
  // gone, content refused, no connection); none otherwise.
  const TDAVFailure& StoreFailure() const { return FStoreFailure; }
  void SetStoreFailure(TDAVFailure Value) { FStoreFailure = std::move(Value); }
  TStoreThread* StoreThread() const { return FStoreThread; }
  void SetStoreThread(TStoreThread* Value) { FStoreThread = Value; }

  // With Batch, flags the item for the next batch store. Without, writes it at once over the
  // calendar's connection (StoreWith).
  void Store(bool Batch);
  // With Batch, flags the item for deletion by the next batch store. Without, deletes the
  // resource at once over the calendar's connection (DeleteWith) when it has an address.
  void Delete(bool Batch);
  void ResetStoring();

  // The immediate write on a connection: a new DTSTAMP, no LAST-MODIFIED, SEQUENCE one up, then
  // a PUT of the text to the calendar's BaseURL plus the resource name, with "If-None-Match: *"
  // while the resource is not on the server, else with "If-Match" and the item's entity tag when
  // it knows one. The write must be confirmed (dav/write_confirmation.h): the item then takes
  // the entity tag of the answer, or of the resource fetched where the answer left a doubt; an
  // unconfirmed write raises EUnconfirmedWrite. Failures raise as the connection raises them (a
  // 207 answer fails unless every status in it is 2xx, dav/multistatus.h); a resource name "",
  // "." or ".." raises EICalError before any request.
  void StoreWith(http::TIdWebDAV& HTTP);
  // DELETE of the calendar's BaseURL plus the resource name, confirmed (SendDelete).
  void DeleteWith(http::TIdWebDAV& HTTP);

 protected:
  // The item component the kind reads: "VEVENT", "VTODO", or "" for either.
  virtual std::string_view ItemComponent() const { return {}; }
  // Reading hooks: before the item component's lines, for each of its own lines the common
  // reading does not interpret (Name upper-cased), and after them.
  virtual void BeginReading() {}
  virtual void ReadItemLine(const std::string& Name, const std::string& Line) {}
  virtual void EndReading() {}

  // Whether the start a recurrence counts from (the start, or a task's due time when it has
  // none) is a date.
  virtual bool StartIsDate() const;

  // A new resource address for an item of the calendar (see the constructor).
  static std::string NewResourceURL(TCDCalendar* Calendar);

  // A new resource's text, with the time of the call as DTSTAMP; its item component's BEGIN line
  // is line 4. The lines are made when first needed: a listed item that is never read or written
  // needs none.
  void SetSkeleton(std::string_view ComponentName);

  // The line directly inside the item component whose name is Name (upper case); -1 when none.
  int IndexOfProperty(std::string_view Name) const;
  // Replaces that line whole by NameWithParams (or Name) + ":" + Value, or inserts it directly
  // after the component's BEGIN line. Value is written as given. Further lines of that name
  // directly inside the component go (a property written is held once).
  void WriteProperty(std::string_view Name, const std::string& Value, std::string_view NameWithParams = {});
  // WriteProperty of an escaped TEXT value that keeps the parameters of the line it replaces,
  // less those about the old value (ENCODING, CHARSET, QUOTED-PRINTABLE, ALTREP).
  void WriteTextProperty(std::string_view Name, const std::string& Value);
  // Removes every line of that name directly inside the item component.
  void DeleteProperty(std::string_view Name);
  // A DATE-TIME line, always with its time: "Name:...Z" in a zone without a VTIMEZONE block
  // (UTC; another such zone's wall time moved to UTC), "Name;TZID=id:..." in a zone with one,
  // "Name:..." floating when Zone is null.
  void WriteDateTimeProperty(std::string_view Name, const TBundledTimeZone* Zone, TDateTime Value);
  // A DATE line "Name;VALUE=DATE:yyyymmdd", replacing the old one.
  void WriteDateProperty(std::string_view Name, TDateTime Value);
  // Sets the end (due) zone; like SetStartTimeTZ, the line is rewritten with the next time.
  void SetEndZone(const TBundledTimeZone* Value);
  // A wall time in Zone moved into the calendar's default zone or the machine's local time, and
  // back; a null zone (floating or a date) and 0 leave the value as it is.
  TDateTime ToDefaultTZ(const TBundledTimeZone* Zone, TDateTime Value) const;
  TDateTime FromDefaultTZ(const TBundledTimeZone* Zone, TDateTime Value) const;
  static TDateTime ToLocalTZ(const TBundledTimeZone* Zone, TDateTime Value);
  static TDateTime FromLocalTZ(const TBundledTimeZone* Zone, TDateTime Value);
  // The zone of a time line: UTC for a value with "Z", the zone of its TZID (see above; null
  // when there is none), else null. A zone of the item's own lives until the next text is read.
  const TBundledTimeZone* ZoneOfLine(const std::string& Line);

  TCDCalendar* FCalendar;
  // The lines; a skeleton still to be made (FSkeletonComponent) is made by the first look at them.
  mutable std::vector<std::string> FiCal;
  std::string FHRef;
  std::string FTitle;
  std::string FDescription;
  TDateTime FStartTime = 0;
  TDateTime FEndTime = 0;
  std::string FLocation;
  TEventPrivacy FPrivacy = epPublic;
  std::string FRepeatRule;
  int FItemBegin = -1;  // the item component's BEGIN line; -1 when the text has none
  int FSequence = 0;
  TDateTime FLastModified = 0;
  TDateTime FDTStamp = 0;
  std::vector<std::unique_ptr<TCDReminder>> FReminders;
  const TBundledTimeZone* FStartTimeTZ = nullptr;
  const TBundledTimeZone* FEndTimeTZ = nullptr;
  // A zone was set that the start (end) line does not carry yet: the next time written rewrites
  // the line even when the time itself is unchanged.
  bool FStartZoneChanged = false;
  bool FEndZoneChanged = false;
  std::string FETag;
  TStringList FCustomFields;
  bool FETagOnly = false;
  bool FGetOnNextMultiget = false;
  bool FLoaded = false;
  bool FToDelete = false;
  bool FToStore = false;
  TStoreThread* FStoreThread = nullptr;
  std::string FStoreError;
  TDAVFailure FStoreFailure;
  std::string FCategories;
  bool FStored = false;

 private:
  // A VTIMEZONE block taken from the text, for a TZID the table has no block for.
  struct TTimeZoneBlock {
    std::string TZID;
    std::vector<std::string> Lines;
    std::unique_ptr<TBundledTimeZone> Zone;  // the zone it defines, once asked for
    bool ZoneRead = false;
  };

  // Makes the skeleton's lines when they are still to be made.
  void MakeSkeletonLines() const;
  bool SameRecurrenceAsLine(const std::string& Value) const;
  void TakeTimeZoneBlocks();
  int FindItemBegin() const;
  void TakeCustomFields();
  void ReadLines();
  size_t ReadReminder(size_t Begin, size_t End);
  // The VALARM block at Begin as a reminder; nothing for a "no alarm" placeholder.
  std::optional<TCDReminder> ReadAlarm(size_t Begin) const;
  const TBundledTimeZone* ZoneOfTZID(const std::string& TZID);
  // The TZID under which a zone's block is written: the table's or the item's own; "" for none.
  std::string BlockTZID(const TBundledTimeZone& Zone) const;
  std::string TimeZoneBlock(const std::string& TZID) const;
  std::string CustomFieldLine(int Index) const;
  // The VALARM blocks directly inside the item component: their BEGIN lines.
  std::vector<size_t> ReminderBlocks() const;
  void CheckReminderIndex(int Index) const;
  void InsertAfterBegin(std::string Line);
  // Removes the lines directly inside the item component, from index From on, for which Take
  // answers true.
  void RemoveOwnLines(size_t From, const std::function<bool(const std::string& Line)>& Take);
  size_t ItemEnd() const;
  // Where the item's PUT and DELETE go: its href when that is a URL (a listed href is kept
  // resolved, escaped as the server listed it, and goes back as it is), else BaseURL and the
  // href's last segment. Raises when that segment names no resource of its own.
  std::string ResourceURL() const;

  std::vector<TTimeZoneBlock> FTimeZoneBlocks;
  // The item component of a skeleton whose lines are still to be made ('' when none), and its
  // DTSTAMP.
  mutable std::string FSkeletonComponent;
  TDateTime FSkeletonStamp = 0;
};

}  // namespace qb
