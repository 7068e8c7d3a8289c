#pragma once
// The zone side of the CalDAV client: the VTIMEZONE blocks of the embedded table, the machine's
// own zone through the CLDR windowsZones map, and the one rule by which calendar items move wall
// times between zones.
//
// Zones are the shared objects of tz::TBundledTimeZone::GetTimeZone; nothing here frees one. The
// two embedded tables are read once, on first use, from any thread; a failure to read them is
// raised again on the next call.

#include <string>

#include "foundation/date_time.h"
#include "platform/tz/bundled_time_zone.h"

namespace qb {

using tz::TBundledTimeZone;

// The VTIMEZONE block of the table record named exactly TZID (case-sensitive), its lines ended
// by CRLF, the last one too; '' when the table has no such record ("UTC" and the "Etc/" zones
// have none). The records "Pacific/Ponape" and "Pacific/Truk" hold the blocks of Pacific/Pohnpei
// and Pacific/Chuuk, TZID lines included. The text is the table's own, which lives as long as the
// process. Raises win::EResNotFound when the table is missing.
const std::string& GetVTimeZoneText(const std::string& TZID);

// The TZID that the block of GetVTimeZoneText(TZID) carries: TZID itself, except
// "Pacific/Pohnpei" for "Pacific/Ponape" and "Pacific/Chuuk" for "Pacific/Truk"; '' when the table
// has no record. An item that names a zone refers to its block by this id, so that every TZID
// parameter it writes has its VTIMEZONE.
std::string GetVTimeZoneTZID(const std::string& TZID);

// Whether the table has a record of exactly that name.
bool TimeZoneAvailable(const std::string& TZID);

// The database zone a libical id ends in: "/freeassociation.sourceforge.net/Europe/Prague" and
// "/mozilla.org/20050126_1/Europe/Prague" give "Europe/Prague" (the longest ending the database
// knows); '' for an id that does not start with "/" or ends in no zone of the database.
std::string LibicalZoneId(const std::string& TZID);

// The shared zone of id "UTC", which a calendar's default zone becomes when set to none.
const TBundledTimeZone* UTCTimeZone();

// The shared zone of the machine's Windows zone, or null. The Windows zone key of the machine and
// the user's country select a row of the embedded WindowsZones map: the country's row of that key
// (its first zone), else the key's default row ("001"); a zone is only returned when the VTIMEZONE
// table has its block. Looked up once for each key and country; safe from several threads at
// once. Raises when the WindowsZones resource is missing or is not XML.
const TBundledTimeZone* LocalTimeZone();

// Moving a wall time between zones. A wall time that occurs twice takes the standard-time offset,
// one skipped by the change to daylight saving the offset in force before the gap (see
// TBundledTimeZone::ToUniversalTime). 0 is an ordinary value here; callers keep absent dates
// apart.
TDateTime ZoneToUTC(const TBundledTimeZone& zone, TDateTime wall);
TDateTime UTCToZone(const TBundledTimeZone& zone, TDateTime utc);
TDateTime MoveWallTime(const TBundledTimeZone& from, const TBundledTimeZone& to, TDateTime wall);

}  // namespace qb
