#include "platform/tz/zone_database.h"

#include <date/tz.h>

#include <exception>

namespace qb::tz {

void LoadZoneDatabase() {
  try {
    date::get_tzdb();
  } catch (const std::exception&) {
    // Not readable now: the first conversion tries again and reports it.
  }
}

}  // namespace qb::tz
