// Automatic runs on the timer thread while the user works in the options window, in one process
// as the add-in has them, against Radicale: the window is not held up by the run, what the
// window saves and what the run records both stay, and a profile deleted or renamed in the
// window is not written back by its run. Run under ThreadSanitizer (scripts/test.sh --tsan) it
// also watches the two threads for data races.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "addin/module_start.h"
#include "addin/options.h"
#include "addin/profiles_in_use.h"
#include "foundation/data_dir.h"
#include "foundation/lang.h"
#include "platform/ui/headless.h"
#include "tests/e2e/host_fixture.h"
#include "tests/sync/support/resource_text.h"

namespace qb {
namespace {

using namespace std::chrono_literals;
namespace user = ui::user;
using test::Contains;
using test::ServerKind;

class AutomaticRunAndWindow : public test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    if (IsSkipped()) return;
    SetDataDir(Home() + "/");
    SetLanguageFile("");
    ASSERT_TRUE(InitLanguages(std::string(QB_SOURCE_DIR) + "/resources/languages/"));
    account_->Put(calendar_, "dentist.ics",
                  test::EventText("dentist-uid", "Dentist", "20240105T100000Z", "20240105T110000Z"));
    AddAppointment("Calendar", "Lunch", "2024-01-09T12:00:00Z", "2024-01-09T13:00:00Z");
    // Every write of the run takes a while: the window acts while the run is under way.
    account_->Proxy().Delay("PUT", 4s);
  }
  void TearDown() override {
    StopSyncProfiles();
    SetDataDir("");
  }

  // A profile due at once, and the automatic runs started: its run begins a second later.
  void StartDueProfile() {
    WriteProfile({{CalendarKey(), "Calendar"}}, {}, "Interval=15\r\nLastSync=0\r\n");
    StartSyncProfiles(true);
  }
  // The text of the runs' Sync logs ('' before the first began).
  std::string SyncLog() const {
    std::string text;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(LogsDir(), ec)) {
      if (!entry.path().filename().string().starts_with("Sync_")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
  }
  static bool WaitFor(const std::function<bool()>& Done) {
    for (auto until = std::chrono::steady_clock::now() + 60s; !Done(); std::this_thread::sleep_for(20ms))
      if (std::chrono::steady_clock::now() > until) return false;
    return true;
  }
  bool RunBegan() const { return WaitFor([&] { return Contains(SyncLog(), "SyncCalendars"); }); }
  // The run ended, completed or not (its last log line is written before the log is closed).
  bool RunEnded(const std::string& LastLine) const { return WaitFor([&] { return Contains(SyncLog(), LastLine); }); }
  // The options window on the profile page of Work, as its command opens it.
  void Options(const std::function<void(TOptionsDialog&)>& Script) {
    TProfilesInUse inUse;
    ui_.WhenModal([&](ui::TForm& form) { Script(dynamic_cast<TOptionsDialog&>(form)); });
    ExecuteOptionsDialog(SyncParamsList->IndexOf("Work"));
  }
  TSyncParams Profile(const std::string& Name) const {
    TSyncParams params(nullptr);
    params.LoadFromFile(DataDir() + Name + ".ini");
    return params;
  }

  void ChangeWhileItRuns(const std::function<void(TOptionsDialog&)>& Change) {
    StartDueProfile();
    ASSERT_TRUE(RunBegan());
    Options([&](TOptionsDialog& o) {
      Change(o);
      user::Press(*o.OKBtn);
    });
    ASSERT_TRUE(RunEnded("was deleted or renamed while it ran")) << SyncLog();
  }

  ui::THeadlessBackend ui_;
};

// One window saves before the run records its work, another one after: each change stays.
TEST_P(AutomaticRunAndWindow, WhatTheWindowAndTheRunSaveMeanwhileBothStay) {
  StartDueProfile();
  ASSERT_TRUE(RunBegan());
  Options([&](TOptionsDialog& o) {
    user::Choose(*o.IntervalCB, "Every 30 minutes");
    user::Press(*o.OKBtn);
  });
  EXPECT_FALSE(Contains(SyncLog(), "Sync OK")) << "the window was not held up until the run ended";
  Options([&](TOptionsDialog& o) {
    ASSERT_TRUE(RunEnded("Sync OK"));
    EXPECT_EQ(Profile("Work").Interval, 30) << "the run's save kept what the first window saved";
    user::Type(*o.PasswordEd, "changed");
    user::Press(*o.OKBtn);
  });

  const TSyncParams saved = Profile("Work");
  EXPECT_EQ(saved.Interval, 30);
  EXPECT_EQ(saved.Password, "changed");
  EXPECT_GT(saved.LastSync, 0) << "the run's time stays";
  ASSERT_EQ(saved.CalendarsSyncInfo.Count(), 1);
  EXPECT_EQ(saved.CalendarsSyncInfo.ObjectAs<TStringList>(0)->Count(), 2) << "the run's state stays";
}

// The window deletes or renames the profile while it runs: the run ends, says why in its log,
// and leaves the files as the window left them.
TEST_P(AutomaticRunAndWindow, AProfileDeletedWhileItRunsIsNotWrittenBack) {
  ChangeWhileItRuns([&](TOptionsDialog& o) {
    ui_.AnswerMessageBox(win::IDYES);
    user::Press(*o.DelSyncBtn);
  });
  EXPECT_FALSE(std::filesystem::exists(DataDir() + "Work.ini"));
}

TEST_P(AutomaticRunAndWindow, AProfileRenamedWhileItRunsIsNotWrittenBack) {
  ChangeWhileItRuns([](TOptionsDialog& o) { user::Type(*o.NameEd, "Job"); });
  EXPECT_FALSE(std::filesystem::exists(DataDir() + "Work.ini"));
  EXPECT_EQ(Profile("Job").Interval, 15);
}

INSTANTIATE_TEST_SUITE_P(Radicale, AutomaticRunAndWindow, ::testing::Values(ServerKind::Radicale),
                         test::ServerTestName);

}  // namespace
}  // namespace qb
