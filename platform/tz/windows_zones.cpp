#include "platform/tz/windows_zones.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/tz/zone_info.h"

namespace qb::tz {
namespace {

const char* const kWindowsZonesPath = "/usr/share/unicode/cldr/common/supplemental/windowsZones.xml";

// The value of attribute `name` in one element's text; '' when absent. The file writes every
// attribute as name="value" without entities in these three.
std::string Attribute(std::string_view element, std::string_view name) {
  const std::string pattern = " " + std::string(name) + "=\"";
  size_t start = element.find(pattern);
  if (start == std::string_view::npos) return "";
  start += pattern.size();
  size_t end = element.find('"', start);
  if (end == std::string_view::npos) return "";
  return std::string(element.substr(start, end - start));
}

std::vector<std::string> SplitAtBlanks(const std::string& text) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) parts.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

const std::vector<TWindowsZoneRow>& MachineRows() {
  static const std::vector<TWindowsZoneRow> rows = ReadWindowsZones(kWindowsZonesPath);
  return rows;
}

}  // namespace

// <mapZone other="W. Europe Standard Time" territory="DE" type="Europe/Berlin Europe/Busingen"/>
std::vector<TWindowsZoneRow> ReadWindowsZones(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<TWindowsZoneRow> rows;
  size_t pos = 0;
  while ((pos = text.find("<mapZone ", pos)) != std::string::npos) {
    size_t end = text.find('>', pos);
    if (end == std::string::npos) break;
    std::string_view element(text.data() + pos, end - pos);
    rows.push_back({Attribute(element, "other"), Attribute(element, "territory"),
                    SplitAtBlanks(Attribute(element, "type"))});
    pos = end;
  }
  return rows;
}

std::string ZoneOfWindowsKey(const std::string& key) {
  for (const TWindowsZoneRow& row : MachineRows()) {
    if (row.Key == key && row.Territory == "001" && !row.Zones.empty()) return row.Zones.front();
  }
  return "";
}

std::string WindowsKeyOfZone(const std::string& zoneId) {
  for (const TWindowsZoneRow& row : MachineRows()) {
    for (const std::string& zone : row.Zones) {
      if (zone == zoneId) return row.Key;
    }
  }
  const std::optional<TZoneFileId> file = ZoneFileIdOf(zoneId);
  if (!file) return "";
  for (const TWindowsZoneRow& row : MachineRows()) {
    for (const std::string& zone : row.Zones) {
      if (ZoneFileIdOf(zone) == file) return row.Key;
    }
  }
  return "";
}

}  // namespace qb::tz
