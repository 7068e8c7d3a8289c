#include "foundation/timer_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/time_conversions.h"
#include "platform/ui/application.h"

namespace qb {
namespace {

using namespace std::chrono_literals;

TDateTime InMilliseconds(int64_t ms) { return IncMilliSecond(Now(), ms); }

// Waits (at most a few seconds) until the condition holds.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(TimerThread, FiresOnceAtItsTimeOnItsOwnThread) {
  std::atomic<int> calls{0};
  std::atomic<bool> onCaller{true};
  const auto caller = std::this_thread::get_id();
  TTimerThread timer;
  timer.SetSynchronizeOnTimer(false);
  timer.SetOnTimer([&] {
    onCaller = std::this_thread::get_id() == caller;
    ++calls;
  });
  timer.SetTime(InMilliseconds(100));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(calls, 0) << "not before its time";
  timer.SetEnabled(true);
  ASSERT_TRUE(Eventually([&] { return calls > 0; }));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(calls, 1) << "an interval of 0 fires once";
  EXPECT_FALSE(onCaller);
}

TEST(TimerThread, AnIntervalFiresAgainAndDisablingStopsIt) {
  std::atomic<int> calls{0};
  TTimerThread timer;
  timer.SetSynchronizeOnTimer(false);
  timer.SetOnTimer([&] { ++calls; });
  timer.SetTime(Now());
  timer.SetInterval(20);
  timer.SetEnabled(true);
  ASSERT_TRUE(Eventually([&] { return calls >= 3; }));
  timer.SetEnabled(false);
  std::this_thread::sleep_for(50ms);
  const int stopped = calls;
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(calls, stopped);
}

TEST(TimerThread, AHandlerThatSetsANewTimeIsCalledAgainAtIt) {
  std::atomic<int> calls{0};
  TTimerThread timer;
  timer.SetSynchronizeOnTimer(false);
  timer.SetOnTimer([&] {
    if (++calls < 3) timer.SetTime(InMilliseconds(10));
  });
  timer.SetTime(InMilliseconds(10));
  timer.SetEnabled(true);
  ASSERT_TRUE(Eventually([&] { return calls == 3; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(calls, 3);
}

TEST(TimerThread, ADisabledTimerNeverFires) {
  std::atomic<int> calls{0};
  {
    TTimerThread timer;
    timer.SetOnTimer([&] { ++calls; });
    timer.SetTime(InMilliseconds(-1000));
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(calls, 0);
}

TEST(TimerThread, TerminatingWaitsForTheRunningHandler) {
  std::atomic<bool> started{false}, finished{false};
  auto timer = std::make_unique<TTimerThread>();
  timer->SetSynchronizeOnTimer(false);
  timer->SetOnTimer([&] {
    started = true;
    std::this_thread::sleep_for(100ms);
    finished = true;
  });
  timer->SetTime(Now());
  timer->SetEnabled(true);
  ASSERT_TRUE(Eventually([&] { return started.load(); }));
  timer.reset();
  EXPECT_TRUE(finished);
}

TEST(TimerThread, SynchronizedHandlersRunOnTheUserInterfaceThread) {
  std::atomic<bool> onUIThread{false}, called{false};
  TTimerThread timer;  // synchronised by default
  timer.SetOnTimer([&] {
    onUIThread = ui::Application().IsUIThread();
    called = true;
  });
  timer.SetTime(Now());
  timer.SetEnabled(true);
  ASSERT_TRUE(Eventually([&] {
    ui::Application().ProcessMessages();
    return called.load();
  }));
  EXPECT_TRUE(onUIThread);
}

TEST(TimerThread, TerminatingStopsWaitingForAUserInterfaceThreadThatIsBusy) {
  std::atomic<bool> called{false};
  auto timer = std::make_unique<TTimerThread>();
  timer->SetOnTimer([&] { called = true; });
  timer->SetTime(Now());
  timer->SetEnabled(true);
  std::this_thread::sleep_for(50ms);
  timer.reset();  // the handler was posted, never run, and is dropped
  ui::Application().ProcessMessages();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace qb
