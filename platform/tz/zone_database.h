#pragma once
// The system's zone database as the zone rules read it: every zone id under /usr/share/zoneinfo,
// found by walking the folder (some 1,600 file checks) on the first use in a process.

namespace qb::tz {

// Reads the database now, unless it is read already; a failure is left for its first real use
// to raise. Safe while other threads use the database: they wait until it is read. A host calls
// it on a thread of its own while it loads the add-in, whose first local time needs it.
void LoadZoneDatabase();

}  // namespace qb::tz
