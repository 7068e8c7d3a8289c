#include "sync/time_zone_names.h"

namespace qb {

// A first cut that lets the passes build; the table follows.

std::string GetTimeZoneKeyName(const mapi::SPropValue&) { return {}; }

std::string WinToIanaTimeZone(const std::string&) { return {}; }

}  // namespace qb
