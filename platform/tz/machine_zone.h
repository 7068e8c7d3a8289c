#pragma once
// What the system asks Windows about the machine's zone and the user's country, answered from
// the Linux side: the zone of TZ or /etc/localtime under its Windows key name, and the territory
// of the user's locale. Tests install their own answers.

#include <optional>
#include <string>

namespace qb::tz {

// The machine's zone id: TZ when it names a zone (":Europe/Berlin", "Europe/Berlin" or the path
// of a zone file), else the zone of /etc/localtime; '' when neither can be read.
std::string MachineZoneId();

// The Windows zone key name of the machine's zone ("W. Europe Standard Time" for Europe/Berlin);
// '' when the zone is unknown or no Windows key maps to it. Looked up once for each value of TZ
// the process runs with; safe from several threads at once.
std::string TimeZoneKeyName();

// The user's ISO 3166 country code from the locale (LC_ALL, else LC_MESSAGES, else LANG):
// "DE" for "de_DE.UTF-8"; '' for a locale without a territory ("C.UTF-8", "POSIX").
std::string UserCountryCode();

// Install answers for tests; std::nullopt restores the machine's own.
void SetTimeZoneKeyNameForTesting(std::optional<std::string> key);
void SetUserCountryCodeForTesting(std::optional<std::string> country);

}  // namespace qb::tz
