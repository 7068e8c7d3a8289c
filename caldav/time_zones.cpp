#include "caldav/time_zones.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/rtl/text.h"
#include "foundation/text_db.h"
#include "foundation/xml_document.h"
#include "platform/tz/machine_zone.h"
#include "platform/tz/zone_info.h"
#include "resources/resource_ids.h"

namespace qb {
namespace {

// The VTIMEZONE table, resource kVTimeZoneTableResource inflated: a text table with TAB as
// separator, CRLF line ends and no quoting, whose Text holds a block's lines joined by "|":
//
//   Name<TAB>Text
//   Europe/Berlin<TAB>BEGIN:VTIMEZONE|TZID:Europe/Berlin|...|END:VTIMEZONE
//
// Held as each name's first record, its block with CRLF line ends. The build writes it in plain
// ASCII, so it is split here directly: the general table reader (TTextDB), which decodes and
// unquotes, took as long as the rest of a run with nothing to do.
std::unordered_map<std::string, std::string> LoadVTimeZoneTable() {
  const std::string text = LoadModuleResource(kVTimeZoneTableResource, true);
  std::unordered_map<std::string, std::string> blocks;
  size_t next = text.find('\n');  // after the line of field names
  while (next != std::string::npos && next + 1 < text.size()) {
    const size_t start = next + 1;
    next = text.find('\n', start);
    std::string_view line(text.data() + start, (next == std::string::npos ? text.size() : next) - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    const std::string_view joined =
        tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
    std::string block;
    block.reserve(joined.size() + joined.size() / 8 + 2);
    for (size_t from = 0; from <= joined.size();) {
      const size_t bar = std::min(joined.find('|', from), joined.size());
      block.append(joined.substr(from, bar - from)).append("\r\n");
      from = bar + 1;
    }
    blocks.emplace(line.substr(0, tab), std::move(block));
  }
  return blocks;
}

const std::unordered_map<std::string, std::string>& VTimeZoneTable() {
  static const std::unordered_map<std::string, std::string> blocks = LoadVTimeZoneTable();
  return blocks;
}

// One mapZone row of WindowsZones.
struct TMapZone {
  std::string Other;      // the Windows zone key name
  std::string Territory;  // ISO 3166 country, "001" for the key's default row, "ZZ" for Etc rows
  std::string Type;       // zone ids separated by single blanks
};

// WindowsZones, resource kWindowsZonesResource inflated: CLDR's windowsZones.xml.
//
//   <supplementalData>
//     <windowsZones>
//       <mapTimezones otherVersion="..." typeVersion="...">
//         <!-- (UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna -->
//         <mapZone other="W. Europe Standard Time" territory="001" type="Europe/Berlin"/>
//         <mapZone other="W. Europe Standard Time" territory="DE" type="Europe/Berlin Europe/Busingen"/>
//
// Every child of mapTimezones in document order; comments carry no attributes and match no key.
std::vector<TMapZone> LoadWindowsZones() {
  TXMLDocument document;
  document.LoadFromStream(LoadModuleResource(kWindowsZonesResource, true));
  document.SetActive(true);
  std::vector<TMapZone> rows;
  TXMLNode* root = document.DocumentElement();
  TXMLNode* windowsZones = root != nullptr ? root->ChildNodes().FindNode("windowsZones") : nullptr;
  TXMLNode* mapTimezones = windowsZones != nullptr ? windowsZones->ChildNodes().FindNode("mapTimezones") : nullptr;
  if (mapTimezones == nullptr) return rows;
  TXMLNodeList& children = mapTimezones->ChildNodes();
  for (int i = 0; i < children.Count(); ++i) {
    TXMLNode* child = children.Nodes(i);
    rows.push_back({child->GetAttribute("other"), child->GetAttribute("territory"), child->GetAttribute("type")});
  }
  return rows;
}

const std::vector<TMapZone>& WindowsZones() {
  static const std::vector<TMapZone> rows = LoadWindowsZones();
  return rows;
}

// The id under which the VTIMEZONE table holds the zone of an id: the id itself, else an id that
// names the same zone file. CLDR's windowsZones names some zones by their older link (India's
// "Asia/Calcutta") while the table holds the current name ("Asia/Kolkata").
std::string TableIdOf(const std::string& id) {
  if (id.empty() || TimeZoneAvailable(id)) return id;
  const std::optional<tz::TZoneFileId> file = tz::ZoneFileIdOf(id);
  if (!file) return "";
  for (const auto& [tableId, block] : VTimeZoneTable())
    if (tz::ZoneFileIdOf(tableId) == file) return tableId;
  return "";
}

// The shared zone of an id that the VTIMEZONE table has, or null when the database lacks it.
const TBundledTimeZone* ZoneWithBlock(const std::string& candidate) {
  const std::string id = TableIdOf(candidate);
  if (id.empty()) return nullptr;
  try {
    return TBundledTimeZone::GetTimeZone(id);
  } catch (const tz::ETimeZoneError&) {
    return nullptr;
  }
}

// The zone of the WindowsZones row that a Windows key and a country select (see LocalTimeZone).
const TBundledTimeZone* MachineRowZone(const std::string& key, const std::string& country) {
  std::string defaultZone, countryZone;
  for (const TMapZone& row : WindowsZones()) {
    if (row.Other != key) continue;
    if (row.Territory == "001") defaultZone = row.Type;
    else if (row.Territory == country) countryZone = row.Type.substr(0, row.Type.find(' '));
  }
  if (const TBundledTimeZone* zone = ZoneWithBlock(countryZone)) return zone;
  return ZoneWithBlock(defaultZone);
}

// The zone rules count milliseconds from 1970. The system clock's nanoseconds cannot hold the
// years before 1677 or after 2262 that a calendar item may carry, so the count is made directly.
std::chrono::milliseconds SinceUnixEpoch(TDateTime value) {
  static const int64_t epoch = MilliSecondsOf(EncodeDate(1970, 1, 1));
  return std::chrono::milliseconds(MilliSecondsOf(value) - epoch);
}

TDateTime FromUnixEpoch(std::chrono::milliseconds value) {
  static const int64_t epoch = MilliSecondsOf(EncodeDate(1970, 1, 1));
  return DateTimeFromMilliSeconds(value.count() + epoch);
}

tz::TWallTime WallTimeOf(TDateTime value) { return tz::TWallTime{SinceUnixEpoch(value)}; }

tz::TUtcTime UtcTimeOf(TDateTime value) { return tz::TUtcTime{SinceUnixEpoch(value)}; }

}  // namespace

const std::string& GetVTimeZoneText(const std::string& TZID) {
  static const std::string none;
  const auto& blocks = VTimeZoneTable();
  auto found = blocks.find(TZID);
  return found != blocks.end() ? found->second : none;
}

std::string GetVTimeZoneTZID(const std::string& TZID) {
  const std::string& text = GetVTimeZoneText(TZID);
  constexpr std::string_view marker = "\r\nTZID:";
  const size_t start = text.find(marker);
  if (start == std::string::npos) return "";
  const size_t value = start + marker.size();
  return text.substr(value, text.find("\r\n", value) - value);
}

bool TimeZoneAvailable(const std::string& TZID) { return !GetVTimeZoneText(TZID).empty(); }

std::string LibicalZoneId(const std::string& TZID) {
  if (!StartsWith(TZID, "/")) return "";
  for (size_t slash = TZID.find('/'); slash != std::string::npos; slash = TZID.find('/', slash + 1)) {
    const std::string ending = TZID.substr(slash + 1);
    if (ending.empty()) continue;
    try {
      TBundledTimeZone::GetTimeZone(ending);
      return ending;
    } catch (const tz::ETimeZoneError&) {
    }
  }
  return "";
}

const TBundledTimeZone* UTCTimeZone() { return TBundledTimeZone::GetTimeZone("UTC"); }

const TBundledTimeZone* LocalTimeZone() {
  const std::string key = tz::TimeZoneKeyName();
  if (key.empty()) return nullptr;
  const std::string country = tz::UserCountryCode();
  // Every calendar client asks; the rows and the zone files are searched once for each key and
  // country (a machine in a zone without a block, as Etc/UTC, would compare hundreds of files).
  static std::mutex lock;
  static std::map<std::pair<std::string, std::string>, const TBundledTimeZone*> found;
  std::pair<std::string, std::string> question{key, country};
  {
    std::lock_guard guard(lock);
    if (auto known = found.find(question); known != found.end()) return known->second;
  }
  const TBundledTimeZone* zone = MachineRowZone(key, country);
  std::lock_guard guard(lock);
  found.emplace(std::move(question), zone);
  return zone;
}


TDateTime ZoneToUTC(const TBundledTimeZone& zone, TDateTime wall) {
  return FromUnixEpoch(zone.ToUniversalTime(WallTimeOf(wall)).time_since_epoch());
}

TDateTime UTCToZone(const TBundledTimeZone& zone, TDateTime utc) {
  const tz::TWallTime wall = zone.ToLocalTime(UtcTimeOf(utc));
  return FromUnixEpoch(wall.time_since_epoch());
}

TDateTime MoveWallTime(const TBundledTimeZone& from, const TBundledTimeZone& to, TDateTime wall) {
  return UTCToZone(to, ZoneToUTC(from, wall));
}

}  // namespace qb
