// Planning of automatic runs, on a clock a year ahead of the real one so that the timer thread
// never fires by itself: the tests read the plan and call the timer's handler themselves.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "foundation/sync_params_list.h"
#include "foundation/time_conversions.h"
#include "platform/rtl/format.h"
#include "platform/win/clock.h"
#include "tests/foundation/file_fixture.h"

namespace qb {
namespace {

using namespace std::chrono_literals;

constexpr double kSecond = 1.0 / 86400;
constexpr double kMinute = 1.0 / 1440;

class AutomaticRuns : public TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    const auto future = std::chrono::system_clock::now() + std::chrono::days(365);
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(future);
    Clock = now;
    win::SetSystemClockForTesting([this] { return Clock.load(); });
    Start = Now();
  }
  void TearDown() override {
    win::SetSystemClockForTesting(nullptr);
    TempHome::TearDown();
  }

  // A profile file with a store, an interval and a last run.
  void WriteProfile(const std::string& name, int interval, TDateTime lastSync) {
    WriteFile(Home + name + ".ini",
              Format("FileName=/tmp/%s.qbs\r\nInterval=%d\r\nLastSync=%d\r\n",
                     {name, interval, static_cast<long long>(std::llround(lastSync * 86400))}));
  }
  // Every run completes and is counted.
  static void CountRuns(TSyncParamsList& list, int& runs) {
    list.OnTimerSync = [&runs](TSyncParams&) {
      ++runs;
      return TTimerSyncResult::tsCompleted;
    };
  }
  static void ExpectTime(const TSyncParamsList& list, TDateTime expected) {
    ASSERT_NE(list.Timer(), nullptr);
    EXPECT_TRUE(list.Timer()->Enabled());
    EXPECT_NEAR(list.Timer()->Time(), expected, kSecond / 10)
        << FormatDateTime("yyyy-mm-dd hh:nn:ss", list.Timer()->Time());
  }

  std::atomic<std::chrono::system_clock::time_point> Clock;
  TDateTime Start = 0;
};

TEST_F(AutomaticRuns, TheProfileDueFirstIsPlanned) {
  struct Case {
    const char* name;
    std::vector<std::tuple<const char*, int, double>> profiles;  // name, interval, last run (days from now)
    const char* planned;                                         // '' for no timer armed
    double due;                                                  // days from now
  };
  const Case cases[] = {
      {"no profile has an interval", {{"a", 0, -10}, {"b", 0, -1}}, "", 0},
      {"a new profile with 15 minutes", {{"new", 15, 0}}, "new", 15 * kMinute},
      {"a run far in the past: a second from now", {{"old", 60, -400}}, "old", kSecond},
      {"never run: a second from now", {{"never", 5, -Start}}, "never", kSecond},
      {"the earlier due time wins", {{"a", 60, 0}, {"b", 30, 0}, {"c", 0, -5}}, "b", 30 * kMinute},
      {"a tie goes to the first by name", {{"b", 30, 0}, {"A", 30, 0}}, "A", 30 * kMinute},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : Entries(Home)) std::filesystem::remove_all(Home + entry);
    for (const auto& [name, interval, last] : c.profiles) WriteProfile(name, interval, Start + last);
    TSyncParamsList list(true);
    list.Load(Home);
    if (std::string(c.planned).empty()) {
      EXPECT_TRUE(list.Timer() == nullptr || !list.Timer()->Enabled());
      continue;
    }
    ExpectTime(list, Start + c.due);
    EXPECT_EQ(list.TimerSyncParamsFile(), Home + c.planned + ".ini");
  }
}

TEST_F(AutomaticRuns, ChangesOfTheListPlanAgainAndAListWithoutAutomaticRunsPlansNothing) {
  WriteProfile("a", 60, Start);
  TSyncParamsList list(true);
  list.Load(Home);
  ExpectTime(list, Start + 60 * kMinute);
  auto added = std::make_shared<TSyncParams>(&list);
  added->Name = "b";
  added->Interval = 2;
  added->LastSync = Start;
  list.AddSyncParams(added);
  ExpectTime(list, Start + 2 * kMinute);
  list.Delete(list.IndexOf("b"));
  ExpectTime(list, Start + 60 * kMinute);
  list.Clear();
  EXPECT_FALSE(list.Timer()->Enabled());

  TSyncParamsList manual(false);
  manual.Load(Home);
  EXPECT_EQ(manual.Timer(), nullptr);
}

TEST_F(AutomaticRuns, AFailedRunBacksOffUpToTheIntervalAndACompletedRunResetsIt) {
  WriteProfile("work", 5, Start - 1);
  TSyncParamsList list(true);
  std::deque<TTimerSyncResult> results;
  int runs = 0;
  list.OnTimerSync = [&](TSyncParams& params) {
    ++runs;
    EXPECT_EQ(params.Name, "work");
    EXPECT_EQ(params.FileName, "/tmp/work.qbs");
    if (results.empty()) throw std::runtime_error("Unauthenticated");
    TTimerSyncResult result = results.front();
    results.pop_front();
    if (result == TTimerSyncResult::tsCompleted) {
      params.LastSync = Now();
      params.SaveRunParts(true);
    }
    return result;
  };
  list.Load(Home);
  ExpectTime(list, Start + kSecond);

  struct Step {
    const char* what;
    std::optional<TTimerSyncResult> result;  // none: the run raises
    double delay;                            // minutes from the run until the next one
  };
  const Step steps[] = {
      {"first failure", TTimerSyncResult::tsFailed, 1},
      {"second failure (a raised one)", std::nullopt, 2},
      {"another run in progress: not a failure", TTimerSyncResult::tsBusy, 1},
      {"third failure", TTimerSyncResult::tsFailed, 4},
      {"fourth failure: capped at the interval", TTimerSyncResult::tsFailed, 5},
      {"completed: the interval from now", TTimerSyncResult::tsCompleted, 5},
      {"a failure after it starts again at one minute", TTimerSyncResult::tsFailed, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Each run happens when it was planned.
    Clock = TimePointFromDateTime(LocalToUTCDateTime(list.Timer()->Time()));
    const TDateTime ran = Now();
    if (step.result) results.push_back(*step.result);
    list.TimerSync();
    ExpectTime(list, ran + step.delay * kMinute);
  }
  EXPECT_EQ(runs, 7);
}

// The window's handlers hold the list while they use it (a menu, a dialog, a run of their own).
TEST_F(AutomaticRuns, WhileTheWindowUsesTheListARunWaitsAndTheListIsNotLoadedUnderIt) {
  WriteProfile("work", 5, Start - 1);
  TSyncParamsList list(true);
  std::atomic<int> runs = 0;
  std::atomic<bool> running = false, release = false;
  list.OnTimerSync = [&](TSyncParams&) {
    ++runs;
    running = true;
    while (!release) std::this_thread::sleep_for(1ms);
    return TTimerSyncResult::tsCompleted;
  };
  list.Load(Home);
  {
    std::unique_lock users(list.UsersLock());
    std::thread([&] { list.TimerSync(); }).join();
    EXPECT_EQ(runs, 0);
    ExpectTime(list, Now() + 2 * kSecond);
  }

  // A run under way when the window takes the list: the list is loaded again only afterwards.
  std::thread timer([&] { list.TimerSync(); });
  while (!running) std::this_thread::sleep_for(1ms);
  {
    std::unique_lock users(list.UsersLock());
    WriteProfile("home", 0, Start);
    release = true;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(list.Count(), 1);
  }
  timer.join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(list.Count(), 2);
}

TEST_F(AutomaticRuns, AProfileDeletedSincePlanningIsNotRunAndOneWithoutAStoreWaits) {
  WriteProfile("gone", 5, Start - 1);
  WriteProfile("kept", 30, Start);
  TSyncParamsList list(true);
  int runs = 0;
  CountRuns(list, runs);
  list.Load(Home);
  ASSERT_EQ(list.TimerSyncParamsFile(), Home + "gone.ini");
  std::filesystem::remove(Home + "gone.ini");
  list.TimerSync();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(list.Count(), 1) << "the list was loaded again";
  ExpectTime(list, Start + 30 * kMinute);

  WriteFile(Home + "nostore.ini", "Interval=5\r\n");
  list.Load(Home);
  ASSERT_EQ(list.TimerSyncParamsFile(), Home + "nostore.ini");
  list.TimerSync();
  EXPECT_EQ(runs, 0);
  ExpectTime(list, Start + kMinute);
}

// A profile file that became unreadable after the planning (a folder of its name, a link that
// leads nowhere) fails like a run: logged and planned again after the back-off, never raised out
// of the handler, where it would end the timer thread and with it the program.
TEST_F(AutomaticRuns, AProfileFileThatCannotBeReadFailsLikeARunAndIsPlannedAgainLater) {
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> cases{
      {"a folder", [](const std::string& file) { std::filesystem::create_directory(file); }},
      {"a link to itself", [](const std::string& file) { std::filesystem::create_symlink(file, file); }},
  };
  for (const auto& [what, spoil] : cases) {
    SCOPED_TRACE(what);
    const std::string file = Home + "work.ini";
    WriteProfile("work", 5, Start - 1);
    TSyncParamsList list(true);
    int runs = 0;
    CountRuns(list, runs);
    list.Load(Home);
    ASSERT_EQ(list.TimerSyncParamsFile(), file);
    std::filesystem::remove(file);
    spoil(file);
    EXPECT_NO_THROW(list.TimerSync());
    EXPECT_EQ(runs, 0);

    std::filesystem::remove_all(file);
    WriteProfile("work", 5, Start - 1);
    list.Load(Home);
    ExpectTime(list, Start + kMinute);
    list.TimerSync();
    EXPECT_EQ(runs, 1) << "readable again, it runs";
    std::filesystem::remove(file);
  }
}

// On the real clock: the timer thread itself runs an overdue profile.
class AutomaticRunsOnTheClock : public TempHome {};

TEST_F(AutomaticRunsOnTheClock, AnOverdueProfileRunsOnTheTimerThreadAndStoppingCancelsIt) {
  WriteFile(Home + "late.ini", "FileName=/tmp/late.qbs\r\nInterval=5\r\nLastSync=0\r\n");
  std::atomic<bool> running{false}, sawStop{false};
  std::thread::id runner;
  auto list = std::make_unique<TSyncParamsList>(true);
  list->OnTimerSync = [&, raw = list.get()](TSyncParams&) {
    runner = std::this_thread::get_id();
    running = true;
    // A long run that checks for Cancel after each item, as the passes do.
    for (int i = 0; i < 3000 && !raw->Stopping(); ++i) std::this_thread::sleep_for(5ms);
    sawStop = raw->Stopping();
    return TTimerSyncResult::tsFailed;
  };
  list->Load(Home);
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!running && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(running) << "the profile was due a second after loading";
  EXPECT_NE(runner, std::this_thread::get_id());
  const auto stopping = std::chrono::steady_clock::now();
  list.reset();
  EXPECT_TRUE(sawStop) << "the run in progress was cancelled before the thread was joined";
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 5s);
}

}  // namespace
}  // namespace qb
