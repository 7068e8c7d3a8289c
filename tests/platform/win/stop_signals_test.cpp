#include "platform/win/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iterator>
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

int ThreadCount() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

// A watcher made after a thread was started ahead runs on that thread, starting none of its
// own, and takes stop signals as any watcher; the next watcher starts its own again.
TEST(StopWatcherTest, RunsOnTheThreadStartedAheadOfIt) {
  BlockStopSignals();
  const int before = ThreadCount();
  StartWatcherThreadAhead();
  StartWatcherThreadAhead();  // one thread waits at most
  ASSERT_EQ(ThreadCount(), before + 1);
  std::atomic<int> taken{0};
  {
    TStopWatcher watcher([&](int Signal) { taken = Signal; });
    EXPECT_EQ(ThreadCount(), before + 1);
    kill(getpid(), SIGTERM);
    while (taken == 0) std::this_thread::yield();
  }
  EXPECT_EQ(taken, SIGTERM);
  {
    TStopWatcher watcher([](int) {});
    EXPECT_EQ(ThreadCount(), before + 1);
  }
  EXPECT_EQ(WaitForStopSignal(std::chrono::milliseconds(0)), 0) << "no stop signal is left pending";
}

}  // namespace
}  // namespace qb::win
