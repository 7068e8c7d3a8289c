#include "platform/tz/zone_info.h"

#include <sys/stat.h>

#include <filesystem>

namespace qb::tz {
namespace {

const std::string kZoneInfoDir = "/usr/share/zoneinfo/";

}  // namespace

std::string ZoneInfoPath(const std::string& zoneId) {
  if (zoneId.empty() || zoneId.front() == '/') return "";
  for (const auto& part : std::filesystem::path(zoneId)) {
    if (part == ".." || part == ".") return "";
  }
  return kZoneInfoDir + zoneId;
}

std::optional<TZoneFileId> ZoneFileIdOf(const std::string& zoneId) {
  const std::string path = ZoneInfoPath(zoneId);
  struct stat status {};
  if (path.empty() || ::stat(path.c_str(), &status) != 0) return std::nullopt;
  return TZoneFileId{status.st_dev, status.st_ino};
}

std::string ZoneIdOfPath(const std::string& path) {
  if (path.compare(0, kZoneInfoDir.size(), kZoneInfoDir) != 0) return "";
  return path.substr(kZoneInfoDir.size());
}

}  // namespace qb::tz
