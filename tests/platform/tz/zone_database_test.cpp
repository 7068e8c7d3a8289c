#include "platform/tz/zone_database.h"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qb::tz {
namespace {

// The host reads the database on a thread of its own while others look zones up: each of them
// gets the zone it asked for, and reading it again changes nothing.
TEST(ZoneDatabase, ReadWhileOtherThreadsLookZonesUp) {
  const std::vector<std::string> ids{"Europe/Berlin", "America/New_York", "Asia/Kolkata", "Etc/UTC"};
  std::vector<std::string> found(ids.size());
  {
    std::jthread loader(LoadZoneDatabase);
    std::vector<std::jthread> lookups;
    for (size_t i = 0; i < ids.size(); ++i)
      lookups.emplace_back([&ids, &found, i] { found[i] = date::locate_zone(ids[i])->name(); });
  }
  EXPECT_EQ(ids, found);
  const auto* berlin = date::locate_zone("Europe/Berlin");
  LoadZoneDatabase();
  EXPECT_EQ(berlin, date::locate_zone("Europe/Berlin"));
}

}  // namespace
}  // namespace qb::tz
