#include "sync/sync_info.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "foundation/time_conversions.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "sync/sync_state.h"

namespace qb {
namespace {

// A comma in a server key or an entity tag would end its field early.
constexpr std::string_view kEncodedComma = "%2C";

// The position of the first A or B in Text from From on; Text.size() when there is none. (A
// search for each character: find_first_of searches its set anew for every character.)
size_t FindEither(std::string_view Text, size_t From, char A, char B) {
  const size_t a = Text.find(A, From);
  return std::min({a, B == A ? a : Text.find(B, From), Text.size()});
}

// Appends Text with every A and B written as the code Encoded gives it; the other characters
// are taken by runs.
template <typename TEncoded>
void AppendEncoded(std::string& Out, std::string_view Text, char A, char B, const TEncoded& Encoded) {
  size_t from = 0;
  for (size_t at; (at = FindEither(Text, from, A, B)) < Text.size(); from = at + 1) {
    Out.append(Text, from, at - from);
    Out += Encoded(Text[at]);
  }
  Out.append(Text, from);
}

// The fifth field is new, so its encoding can be reversible: "%" and "," are percent-encoded.
void AppendEncodedETag(std::string& Out, std::string_view ETag) {
  AppendEncoded(Out, ETag, '%', ',', [](char c) { return c == '%' ? std::string_view("%25") : kEncodedComma; });
}

std::string DecodeETag(std::string_view Field) {
  if (Field.find('%') == std::string_view::npos) return std::string(Field);
  std::string out;
  for (size_t i = 0; i < Field.size(); ++i) {
    if (Field[i] == '%' && i + 2 < Field.size()) {
      const std::string_view code = Field.substr(i, 3);
      if (SameText(code, "%2C")) {
        out += ',';
        i += 2;
        continue;
      }
      if (code == "%25") {
        out += '%';
        i += 2;
        continue;
      }
    }
    out += Field[i];
  }
  return out;
}

// The marker of a time field written in UTC. A field without it was written by an earlier
// version in the machine's local time.
constexpr char kUTCMarker = 'Z';

// LastChanged from its field: "<ms>Z" is UTC, a bare "<ms>" local time (read as local time was
// always read; in the hour repeated when daylight saving ends it is taken for the earlier,
// daylight-time moment, so that an edit made after it is not missed); 0 for anything else.
TDateTime ReadLastChanged(std::string_view Field) {
  const bool utc = !Field.empty() && Field.back() == kUTCMarker;
  if (utc) Field.remove_suffix(1);
  int64_t ms = 0;
  if (!TryStrToInt64(Field, ms) || ms == 0) return 0;
  const TDateTime value = DateTimeFromMilliSeconds(ms);
  return utc ? value : LocalToUTCDateTime(value);
}

void AppendNumber(std::string& Out, int64_t Value) {
  char digits[24];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), Value).ptr;
  Out.append(digits, end);
}

void AppendLastChanged(std::string& Out, TDateTime LastChanged) {
  if (LastChanged == 0) {
    Out += '0';
    return;
  }
  AppendNumber(Out, MilliSecondsOf(LastChanged));
  Out += kUTCMarker;
}

// The Outlook key as stored: an entry ID in braces whole, otherwise its last 8 digits.
std::string_view StoredOutlookKey(std::string_view idOutlRecord) {
  if (StartsWith(idOutlRecord, "{") || idOutlRecord.size() <= 8) return idOutlRecord;
  return idOutlRecord.substr(idOutlRecord.size() - 8);
}

// Appends the entry's state line (quoted above TSyncInfoList::LoadFromStrings).
void AppendStateLine(std::string& Out, const TSyncInfo& Entry) {
  const int fields = Entry.Pending             ? 6
                     : !Entry.ETag.empty()     ? 5
                     : Entry.ItemType != 0     ? 4
                     : Entry.LastChanged != 0  ? 3
                                               : 2;
  Out += StoredOutlookKey(Entry.idOutlRecord);
  Out += ',';
  AppendEncoded(Out, Entry.idCDRecord, ',', ',', [](char) { return kEncodedComma; });
  if (fields < 3) return;
  Out += ',';
  AppendLastChanged(Out, Entry.LastChanged);
  if (fields < 4) return;
  Out += ',';
  AppendNumber(Out, Entry.ItemType);
  if (fields < 5) return;
  Out += ',';
  AppendEncodedETag(Out, Entry.ETag);
  if (fields < 6) return;
  Out += ",1";
}

}  // namespace

TSyncInfo* TSyncInfoList::Get(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[Index].get();
}

int TSyncInfoList::Append(std::unique_ptr<TSyncInfo> Entry) {
  FItems.push_back(std::move(Entry));
  const int position = Count() - 1;
  if (FIndexed) Index(position);
  return position;
}

int TSyncInfoList::Add(const std::string& idOutlRecord, const std::string& idCDRecord, int32_t ItemType) {
  auto entry = std::make_unique<TSyncInfo>();
  entry->idOutlRecord = idOutlRecord;
  entry->idCDRecord = idCDRecord;
  entry->ItemType = ItemType;
  entry->Changed = true;
  return Append(std::move(entry));
}

// Resource names are percent-encoded hrefs; the state line writes "," as "%2C", and a server
// may list either form of one name.
std::string ServerKeyOf(std::string_view ResourceName) {
  std::string key;
  key.reserve(ResourceName.size());
  size_t from = 0;
  for (size_t at; (at = FindEither(ResourceName, from, ',', '%')) < ResourceName.size();) {
    key.append(ResourceName, from, at - from);
    if (ResourceName[at] == ',') {
      key += kEncodedComma;
      from = at + 1;
    } else if (ResourceName.substr(at, 3) == "%2c") {
      key += kEncodedComma;
      from = at + 3;
    } else {
      key += '%';
      from = at + 1;
    }
  }
  key.append(ResourceName, from);
  return key;
}

void TSyncInfoList::Index(int Position) const {
  const TSyncInfo& entry = *FItems[Position];
  FByOutlook[entry.idOutlRecord] = Position;
  FByServer[ServerKeyOf(entry.idCDRecord)] = Position;
}

void TSyncInfoList::BuildIndex() const {
  FByOutlook.clear();
  FByServer.clear();
  for (int i = 0; i < Count(); ++i) Index(i);  // later entries overwrite: the last wins
  FIndexed = true;
}

int TSyncInfoList::IndexOfSyncInfo(const std::string& idRecord, bool Outlook) const {
  if (!FIndexed) BuildIndex();
  const auto& index = Outlook ? FByOutlook : FByServer;
  const auto found = index.find(Outlook ? idRecord : ServerKeyOf(idRecord));
  return found == index.end() ? -1 : found->second;
}

void TSyncInfoList::Delete(int Index) {
  Get(Index);
  FItems.erase(FItems.begin() + Index);
  FIndexed = false;
}

void TSyncInfoList::Clear() {
  FItems.clear();
  FByOutlook.clear();
  FByServer.clear();
  FIndexed = true;
}

// The item state line: up to six fields separated by ",", no quoting:
//   0001A2B3,work-meeting.ics,3914472600250Z,1,"6e5d-2"
//   1 Outlook key (an entry ID in braces whole, else its last 8 digits)
//   2 server key, "," written as "%2C"
//   3 LastChanged: milliseconds since 1899-12-30 00:00 UTC followed by "Z" ("3914472600250Z");
//     a number without the "Z" (earlier versions) counts the milliseconds in local time
//   4 ItemType
//   5 the entity tag, "%" and "," percent-encoded
//   6 "1" when the pair is pending (TSyncInfo::Pending); versions before it ignore the field
// A field is left out when it is 0 or empty and no later field follows; otherwise it is written,
// as "0" when it is 0, since the fields are read by position. Fields after the sixth are
// ignored; a number that does not read is 0.
void TSyncInfoList::LoadFromStrings(const TStringList& Strings) {
  Clear();
  FItems.reserve(static_cast<size_t>(Strings.Count()));
  FByOutlook.reserve(static_cast<size_t>(Strings.Count()));
  FByServer.reserve(static_cast<size_t>(Strings.Count()));
  for (int i = 0; i < Strings.Count(); ++i) {
    const std::string& line = Strings.Strings(i);
    auto entry = std::make_unique<TSyncInfo>();
    int pos = 1;
    entry->idOutlRecord = NextCommaField(line, pos);
    entry->idCDRecord = NextCommaField(line, pos);
    entry->LastChanged = ReadLastChanged(NextCommaField(line, pos));
    entry->ItemType = StrToIntDef(NextCommaField(line, pos), 0);
    entry->ETag = DecodeETag(NextCommaField(line, pos));
    entry->Pending = NextCommaField(line, pos) == "1";
    Append(std::move(entry));
  }
}

// A line that reads the same as the one Strings holds at its place is left as it is: a pass
// that changed nothing rewrites nothing.
void TSyncInfoList::StoreToStrings(TStringList& Strings) {
  if (Strings.Sorted()) Strings.Clear();  // each line then takes its place by order, as added
  while (Strings.Count() > Count()) Strings.Delete(Strings.Count() - 1);
  const TDateTime stamp = SyncStampTime();
  std::string line;
  for (int i = 0; i < Count(); ++i) {
    TSyncInfo& entry = *FItems[static_cast<size_t>(i)];
    if (entry.Changed) entry.LastChanged = stamp;
    line.clear();
    AppendStateLine(line, entry);
    if (i >= Strings.Count()) {
      Strings.Add(line);
      continue;
    }
    if (Strings.Strings(i) != line) Strings.SetString(i, line);
    if (Strings.Objects(i)) Strings.SetObject(i, nullptr);
  }
}

std::string StateLineOf(const TSyncInfo& Entry) {
  std::string line;
  AppendStateLine(line, Entry);
  return line;
}

TDateTime SyncStampTime() {
  const int64_t ms = static_cast<int64_t>(std::floor(NowUTC() * MSecsPerDay)) + 1;
  return DateTimeFromMilliSeconds(ms);
}

}  // namespace qb
