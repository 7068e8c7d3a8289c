// The occurrence dates of rules, checked against libical's reading of the same rule text.

#include <libical/ical.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "caldav/recurrence_zone.h"
#include "platform/win/clock.h"
#include "tests/caldav/recurrence_test_support.h"

namespace qb {
namespace {

constexpr size_t kCompared = 400;  // dates compared of a rule without end

// The dates of the first `limit` occurrences libical finds from a start: a DATE ("20240110"), or
// a wall time ("20240110T200000") in the zone of a TZID.
std::vector<TDateTime> LibicalDates(const std::string& rule, const std::string& dtstart, size_t limit,
                                    const char* tzid = nullptr) {
  icalrecurrencetype recurrence = icalrecurrencetype_from_string(rule.c_str());
  icaltimetype start = icaltime_from_string(dtstart.c_str());
  EXPECT_FALSE(icaltime_is_null_time(start)) << dtstart;
  if (tzid) {
    icaltimezone* zone = icaltimezone_get_builtin_timezone(tzid);
    EXPECT_NE(zone, nullptr) << tzid;
    start = icaltime_set_timezone(&start, zone);
  }
  icalrecur_iterator* it = icalrecur_iterator_new(recurrence, start);
  EXPECT_NE(it, nullptr) << rule;
  std::vector<TDateTime> dates;
  for (icaltimetype t = icalrecur_iterator_next(it); it && !icaltime_is_null_time(t) && dates.size() < limit;
       t = icalrecur_iterator_next(it))
    dates.push_back(EncodeDate(t.year, t.month, t.day));
  icalrecur_iterator_free(it);
  return dates;
}

std::vector<TDateTime> OurDates(const TRepeatInfo& info, size_t limit) {
  std::vector<TDateTime> dates;
  for (int i = 0; i < info.DateCount() && dates.size() < limit; ++i) dates.push_back(info.GetDate(i));
  return dates;
}

// A rule read from a DATE start ("20240110"; a time after it is passed over): the model's dates,
// libical's, and libical's of the rule the model writes.
struct TReadings {
  std::vector<TDateTime> Ours, Libical, LibicalOfWritten;
  std::string Written;
};

TReadings ReadBothWays(const std::string& rule, const std::string& dtstart) {
  const TRuleStart start{ParseRuleDate(dtstart, 0), true, nullptr};
  TRepeatInfo info;
  info.SetStartDate(start.Time);
  ParseRRule(rule, info, start);
  TReadings r;
  r.Ours = OurDates(info, kCompared);
  // Without an end the model lists 130 years; libical goes on.
  size_t limit = info.RepeatEndType() == retNoEnd ? r.Ours.size() : kCompared + 1;
  r.Libical = LibicalDates(rule, dtstart, limit);
  r.Written = FormatRRule(info, start);
  r.LibicalOfWritten = LibicalDates(r.Written, dtstart, limit);
  return r;
}

class RecurrenceLibicalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto now = TimePointFromDateTime(EncodeDate(2024, 6, 15));
    win::SetSystemClockForTesting([now] { return now; });
  }
  void TearDown() override { win::SetSystemClockForTesting(nullptr); }
};

// Rules the model holds exactly: read, then written, they give libical's dates.
TEST_F(RecurrenceLibicalTest, RuleDatesMatchLibicalBothWays) {
  struct Case {
    const char* start;
    const char* rule;
  } cases[] = {
      {"20240110", "FREQ=DAILY;INTERVAL=3;COUNT=40"},
      {"20240101", "FREQ=DAILY"},
      {"20231230", "FREQ=DAILY;INTERVAL=17;UNTIL=20300101"},
      {"20240103", "FREQ=WEEKLY;INTERVAL=2;BYDAY=WE,FR,SU;COUNT=60"},
      {"20240101", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;UNTIL=20240630"},
      {"20240105", "FREQ=WEEKLY;INTERVAL=3;BYDAY=MO,FR;UNTIL=20260101T000000Z"},
      {"20240107", "FREQ=WEEKLY;INTERVAL=4"},
      {"20240115", "FREQ=MONTHLY;BYMONTHDAY=15;COUNT=30"},
      {"20240128", "FREQ=MONTHLY;INTERVAL=5;BYMONTHDAY=28"},
      {"20240126", "FREQ=MONTHLY;BYDAY=-1FR;COUNT=36"},
      {"20240331", "FREQ=MONTHLY;INTERVAL=2;BYDAY=-1SU;UNTIL=20291231"},
      {"20240109", "FREQ=MONTHLY;INTERVAL=3;BYDAY=2TU;COUNT=24"},
      {"20240315", "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=15;COUNT=20"},
      {"20241128", "FREQ=YEARLY;BYMONTH=11;BYDAY=4TH"},
      {"20240527", "FREQ=YEARLY;BYMONTH=5;BYDAY=-1MO;UNTIL=20400101"},
      // The last or n-th weekday picked by BYSETPOS, the last day, intervals of years, weeks from
      // another day than Monday.
      {"20240126", "FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1;COUNT=30"},
      {"20240109", "FREQ=MONTHLY;INTERVAL=2;BYSETPOS=2;BYDAY=TU"},
      {"20241027", "FREQ=YEARLY;BYMONTH=10;BYDAY=SU;BYSETPOS=-1;COUNT=20"},
      {"20240131", "FREQ=MONTHLY;BYMONTHDAY=-1;COUNT=40"},
      {"20240229", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1;COUNT=12"},
      {"20240130", "FREQ=MONTHLY;BYMONTHDAY=28,29,30;BYSETPOS=-1;COUNT=30"},
      {"20240315", "FREQ=YEARLY;INTERVAL=2;COUNT=10"},
      {"20241128", "FREQ=YEARLY;INTERVAL=3;BYMONTH=11;BYDAY=4TH"},
      {"20240107", "FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,MO;WKST=SU;COUNT=40"},
      {"20240107", "FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,MO;COUNT=40"},
      {"20240103", "FREQ=WEEKLY;INTERVAL=3;BYDAY=SA,SU,TU;WKST=SA;UNTIL=20260101"},
      // Starts that are no occurrence, with intervals: the next one lies an interval on.
      {"20240106", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO;COUNT=20"},
      {"20240107", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO;WKST=SU;COUNT=20"},
      {"20240120", "FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=15;COUNT=20"},
      {"20240120", "FREQ=MONTHLY;INTERVAL=3;BYDAY=2TU;COUNT=20"},
      {"20240320", "FREQ=YEARLY;INTERVAL=2;BYMONTH=3;BYMONTHDAY=15;COUNT=10"},
      // The n-th day among several weekdays.
      {"20240131", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"},
      {"20240601", "FREQ=MONTHLY;BYDAY=SA,SU;BYSETPOS=1;COUNT=40"},
      {"20240102", "FREQ=MONTHLY;INTERVAL=3;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=2;UNTIL=20301231"},
      {"20240105", "FREQ=MONTHLY;BYDAY=MO,WE,FR;BYSETPOS=4;COUNT=50"},
      {"20240329", "FREQ=YEARLY;BYMONTH=3;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=20"},
      {"20240101", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYSETPOS=-1;COUNT=30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.rule);
    TReadings r = ReadBothWays(c.rule, c.start);
    ASSERT_GT(r.Ours.size(), 1u);
    EXPECT_EQ(r.Ours, r.Libical);
    EXPECT_EQ(r.Ours, r.LibicalOfWritten) << r.Written;
  }
}

// Rules beyond the model, chosen to disagree: the model reads a part of the rule's dates (the
// series of a list's first item, or the occurrence at the start alone), never a date the rule
// does not have, and writes for it a rule that libical reads into exactly the model's dates. The
// server's line itself stays: the text the model writes after the series went through Outlook
// reads into the same recurrence as the server's rule, so no edit is seen.
TEST_F(RecurrenceLibicalTest, RulesBeyondTheModelDisagreeButKeepTheirLine) {
  struct Case {
    const char* start;
    const char* rule;
  } cases[] = {
      {"20240131", "FREQ=MONTHLY;BYMONTHDAY=31"},  // RFC 5545 skips the months without a 31st
      {"20240130", "FREQ=MONTHLY;BYMONTHDAY=30;COUNT=24"},
      {"20240229", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29"},  // leap years only
      {"20240329", "FREQ=MONTHLY;BYDAY=5FR"},               // months with five Fridays only
      {"20240101", "FREQ=MONTHLY;BYDAY=1MO,3MO"},
      {"20240101", "FREQ=MONTHLY;BYDAY=MO,TU"},
      {"20240130", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2"},
      {"20240101", "FREQ=MONTHLY;BYMONTHDAY=1,15;COUNT=30"},
      {"20240101", "FREQ=MONTHLY;BYMONTHDAY=1,15"},
      {"20240119", "FREQ=MONTHLY;BYDAY=-2FR"},
      {"20240101", "FREQ=DAILY;BYDAY=MO,WE;COUNT=50"},
      {"20240513", "FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO"},
      {"20240409", "FREQ=YEARLY;BYYEARDAY=100"},
      {"20240102", "FREQ=WEEKLY;BYMONTH=1,7;BYDAY=TU"},
      {"20240110T080000", "FREQ=HOURLY;INTERVAL=5;COUNT=10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.rule);
    TReadings r = ReadBothWays(c.rule, c.start);
    EXPECT_NE(r.Ours, r.Libical);
    EXPECT_EQ(r.Ours, r.LibicalOfWritten) << r.Written;
    const std::vector<TDateTime> all = LibicalDates(c.rule, c.start, 4 * r.Ours.size() + 10);
    for (TDateTime date : r.Ours)
      EXPECT_TRUE(std::find(all.begin(), all.end(), date) != all.end()) << FormatDateTime("yyyy-mm-dd", date);
    const TRuleStart start{ParseRuleDate(c.start, 0), true, nullptr};
    EXPECT_TRUE(SameRecurrence(c.rule, test::RuleThroughOutlook(c.rule, start), start));
  }
}

// Series as Outlook holds them, written as rules: where a plain RRULE part means something else
// (a day some months lack, the fifth weekday, weeks from Sunday) the rule says what the model
// means.
TEST_F(RecurrenceLibicalTest, OutlookSeriesWrittenAsRulesMatchLibical) {
  struct Case {
    const char* name;
    const char* start;
    std::function<void(TRepeatInfo&)> setup;
  } cases[] = {
      {"day 31 of every 2 months", "20240131", [](TRepeatInfo& r) { r.SetRepeatType(rtMonthly1), r.SetNumber(2); }},
      {"day 30 of every month", "20240130", [](TRepeatInfo& r) { r.SetRepeatType(rtMonthly1); }},
      {"day 29 of every month", "20240129", [](TRepeatInfo& r) { r.SetRepeatType(rtMonthly1); }},
      {"29 February every year", "20240229", [](TRepeatInfo& r) { r.SetRepeatType(rtYearly1); }},
      {"31 April, that is 30 April, every 2 years", "20240430",
       [](TRepeatInfo& r) { r.SetRepeatType(rtYearly1), r.SetDay(31), r.SetNumber(2); }},
      {"the last Friday, fifth in some months", "20240329", [](TRepeatInfo& r) { r.SetRepeatType(rtMonthly2); }},
      {"every 4 years on the first Tuesday of November", "20241105",
       [](TRepeatInfo& r) { r.SetRepeatType(rtYearly2), r.SetNumber(4); }},
      {"every other week on Sunday and Monday, weeks from Sunday", "20240107",
       [](TRepeatInfo& r) { r.SetRepeatType(rtWeekly), r.SetNumber(2), r.SetWeekMask(1 | 64), r.SetWeekStart(7); }},
      {"every 3 weeks on Friday to Monday, weeks from Saturday", "20240105",
       [](TRepeatInfo& r) {
         r.SetRepeatType(rtWeekly), r.SetNumber(3), r.SetWeekMask(1 | 16 | 32 | 64), r.SetWeekStart(6);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDateTime start = ParseRuleDate(c.start, 0);
    TRuleStart ruleStart{start, true, nullptr};
    TRepeatInfo info;
    info.SetStartDate(start);
    c.setup(info);
    info.SetOccurCount(25);  // within the 130 years the model lists
    std::string written = FormatRRule(info, ruleStart);
    EXPECT_EQ(OurDates(info, kCompared), LibicalDates(written, c.start, kCompared)) << written;
  }
}

// The end written for a start in a zone gives libical, in that zone, the same occurrences; and
// libical's reading of an end agrees with the one here.
TEST_F(RecurrenceLibicalTest, EndsInZonesMatchLibical) {
  struct Case {
    const char* zone;
    const char* dtstart;
    const char* rule;
  } cases[] = {
      {"America/New_York", "20240305T200000", "FREQ=DAILY;UNTIL=20240315T000000Z"},
      {"America/New_York", "20240305T200000", "FREQ=DAILY;UNTIL=20240314T235959Z"},
      {"America/Los_Angeles", "20241002T233000", "FREQ=WEEKLY;BYDAY=WE,SA;UNTIL=20241201T000000Z"},
      {"Asia/Tokyo", "20240101T080000", "FREQ=DAILY;INTERVAL=2;UNTIL=20240118T230000Z"},
      {"Asia/Tokyo", "20240101T080000", "FREQ=DAILY;INTERVAL=2;UNTIL=20240118T225959Z"},
      {"Australia/Sydney", "20240301T070000", "FREQ=WEEKLY;BYDAY=FR;UNTIL=20240510T000000Z"},
      {"Europe/Berlin", "20240226T190000", "FREQ=MONTHLY;BYDAY=-1MO;UNTIL=20241028T180000Z"},
      {"Europe/Berlin", "20240226T190000", "FREQ=MONTHLY;BYDAY=-1MO;UNTIL=20241028T175959Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.dtstart + " " + c.rule);
    TBundledRuleZone zone(*TBundledTimeZone::GetTimeZone(c.zone));
    std::string dtstart = c.dtstart;
    TDateTime wall = ParseRuleDate(dtstart, 0) + EncodeTime(std::stoi(dtstart.substr(9, 2)), std::stoi(dtstart.substr(11, 2)), 0, 0);
    TRuleStart start{wall, false, &zone};
    TRepeatInfo info;
    info.SetStartDate(wall);
    ParseRRule(c.rule, info, start);
    std::vector<TDateTime> ours = OurDates(info, kCompared);
    EXPECT_EQ(ours, LibicalDates(c.rule, c.dtstart, kCompared, c.zone));
    std::string written = FormatRRule(info, start);
    EXPECT_EQ(ours, LibicalDates(written, c.dtstart, kCompared, c.zone)) << written;
  }
}

}  // namespace
}  // namespace qb
