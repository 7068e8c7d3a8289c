#include "sync/time_zone_names.h"

#include <algorithm>
#include <map>

#include "foundation/text_db.h"
#include "platform/rtl/text.h"
#include "resources/resource_ids.h"

namespace qb {

namespace {

// The table of Windows zone names (resources/make_win_zone_names.cmake), read once:
//
//   WinTimeZone;AndroidTimeZone
//   Afghanistan Standard Time;Asia/Kabul
//   Alaskan Standard Time;America/Anchorage
std::map<std::string, std::string, std::less<>> LoadWinZoneNames() {
  TTextDB table;
  table.SetSeparator(';');
  table.LoadFromResource(kWinZoneNamesResource, false);
  std::map<std::string, std::string, std::less<>> names;
  for (int i = 0; i < table.RecordCount(); ++i) {
    table.SetRecordNumber(i);
    // The first row of a name is the one a record search finds.
    names.emplace(table.Fields(0)->AsString(), table.Fields(1)->AsString());
  }
  return names;
}

const std::map<std::string, std::string, std::less<>>& WinZoneNames() {
  static const auto names = LoadWinZoneNames();
  return names;
}

}  // namespace

// The published time-zone definition (npAppTimeZoneStart, npAppTimeZoneEnd), of which only the
// key name is read, little-endian:
//
//   byte 0  major version       byte 1  minor version      bytes 2-3  header size
//   bytes 4-5  reserved         bytes 6-7  key name length in UTF-16 characters
//   bytes 8-   key name (UTF-16), then the rules, which are not read
//
// At most the first 70 bytes count, so a key name of up to 31 characters is read (every
// Windows zone name fits), and never beyond the end of the value.
std::string GetTimeZoneKeyName(const mapi::SPropValue& Value) {
  const auto* bytes = std::get_if<mapi::Binary>(&Value.Value);
  if (mapi::PROP_TYPE(Value.ulPropTag) != mapi::PT_BINARY || bytes == nullptr) return {};
  constexpr size_t kKeyStart = 8, kUsedBytes = 70;
  const size_t used = std::min(bytes->size(), kUsedBytes);
  if (used < kKeyStart) return {};
  const size_t length = (*bytes)[6] | (*bytes)[7] << 8;
  const size_t keyBytes = std::min(length * 2, (used - kKeyStart) / 2 * 2);
  const std::string key(reinterpret_cast<const char*>(bytes->data()) + kKeyStart, keyBytes);
  return WinToIanaTimeZone(Utf16BytesToUtf8(key, false));
}

std::string WinToIanaTimeZone(const std::string& WinName) {
  if (WinName.empty()) return {};
  const auto& names = WinZoneNames();
  const auto found = names.find(WinName);
  return found == names.end() ? std::string() : found->second;
}

}  // namespace qb
