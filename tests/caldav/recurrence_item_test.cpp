// A calendar item's RRULE line on its way through Outlook: a recurrence that comes back as the
// model read it leaves the server's line as it was; an edited one replaces it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "caldav/calendar_event.h"
#include "caldav/calendar_task.h"
#include "caldav/recurrence_zone.h"
#include "platform/rtl/text.h"
#include "tests/caldav/item_test_support.h"
#include "tests/caldav/recurrence_test_support.h"

namespace qb {
namespace {

using test::ComponentLines;
using test::Lines;
using test::LinesStartingWith;
using test::RuleThroughOutlook;

class RecurrenceItemTest : public ::testing::Test {
 protected:
  // The event's start as its rule counts from it.
  TRuleStart StartOf(const TCDEvent& event) {
    zone_.reset();
    if (event.StartTimeTZ() && !event.AllDay()) zone_.emplace(*event.StartTimeTZ());
    return {event.StartTime(), event.AllDay(), zone_ ? &*zone_ : nullptr};
  }

  // The RRULE lines of the item component (a VTIMEZONE block has its own).
  static std::vector<std::string> RuleLines(TCDItem& item, const std::string& component = "VEVENT") {
    return LinesStartingWith(ComponentLines(Lines(item.iCal()), component), "RRULE");
  }

  std::optional<TBundledRuleZone> zone_;
};

// Rules as other clients write them, some beyond what the model holds.
struct TRuleCase {
  const char* start;
  const char* rule;
};
const TRuleCase kClientRules[] = {
    {"DTSTART;TZID=Europe/Berlin:20240126T180000",
     "FREQ=MONTHLY;UNTIL=20241227T170000Z;INTERVAL=1;BYDAY=FR;BYSETPOS=-1;WKST=SU"},
    {"DTSTART;TZID=Europe/Berlin:20240108T100000", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;WKST=SU"},
    {"DTSTART;VALUE=DATE:20240315", "FREQ=YEARLY;INTERVAL=2"},
    {"DTSTART:20240131T090000Z", "FREQ=MONTHLY;BYMONTHDAY=-1;COUNT=12"},
    {"DTSTART;TZID=Europe/Berlin:20240331T020000", "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU"},
    {"DTSTART;TZID=Europe/Berlin:20240101T100000", "FREQ=MONTHLY;BYDAY=1MO,3MO"},
    {"DTSTART;TZID=Europe/Berlin:20240105T080000", "FREQ=HOURLY;INTERVAL=4;COUNT=3"},
    {"DTSTART:20240110T100000", "FREQ=MONTHLY;BYMONTHDAY=10,25;UNTIL=20241225T100000"},
    {"DTSTART;TZID=America/New_York:20240108T200000", "FREQ=WEEKLY;UNTIL=20240304T005959Z;BYDAY=MO"},
};

TEST_F(RecurrenceItemTest, AnEditElsewhereLeavesTheServersRuleLine) {
  for (const TRuleCase& c : kClientRules) {
    SCOPED_TRACE(c.rule);
    TCDEvent event(nullptr);
    event.SetiCal(test::ItemText("VEVENT", "r1", std::string(c.start) + "\r\nRRULE:" + c.rule + "\r\nSUMMARY:x\r\n"));
    event.SetTitle("edited in Outlook");
    event.SetRepeatRule(RuleThroughOutlook(event.RepeatRule(), StartOf(event)));
    EXPECT_EQ(event.RepeatRule(), c.rule);
    EXPECT_EQ(RuleLines(event), std::vector<std::string>{std::string("RRULE:") + c.rule});
  }
}

// A rule whose end is read in a zone that only the item's own VTIMEZONE block defines.
TEST_F(RecurrenceItemTest, ARuleInTheItemsOwnZoneIsKept) {
  const std::string rule = "FREQ=WEEKLY;UNTIL=20240404T120000Z;INTERVAL=2;BYDAY=TH;WKST=SU";
  TCDEvent event(nullptr);
  event.SetiCal(StringReplace(test::ReadFixture("outlook_export.ics"), "LAST-MODIFIED:", "RRULE:" + rule + "\r\nLAST-MODIFIED:"));
  ASSERT_NE(event.StartTimeTZ(), nullptr);
  event.SetTitle("edited in Outlook");
  event.SetRepeatRule(RuleThroughOutlook(event.RepeatRule(), StartOf(event)));
  EXPECT_EQ(RuleLines(event), std::vector<std::string>{"RRULE:" + rule});
}

TEST_F(RecurrenceItemTest, AnEditedRecurrenceReplacesTheLine) {
  for (const TRuleCase& c : kClientRules) {
    SCOPED_TRACE(c.rule);
    TCDEvent event(nullptr);
    event.SetiCal(test::ItemText("VEVENT", "r1", std::string(c.start) + "\r\nRRULE:" + c.rule + "\r\n"));
    const TRuleStart start = StartOf(event);
    TRepeatInfo edited;
    edited.SetStartDate(start.Time);
    ParseRepeatRule(RuleThroughOutlook(event.RepeatRule(), start), edited, start);
    edited.SetOccurCount(edited.RepeatEndType() == retOccurrence ? edited.OccurCount() + 1 : 5);
    const std::string rule = FormatRRule(edited, start);
    event.SetRepeatRule(rule);
    EXPECT_EQ(event.RepeatRule(), rule);
    EXPECT_EQ(RuleLines(event), std::vector<std::string>{"RRULE:" + rule});
  }
}

// A rule that takes its weekday from the start still says what Outlook says after the series
// moved, so its line stays; one that names the old weekday is rewritten.
TEST_F(RecurrenceItemTest, AMovedStartIsComparedAtItsNewPlace) {
  struct Case {
    const char* rule;
    bool kept;
  } cases[] = {{"FREQ=WEEKLY", true}, {"FREQ=WEEKLY;BYDAY=MO", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    TCDEvent event(nullptr);
    event.SetiCal(test::ItemText("VEVENT", "r1", std::string("DTSTART:20240108T100000Z\r\nRRULE:") + c.rule + "\r\n"));
    event.SetStartTime(EncodeDateTime(2024, 1, 9, 10, 0, 0, 0));  // Tuesday
    TRepeatInfo outlook;
    outlook.SetStartDate(event.StartTime());
    outlook.SetRepeatType(rtWeekly);
    outlook.SetRepeatEndType(retNoEnd);
    event.SetRepeatRule(FormatRRule(outlook, StartOf(event)));
    EXPECT_EQ(event.RepeatRule() == c.rule, c.kept) << event.RepeatRule();
  }
}

// A task without start counts its rule from its due time.
TEST_F(RecurrenceItemTest, ATaskWithoutStartComparesFromItsDueTime) {
  TCDTask task(nullptr);
  task.SetiCal(test::ItemText("VTODO", "t1",
                              "DUE;VALUE=DATE:20240126\r\nRRULE:FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1;UNTIL=20240628\r\n"));
  const TRuleStart due{task.DueTime(), true, nullptr};
  task.SetRepeatRule(RuleThroughOutlook(task.RepeatRule(), due));
  EXPECT_EQ(task.RepeatRule(), "FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1;UNTIL=20240628");
  task.SetRepeatRule("");
  EXPECT_TRUE(RuleLines(task, "VTODO").empty());
}

}  // namespace
}  // namespace qb
