#pragma once
// Zones of the IANA time-zone database by id, over the system's tzdata, and the two conversions
// the system makes with them: a wall time in the zone to UTC, and back.
//
// Ambiguous wall times, decided in ToUniversalTime:
// - a wall time that occurs twice (the hour repeated when the clocks go back) is read on the
//   clock after the change, the standard-time offset: 02:30 on 2024-10-27 in Europe/Berlin is
//   01:30 UTC (CET), not 00:30 (CEST);
// - a wall time that does not occur (the hour skipped when the clocks go forward) is read with
//   the offset in force before the gap, as RFC 5545 (3.3.5) asks: 02:30 on 2024-03-31 in
//   Europe/Berlin is 01:30 UTC, the moment the clocks show 03:30.

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/tz/posix_tz_rule.h"

namespace date {
class time_zone;
}

namespace qb::tz {

// A zone id the database does not know.
class ETimeZoneError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

using TWallTime = std::chrono::local_time<std::chrono::milliseconds>;
using TUtcTime = std::chrono::sys_time<std::chrono::milliseconds>;

class TBundledTimeZone {
 public:
  // One stretch of time with a fixed offset, [Begin, End).
  struct TObservance {
    std::chrono::sys_seconds Begin, End;
    std::chrono::seconds Offset;
  };

  virtual ~TBundledTimeZone() = default;

  // The zone of an id, one object per id for the life of the process, owned here; callers never
  // free it. Windows zone key names are accepted too ("W. Europe Standard Time") and give the
  // zone of the key's default id (Europe/Berlin), whose object it is. Raises ETimeZoneError for
  // an id the database does not know. Safe from any thread.
  static const TBundledTimeZone* GetTimeZone(const std::string& id);

  // A zone object of the caller's own, separate from the shared one of the same id; the same ids
  // and failure as GetTimeZone.
  static std::unique_ptr<TBundledTimeZone> Create(const std::string& id);

  // The zone's id: the id it was obtained by, or the zone id of a Windows key.
  const std::string& ID() const { return id_; }

  // A wall time in this zone as UTC (ambiguous wall times as above).
  TUtcTime ToUniversalTime(TWallTime wall) const;

  // A UTC moment as the wall time of this zone.
  TWallTime ToLocalTime(TUtcTime utc) const;

  // How far the zone's wall clock is ahead of UTC at a UTC moment.
  std::chrono::seconds OffsetAt(std::chrono::sys_seconds utc) const;

  // The stretch of fixed offset that holds a UTC moment. The two conversions above rest on it
  // alone.
  virtual TObservance ObservanceAt(std::chrono::sys_seconds utc) const;

 protected:
  // A zone that is not the database's: a subclass gives its offsets (ObservanceAt) and names it.
  struct TOwnRules {};
  TBundledTimeZone(TOwnRules, std::string id) : id_(std::move(id)) {}

 private:
  explicit TBundledTimeZone(const std::string& id);

  std::string id_;
  const date::time_zone* zone_ = nullptr;
  // The footer rule that continues daylight saving after the zone file's last listed change
  // (ruleFrom_); absent for zones whose last offset holds for good.
  std::optional<TPosixTzRule> rule_;
  std::chrono::sys_seconds ruleFrom_;
};

}  // namespace qb::tz
