#include "platform/win/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace qb::win {
namespace {

// A stop signal sent to the program reaches the watcher's handler; the watcher's own end is
// not taken for one.
TEST(StopWatcherTest, TakesTheProgramsStopSignalsAndEndsWithoutOne) {
  BlockStopSignals();
  std::atomic<int> taken{0};
  std::atomic<int> calls{0};
  {
    TStopWatcher watcher([&](int Signal) {
      taken = Signal;
      ++calls;
    });
    kill(getpid(), SIGINT);
    while (calls == 0) std::this_thread::yield();
  }
  EXPECT_EQ(taken, SIGINT);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(WaitForStopSignal(std::chrono::milliseconds(0)), 0) << "no stop signal is left pending";
}

}  // namespace
}  // namespace qb::win
