/*
 * Holds a time under a mutex and installs it as the system's clock from construction until
 * destruction, so clock reads change only when Advance is called.
 */
#include "tests/sync/support/virtual_clock.h"

#include "platform/win/clock.h"

namespace qb::test {

VirtualClock::VirtualClock(time_point start) : now_(start) {
  win::SetSystemClockForTesting([this] { return Now(); });
}

// Removing the hook here keeps the system clock from calling Now on a destroyed object.
VirtualClock::~VirtualClock() { win::SetSystemClockForTesting(nullptr); }

VirtualClock::time_point VirtualClock::Now() const {
  std::lock_guard lock(lock_);
  return now_;
}

void VirtualClock::Advance(std::chrono::milliseconds duration) {
  std::lock_guard lock(lock_);
  now_ += duration;
}

}  // namespace qb::test
