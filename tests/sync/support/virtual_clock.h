#pragma once
// A clock that moves only when a test moves it, installed as the system's clock for its
// lifetime: the Outlook store stamps its items by it, the state stamps its pairs by it, and the
// fake DAV server dates its resources by it.

#include <chrono>
#include <mutex>

namespace qb::test {

class VirtualClock {
 public:
  using time_point = std::chrono::system_clock::time_point;

  explicit VirtualClock(time_point start);
  ~VirtualClock();
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  time_point Now() const;
  void Advance(std::chrono::milliseconds duration);

 private:
  mutable std::mutex lock_;
  time_point now_;
};

}  // namespace qb::test
