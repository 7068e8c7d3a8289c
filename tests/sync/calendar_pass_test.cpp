// The calendar pass against an in-process collection with real entity-tag and UID rules: first
// runs, changes either way, deletions, matching, faults, refusals and cancels.

#include <gtest/gtest.h>

#include "foundation/date_time.h"
#include "platform/rtl/text.h"
#include "tests/sync/pass_fixture.h"

namespace qb {
namespace {

using namespace std::chrono_literals;
using test::DavKind;
using test::EventText;
using test::FakeReply;
using test::FakeRequest;
using test::TaskText;

class CalendarPassTest : public test::PassFixture {
 protected:
  CalendarPassTest() : PassFixture(DavKind::Calendar) {}

  // A run that must complete.
  test::PassRun Sync() {
    test::PassRun run = Run();
    EXPECT_EQ(run.Error, "") << run.Log;
    return run;
  }
  // A run that changes nothing more: one listing, no fetch, no write.
  void ExpectQuiet() {
    const TStringList before = state_;
    const test::PassRun run = Sync();
    EXPECT_EQ(server_.Count("PROPFIND"), 1);
    EXPECT_EQ(server_.Count("REPORT"), 0);
    EXPECT_EQ(server_.Count("PUT"), 0) << run.Log;
    EXPECT_EQ(server_.Count("DELETE"), 0) << run.Log;
    EXPECT_EQ(state_.Text(), before.Text());
  }
};

// 2024-01-05 10:00 and 11:00 UTC.
constexpr TDateTime kTen = 45296 + 10.0 / 24;
constexpr TDateTime kEleven = 45296 + 11.0 / 24;

TEST_F(CalendarPassTest, FirstRunPairsEqualItemsAndCopiesTheRestBothWays) {
  server_.Put("shared.ics", EventText("shared", "Standup", "20240105T100000Z", "20240105T110000Z"));
  server_.Put("server-only.ics", EventText("s1", "Dentist", "20240106T100000Z", "20240106T110000Z"));
  server_.Put("chore.ics", TaskText("t1", "Taxes", "20240110T120000Z"));
  AddAppointment("Standup", kTen, kEleven);
  AddAppointment("Lunch", kTen + 1, kEleven + 1);
  AddTask("Standup", kEleven);  // same title as an event: not the same item

  const test::PassRun run = Sync();
  EXPECT_EQ(OutlookTitles(), (std::vector<std::string>{"Dentist", "Lunch", "Standup", "Standup", "Taxes"}));
  EXPECT_EQ(ServerTitles(), (std::vector<std::string>{"Dentist", "Lunch", "Standup", "Standup", "Taxes"}));
  EXPECT_EQ(state_.Count(), 5);
  EXPECT_NE(run.Log.find("CopyEvent4 shared.ics"), std::string::npos) << run.Log;
  EXPECT_NE(run.Log.find("AddTask1 "), std::string::npos) << run.Log;
  EXPECT_NE(run.Log.find("AddTask2 chore.ics"), std::string::npos) << run.Log;
  EXPECT_NE(run.Log.find("SyncCalendar OK"), std::string::npos) << run.Log;
  EXPECT_EQ(server_.Count("PUT"), 2);
  ExpectQuiet();
}

}  // namespace
}  // namespace qb
