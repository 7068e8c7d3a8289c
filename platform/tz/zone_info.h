#pragma once
// The system's compiled zone files (tzdata), one file per zone id under /usr/share/zoneinfo; ids
// that name the same zone are links to one file.

#include <sys/types.h>

#include <optional>
#include <string>

namespace qb::tz {

// The file of a zone id; '' for an id that is not a plain relative name ("..", a leading "/").
std::string ZoneInfoPath(const std::string& zoneId);

// Which file a zone id's path leads to, links followed: equal for an id and its links.
struct TZoneFileId {
  dev_t Device;
  ino_t Inode;
  bool operator==(const TZoneFileId&) const = default;
};

// The file of a zone id; none for an id without one (or not a plain relative name). Ids name
// one zone when their files are equal (an id and its link).
std::optional<TZoneFileId> ZoneFileIdOf(const std::string& zoneId);

// The zone id of a zone file path ("/usr/share/zoneinfo/Europe/Berlin" gives "Europe/Berlin");
// '' for a path outside the zone folder.
std::string ZoneIdOfPath(const std::string& path);

}  // namespace qb::tz
