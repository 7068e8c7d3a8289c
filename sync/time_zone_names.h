#pragma once
// The zone of an appointment as Outlook names it: the Windows zone key name inside the
// appointment's time-zone definition, translated into a zone id of the time-zone database by the
// embedded table of Windows names.

#include <string>

#include "platform/mapi/mapi_types.h"

namespace qb {

// The zone id of an Outlook time-zone definition (npAppTimeZoneStart, npAppTimeZoneEnd): '' unless
// the value is binary; otherwise WinToIanaTimeZone of the key name it holds.
std::string GetTimeZoneKeyName(const mapi::SPropValue& Value);

// The zone id of a Windows zone key name ("W. Europe Standard Time" gives "Europe/Berlin"): the
// table row whose first field is exactly WinName (case-sensitive); '' for an empty name or one
// the table does not hold.
std::string WinToIanaTimeZone(const std::string& WinName);

}  // namespace qb
