#include "sync/sync_info.h"

#include <cmath>

#include "foundation/time_conversions.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "sync/sync_state.h"

namespace qb {
namespace {

// A comma in a server key or an entity tag would end its field early.
constexpr std::string_view kEncodedComma = "%2C";

// The fifth field is new, so its encoding can be reversible: "%" and "," are percent-encoded.
std::string EncodeETag(std::string_view ETag) {
  return StringReplace(StringReplace(ETag, "%", "%25"), ",", kEncodedComma);
}

std::string DecodeETag(std::string_view Field) {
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

std::string WrittenLastChanged(TDateTime LastChanged) {
  return LastChanged == 0 ? "0" : IntToStr(MilliSecondsOf(LastChanged)) + kUTCMarker;
}

// The Outlook key as stored: an entry ID in braces whole, otherwise its last 8 digits.
std::string StoredOutlookKey(const std::string& idOutlRecord) {
  if (StartsWith(idOutlRecord, "{") || idOutlRecord.size() <= 8) return idOutlRecord;
  return idOutlRecord.substr(idOutlRecord.size() - 8);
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
  return StringReplace(StringReplace(ResourceName, ",", kEncodedComma), "%2c", kEncodedComma);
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

// The item state line: up to five fields separated by ",", no quoting:
//   0001A2B3,work-meeting.ics,3914472600250Z,1,"6e5d-2"
//   1 Outlook key (an entry ID in braces whole, else its last 8 digits)
//   2 server key, "," written as "%2C"
//   3 LastChanged: milliseconds since 1899-12-30 00:00 UTC followed by "Z" ("3914472600250Z");
//     a number without the "Z" (earlier versions) counts the milliseconds in local time
//   4 ItemType
//   5 the entity tag, "%" and "," percent-encoded
// A field is left out when it is 0 or empty and no later field follows; otherwise it is written,
// as "0" when it is 0, since the fields are read by position. Fields after the fifth are
// ignored; a number that does not read is 0.
void TSyncInfoList::LoadFromStrings(const TStringList& Strings) {
  Clear();
  for (int i = 0; i < Strings.Count(); ++i) {
    const std::string& line = Strings.Strings(i);
    auto entry = std::make_unique<TSyncInfo>();
    int pos = 1;
    entry->idOutlRecord = NextCommaField(line, pos);
    entry->idCDRecord = NextCommaField(line, pos);
    entry->LastChanged = ReadLastChanged(NextCommaField(line, pos));
    entry->ItemType = StrToIntDef(NextCommaField(line, pos), 0);
    entry->ETag = DecodeETag(NextCommaField(line, pos));
    Append(std::move(entry));
  }
}

void TSyncInfoList::StoreToStrings(TStringList& Strings) {
  Strings.Clear();
  const TDateTime stamp = SyncStampTime();
  for (const auto& entry : FItems) {
    if (entry->Changed) entry->LastChanged = stamp;
    Strings.Add(StateLineOf(*entry));
  }
}

std::string StateLineOf(const TSyncInfo& Entry) {
  std::vector<std::string> fields = {StoredOutlookKey(Entry.idOutlRecord),
                                     StringReplace(Entry.idCDRecord, ",", kEncodedComma),
                                     WrittenLastChanged(Entry.LastChanged), IntToStr(Entry.ItemType),
                                     EncodeETag(Entry.ETag)};
  const bool present[] = {true, true, Entry.LastChanged != 0, Entry.ItemType != 0, !Entry.ETag.empty()};
  size_t count = 5;
  while (count > 2 && !present[count - 1]) --count;
  fields.resize(count);
  return JoinStrings(fields, ",");
}

TDateTime SyncStampTime() {
  const int64_t ms = static_cast<int64_t>(std::floor(NowUTC() * MSecsPerDay)) + 1;
  return DateTimeFromMilliSeconds(ms);
}

}  // namespace qb
