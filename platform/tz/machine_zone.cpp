#include "platform/tz/machine_zone.h"

#include <date/tz.h>

#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/tz/windows_zones.h"
#include "platform/tz/zone_info.h"

namespace qb::tz {
namespace {

std::mutex gMutex;
std::optional<std::string> gTestKey;
std::optional<std::string> gTestCountry;
// The key last found, with the value of TZ it was found for.
struct TFoundKey {
  std::string TZ;
  std::string Key;
};
std::optional<TFoundKey> gFoundKey;

bool IsKnownZone(const std::string& id) {
  try {
    date::locate_zone(id);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::string MachineZoneId() {
  std::string tz = EnvironmentValue("TZ");
  if (!tz.empty() && tz.front() == ':') tz.erase(0, 1);
  if (!tz.empty() && tz.front() == '/') tz = ZoneIdOfPath(tz);
  if (!tz.empty() && IsKnownZone(tz)) return tz;
  // TZ unset, or a POSIX rule text: the machine's file decides, as it does for the C library.
  try {
    return date::current_zone()->name();
  } catch (const std::exception&) {
    return "";
  }
}

std::string TimeZoneKeyName() {
  {
    std::lock_guard lock(gMutex);
    if (gTestKey) return *gTestKey;
  }
  // Finding the key reads /etc/localtime and may compare zone files by the hundred, so it is done
  // once per value of TZ; the machine's own zone is taken not to change while the process runs.
  std::string tz = EnvironmentValue("TZ");
  {
    std::lock_guard lock(gMutex);
    if (gFoundKey && gFoundKey->TZ == tz) return gFoundKey->Key;
  }
  const std::string zone = MachineZoneId();
  std::string key = zone.empty() ? "" : WindowsKeyOfZone(zone);
  std::lock_guard lock(gMutex);
  gFoundKey = TFoundKey{std::move(tz), key};
  return key;
}

// language[_territory][.codeset][@modifier]
std::string UserCountryCode() {
  {
    std::lock_guard lock(gMutex);
    if (gTestCountry) return *gTestCountry;
  }
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = EnvironmentValue(name);
    if (!locale.empty()) break;
  }
  const size_t underscore = locale.find('_');
  if (underscore == std::string::npos) return "";
  std::string country;
  for (size_t i = underscore + 1; i < locale.size() && std::isalnum(static_cast<unsigned char>(locale[i])); ++i)
    country += static_cast<char>(std::toupper(static_cast<unsigned char>(locale[i])));
  return country;
}

void SetTimeZoneKeyNameForTesting(std::optional<std::string> key) {
  std::lock_guard lock(gMutex);
  gTestKey = std::move(key);
}

void SetUserCountryCodeForTesting(std::optional<std::string> country) {
  std::lock_guard lock(gMutex);
  gTestCountry = std::move(country);
}

}  // namespace qb::tz
