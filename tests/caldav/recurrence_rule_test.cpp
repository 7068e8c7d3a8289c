#include "caldav/recurrence_rule.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/win/clock.h"

namespace qb {
namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }
TDateTime DT(int y, int m, int d, int h, int n) { return EncodeDateTime(y, m, d, h, n, 0, 0); }

// A zone a whole number of hours away from UTC, all year round.
class TFixedZone : public TRuleZone {
 public:
  explicit TFixedZone(int hours) : hours_(hours) {}
  TDateTime ToUniversalTime(TDateTime wall) const override { return IncMilliSecond(wall, -hours_ * 3600000LL); }
  TDateTime ToLocalTime(TDateTime utc) const override { return IncMilliSecond(utc, hours_ * 3600000LL); }

 private:
  int hours_;
};

const TFixedZone kTokyo(9);    // east of UTC
const TFixedZone kNewYork(-5);  // west of UTC (winter)

TRuleStart DateStart(TDateTime day) { return {day, true, nullptr}; }
TRuleStart UTCStart(TDateTime time) { return {time, false, &UTCRuleZone()}; }

class RepeatRuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto now = TimePointFromDateTime(D(2024, 6, 15));
    win::SetSystemClockForTesting([now] { return now; });
  }
  void TearDown() override { win::SetSystemClockForTesting(nullptr); }

  // Everything a rule can set, in one line.
  static std::string Describe(const TRepeatInfo& r) {
    static const char* kTypes[] = {"daily", "weekly", "monthly1", "monthly2", "yearly1", "yearly2"};
    std::string end = r.RepeatEndType() == retNoEnd       ? "no end"
                      : r.RepeatEndType() == retOccurrence ? Format("count %d", {r.OccurCount()})
                                                           : "until " + FormatDateTime("yyyy-mm-dd", r.EndDate());
    std::string weekStart = r.WeekStart() == 1 ? "" : Format(", weeks from %d", {r.WeekStart()});
    return Format("%s every %d, mask %d, week %d, weekday %d, month %d, day %d, %s%s",
                  {kTypes[r.RepeatType()], r.Number(), r.WeekMask(), r.WeekNumber(), r.WeekDay(), r.Month(), r.Day(),
                   end, weekStart});
  }

  static TRepeatInfo Read(std::string_view text, const TRuleStart& start) {
    TRepeatInfo info;
    info.SetStartDate(start.Time);
    ParseRepeatRule(text, info, start);
    return info;
  }
};

TEST_F(RepeatRuleTest, ReadsRRuleAndVCalendarText) {
  // Start: Monday 2024-01-01 00:00 UTC (the first of the month, so week 1 and day 1).
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR;COUNT=10", "weekly every 2, mask 21, week 1, weekday 1, month 1, day 1, count 10"},
      {"FREQ=MONTHLY;BYDAY=-1FR", "monthly2 every 1, mask 1, week 5, weekday 5, month 1, day 1, no end"},
      {"FREQ=MONTHLY;INTERVAL=3;BYDAY=+2TU", "monthly2 every 3, mask 1, week 2, weekday 2, month 1, day 1, no end"},
      {"FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=15;UNTIL=20301231T000000Z",
       "yearly1 every 1, mask 1, week 1, weekday 1, month 3, day 15, until 2030-12-31"},
      {"FREQ=YEARLY;BYMONTH=11;BYDAY=4TH", "yearly2 every 1, mask 1, week 4, weekday 4, month 11, day 1, no end"},
      {"FREQ=DAILY", "daily every 1, mask 1, week 1, weekday 1, month 1, day 1, no end"},
      {"FREQ=DAILY;count=3;Interval=2", "daily every 2, mask 1, week 1, weekday 1, month 1, day 1, count 3"},
      {"FREQ=DAILY;COUNT=5;UNTIL=20240103", "daily every 1, mask 1, week 1, weekday 1, month 1, day 1, until 2024-01-03"},
      // A count below 1 reads as the occurrence at the start alone, never as "no end".
      {"FREQ=DAILY;INTERVAL=x;COUNT=-2", "daily every 1, mask 1, week 1, weekday 1, month 1, day 1, count 1"},
      {"FREQ=DAILY;COUNT=0", "daily every 1, mask 1, week 1, weekday 1, month 1, day 1, count 1"},
      // The parts the model holds beside the ones above.
      {"FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1", "monthly2 every 1, mask 1, week 5, weekday 5, month 1, day 1, no end"},
      {"FREQ=MONTHLY;INTERVAL=2;BYSETPOS=2;BYDAY=TU", "monthly2 every 2, mask 1, week 2, weekday 2, month 1, day 1, no end"},
      {"FREQ=YEARLY;BYMONTH=10;BYDAY=SU;BYSETPOS=-1", "yearly2 every 1, mask 1, week 5, weekday 7, month 10, day 1, no end"},
      {"FREQ=YEARLY;INTERVAL=2;COUNT=5", "yearly1 every 2, mask 1, week 1, weekday 1, month 1, day 1, count 5"},
      {"FREQ=MONTHLY;BYMONTHDAY=-1", "monthly1 every 1, mask 1, week 1, weekday 1, month 1, day 31, no end"},
      {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1", "yearly1 every 1, mask 1, week 1, weekday 1, month 2, day 29, no end"},
      {"FREQ=YEARLY;BYMONTHDAY=-1;BYMONTH=4", "yearly1 every 1, mask 1, week 1, weekday 1, month 4, day 30, no end"},
      {"FREQ=MONTHLY;BYMONTHDAY=28,29,30;BYSETPOS=-1", "monthly1 every 1, mask 1, week 1, weekday 1, month 1, day 30, no end"},
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,MO;WKST=SU", "weekly every 2, mask 65, week 1, weekday 1, month 1, day 1, no end, weeks from 7"},
      {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "monthly2 every 1, mask 1, week 5, weekday 1, month 1, day 1, no end"},
      {"FREQ=WEEKLY;BYDAY=SU,XX,SA", "weekly every 1, mask 96, week 1, weekday 1, month 1, day 1, no end"},
      // Beyond the model: the series of the first of several days, a part of the rule's dates...
      {"FREQ=MONTHLY;BYDAY=1MO,3MO", "monthly2 every 1, mask 1, week 1, weekday 1, month 1, day 1, no end"},
      {"FREQ=MONTHLY;BYMONTHDAY=20,5", "monthly1 every 1, mask 1, week 1, weekday 1, month 1, day 20, no end"},
      // ... or, where the nearest series would fall on days the rule does not, the occurrence at
      // the start alone.
      {"FREQ=MONTHLY;BYMONTHDAY=29,30;BYSETPOS=-1", "daily every 1, mask 1, week 1, weekday 1, month 1, day 1, count 1"},
      {"FREQ=MONTHLY;BYMONTHDAY=-1,15;BYSETPOS=1;WKST=SU",
       "daily every 1, mask 1, week 1, weekday 1, month 1, day 1, count 1, weeks from 7"},
      {"FREQ=MONTHLY;BYMONTHDAY=20,5;COUNT=4", "daily every 1, mask 1, week 1, weekday 1, month 1, day 1, count 1"},
      // A frequency without a pattern here: the occurrence at the start alone.
      {"FREQ=HOURLY;COUNT=3", "daily every 1, mask 1, week 1, weekday 1, month 1, day 1, count 1"},
      {"FREQ=daily;INTERVAL=3", "daily every 1, mask 1, week 1, weekday 1, month 1, day 1, count 1"},
      // Left as it was: the state of a new object with its start date.
      {"", "daily every 1, mask 1, week 1, weekday 1, month 1, day 1, count 0"},
      {"W2 MO TH #10", "weekly every 2, mask 9, week 1, weekday 1, month 1, day 1, count 10"},
      {"MD1 1- #0", "monthly1 every 1, mask 1, week 1, weekday 1, month 1, day 31, no end"},
      {"MD2 LD 20240601", "monthly1 every 2, mask 1, week 1, weekday 1, month 1, day 31, until 2024-06-01"},
      {"MD1 12 #4", "monthly1 every 1, mask 1, week 1, weekday 1, month 1, day 12, count 4"},
      {"MP1 1+ TU 20241231", "monthly2 every 1, mask 1, week 1, weekday 2, month 1, day 1, until 2024-12-31"},
      {"MP6 1- FR #0", "monthly2 every 6, mask 1, week 5, weekday 5, month 1, day 1, no end"},
      {"YM1 6 #3", "yearly1 every 1, mask 1, week 1, weekday 1, month 6, day 1, count 3"},
      {"YD1 74 #3", "yearly1 every 1, mask 1, week 1, weekday 1, month 3, day 14, count 3"},  // 2024 is a leap year
      {"  D3   #5 ", "daily every 3, mask 1, week 1, weekday 1, month 1, day 1, count 5"},
      {"D1 #-4", "daily every 1, mask 1, week 1, weekday 1, month 1, day 1, count 1"},
      {"D2 #00", "daily every 2, mask 1, week 1, weekday 1, month 1, day 1, no end"},
      {"X7 #5", "daily every 1, mask 1, week 1, weekday 1, month 1, day 1, count 1"},
      {"D #5", "daily every 1, mask 1, week 1, weekday 1, month 1, day 1, count 1"},
      {"  ", "daily every 1, mask 1, week 1, weekday 1, month 1, day 1, count 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Describe(Read(c.text, UTCStart(D(2024, 1, 1)))), c.expected);
  }
}

TEST_F(RepeatRuleTest, WritesRRuleAndVCalendarText) {
  struct Case {
    const char* rule;       // read first from a start on 2024-01-01
    bool allDay;
    const char* rrule;
    const char* vcal;
  } cases[] = {
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR;COUNT=10", false, "FREQ=WEEKLY;BYDAY=MO,WE,FR;COUNT=10;INTERVAL=2",
       "W2 MO WE FR #10"},
      {"FREQ=MONTHLY;BYDAY=-1FR", false, "FREQ=MONTHLY;INTERVAL=1;BYDAY=-1FR", "MP1 1- FR #0"},
      {"FREQ=MONTHLY;BYDAY=1TU;UNTIL=20241231", true, "FREQ=MONTHLY;UNTIL=20241231;INTERVAL=1;BYDAY=1TU",
       "MP1 1+ TU 20241231"},
      {"FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=15;UNTIL=20301231T000000Z", false,
       "FREQ=YEARLY;BYMONTH=3;UNTIL=20301231T000000Z;BYMONTHDAY=15", "YM1 3 20301231T000000Z"},
      {"FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=15;UNTIL=20301231", true, "FREQ=YEARLY;BYMONTH=3;UNTIL=20301231;BYMONTHDAY=15",
       "YM1 3 20301231"},
      {"FREQ=YEARLY;BYMONTH=3;BYDAY=2TU;COUNT=3", false, "FREQ=YEARLY;BYMONTH=3;COUNT=3;BYDAY=2TU",
       "YD1 72 #3"},  // 12 March 2024
      {"FREQ=DAILY", false, "FREQ=DAILY;INTERVAL=1", "D1 #0"},
      // The model's day of the month is the last day in a shorter month, where a plain BYMONTHDAY
      // skips it: the rule says so.
      {"FREQ=MONTHLY;INTERVAL=4;BYMONTHDAY=-1;COUNT=2", false, "FREQ=MONTHLY;COUNT=2;INTERVAL=4;BYMONTHDAY=-1",
       "MD4 31 #2"},
      {"FREQ=MONTHLY;BYMONTHDAY=28,29,30;BYSETPOS=-1;COUNT=3", false,
       "FREQ=MONTHLY;COUNT=3;INTERVAL=1;BYMONTHDAY=28,29,30;BYSETPOS=-1", "MD1 30 #3"},
      {"FREQ=MONTHLY;BYMONTHDAY=28,29;BYSETPOS=-1", false, "FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=28,29;BYSETPOS=-1",
       "MD1 29 #0"},
      {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1", false, "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1", "YM1 2 #0"},
      {"FREQ=YEARLY;BYMONTH=4;BYMONTHDAY=30", false, "FREQ=YEARLY;BYMONTH=4;BYMONTHDAY=30", "YM1 4 #0"},
      {"FREQ=YEARLY;INTERVAL=3;BYMONTH=3;BYMONTHDAY=15", false, "FREQ=YEARLY;BYMONTH=3;INTERVAL=3;BYMONTHDAY=15",
       "YM3 3 #0"},
      {"FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1", false, "FREQ=MONTHLY;INTERVAL=1;BYDAY=-1FR", "MP1 1- FR #0"},
      // The week start is written where it tells which days share a week.
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,MO;WKST=SU", false, "FREQ=WEEKLY;BYDAY=MO,SU;INTERVAL=2;WKST=SU",
       "W2 MO SU #0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    TRuleStart start = c.allDay ? DateStart(D(2024, 1, 1)) : UTCStart(D(2024, 1, 1));
    TRepeatInfo info = Read(c.rule, start);
    EXPECT_EQ(FormatRepeatRule(info, false, start), c.rrule);
    EXPECT_EQ(FormatRepeatRule(info, true, start), c.vcal);
    EXPECT_EQ(Describe(Read(c.rrule, start)), Describe(info));
    // The vCalendar text of a yearly rule holds the month ("YM") or the day of the year ("YD"),
    // not the day of the month.
    if (info.RepeatType() == rtYearly1 || info.RepeatType() == rtYearly2) continue;
    // Nor does it hold a week start.
    if (info.WeekStart() != 1) continue;
    EXPECT_EQ(Describe(Read(c.vcal, start)), Describe(info));
  }
}

TEST_F(RepeatRuleTest, WeeklyWithoutWeekdaysWritesNoByDay) {
  TRepeatInfo info;
  info.SetStartDate(D(2024, 1, 1));
  info.SetRepeatType(rtWeekly);
  info.SetWeekMask(0);
  info.SetOccurCount(2);
  EXPECT_EQ(FormatRRule(info, UTCStart(D(2024, 1, 1))), "FREQ=WEEKLY;COUNT=2;INTERVAL=1");
  EXPECT_EQ(FormatRepeatRule(info, true, UTCStart(D(2024, 1, 1))), "W1 #2");
  // Such a pattern, and a rule whose day list names no weekday, recur on the start's weekday, as
  // the text written for them reads back.
  auto expectMondays = [](const TRepeatInfo& rule) {
    ASSERT_EQ(rule.DateCount(), 2);
    EXPECT_EQ(rule.GetDate(0), D(2024, 1, 1));
    EXPECT_EQ(rule.GetDate(1), D(2024, 1, 8));
  };
  expectMondays(info);
  for (const char* text : {"FREQ=WEEKLY;BYDAY=XX;COUNT=2", "W1 W1 #2", "W1 #2"}) {
    SCOPED_TRACE(text);
    expectMondays(Read(text, UTCStart(D(2024, 1, 1))));
  }
}

// The rule's end is the last occurrence's start, in the value type and zone of the item's start.
TEST_F(RepeatRuleTest, EndFollowsTheStartsZoneAndValueType) {
  struct Case {
    const char* name;
    TRuleStart start;
    TDateTime lastDay;
    const char* until;
  } cases[] = {
      // 20:00 in New York is 01:00 UTC of the next day.
      {"evening west of UTC", {DT(2024, 1, 1, 20, 0), false, &kNewYork}, D(2024, 1, 10), "20240111T010000Z"},
      // 08:00 in Tokyo is 23:00 UTC of the day before.
      {"morning east of UTC", {DT(2024, 1, 1, 8, 0), false, &kTokyo}, D(2024, 1, 10), "20240109T230000Z"},
      {"UTC", UTCStart(DT(2024, 1, 1, 9, 30)), D(2024, 1, 10), "20240110T093000Z"},
      // Rounded up to the second, so that the last occurrence stays in.
      {"UTC, half a second in", UTCStart(IncMilliSecond(DT(2024, 1, 1, 9, 30), 500)), D(2024, 1, 10),
       "20240110T093001Z"},
      {"floating", {DT(2024, 1, 1, 9, 30), false, nullptr}, D(2024, 1, 10), "20240110T093000"},
      {"all day", DateStart(D(2024, 1, 1)), D(2024, 1, 10), "20240110"},
      {"all day in a zone", {D(2024, 1, 1), true, &kTokyo}, D(2024, 1, 10), "20240110"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRepeatInfo info = Read(std::string("FREQ=DAILY;UNTIL=") + c.until, c.start);
    EXPECT_EQ(info.EndDate(), c.lastDay);
    EXPECT_EQ(info.OccurCount(), 10);
    EXPECT_EQ(FormatRRule(info, c.start), std::string("FREQ=DAILY;UNTIL=") + c.until + ";INTERVAL=1");
  }
}

TEST_F(RepeatRuleTest, EndReadsTheLastOccurrenceAtOrBeforeIt) {
  struct Case {
    const char* name;
    TRuleStart start;
    const char* until;
    TDateTime lastDay;
  } cases[] = {
      {"one second before the occurrence in Tokyo", {DT(2024, 1, 1, 8, 0), false, &kTokyo}, "20240109T225959Z",
       D(2024, 1, 9)},
      {"the end of the UTC day before a New York evening", {DT(2024, 1, 1, 20, 0), false, &kNewYork},
       "20240110T235959Z", D(2024, 1, 9)},
      {"a UTC end of a floating start is read as it stands", {DT(2024, 1, 1, 9, 30), false, nullptr},
       "20240110T092959Z", D(2024, 1, 9)},
      {"a date end of a timed start keeps that day", {DT(2024, 1, 1, 20, 0), false, &kNewYork}, "20240110",
       D(2024, 1, 10)},
      {"a timed end of an all-day start keeps its day", DateStart(D(2024, 1, 1)), "20240110T000000Z", D(2024, 1, 10)},
      {"midnight start, end at midnight", UTCStart(D(2024, 1, 1)), "20240110T000000Z", D(2024, 1, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(std::string("FREQ=DAILY;UNTIL=") + c.until, c.start).EndDate(), c.lastDay);
  }
}

TEST_F(RepeatRuleTest, RefusesTextItCannotRead) {
  struct Case {
    const char* text;
    bool listError;  // else a conversion error
  } cases[] = {
      {"D1", false},  // the end is neither "#n" nor a date
      {"D1 \"\"", false},  // an empty or unterminated quoted end
      {"D1 \"", false},
      {"W1 MO \"\"", false},
      {"D1 #x", false},
      {"D1 #", false},
      {"FREQ=DAILY;COUNT=x", false},
      {"FREQ=WEEKLY;WKST=XX", false},
      {"FREQ=MONTHLY;BYDAY=FR;BYSETPOS=0", false},
      {"MD1", true},
      {"MP1 1+", true},
      {"MP1 1+ XX #2", false},
      {"MP1 9+ TU #2", false},
      {"MD1 40 #2", false},
      {"YM1 June #2", false},
      {"YM1 13 #2", false},
      {"YD1 367 #2", false},
      {"D300 #2", false},
      {"FREQ=DAILY;INTERVAL=300", false},
      {"FREQ=DAILY;INTERVAL=0", false},
      {"FREQ=DAILY;UNTIL=2024-12-31", false},
      {"FREQ=DAILY;UNTIL=20240231", false},
      {"FREQ=DAILY;UNTIL=20241231T25", false},
      {"FREQ=DAILY;UNTIL=20241231T250000Z", false},
      {"FREQ=DAILY;UNTIL=20241231T+1+0+0Z", false},
      {"FREQ=MONTHLY;BYDAY=2XX", false},
      {"FREQ=MONTHLY;BYDAY=0MO", false},
      {"FREQ=YEARLY;BYDAY=20MO", false},
      {"FREQ=YEARLY;BYMONTH=13", false},
      {"FREQ=MONTHLY;BYMONTHDAY=32", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TRepeatInfo info;
    info.SetStartDate(D(2024, 1, 1));
    if (c.listError)
      EXPECT_THROW(ParseRepeatRule(c.text, info, UTCStart(D(2024, 1, 1))), EListError);
    else
      EXPECT_THROW(ParseRepeatRule(c.text, info, UTCStart(D(2024, 1, 1))), EConvertError);
  }
}

// A series ends after at least one occurrence, whichever text or pattern it came from: no reader
// takes a count below 1 for "no end", and no writer writes one.
TEST_F(RepeatRuleTest, NoCountBelowOneIsReadOrWritten) {
  const TRuleStart start = DateStart(D(2024, 1, 1));
  for (const char* text : {"FREQ=DAILY;COUNT=0", "FREQ=WEEKLY;COUNT=-3", "FREQ=HOURLY;COUNT=3", "D1 #-4", "X1 #3"}) {
    SCOPED_TRACE(text);
    TRepeatInfo info = Read(text, start);
    ASSERT_EQ(info.RepeatEndType(), retOccurrence);
    ASSERT_EQ(info.DateCount(), 1);
    for (bool vcal : {false, true}) {
      std::string written = FormatRepeatRule(info, vcal, start);
      SCOPED_TRACE(written);
      EXPECT_EQ(written.find("COUNT=0"), std::string::npos);
      EXPECT_EQ(written.find("#0"), std::string::npos);
      TRepeatInfo back = Read(written, start);
      EXPECT_EQ(back.DateCount(), 1);
      EXPECT_EQ(back.GetDate(0), D(2024, 1, 1));
    }
  }
  TRepeatInfo none;  // a model that was never given an end
  none.SetStartDate(D(2024, 1, 1));
  EXPECT_THROW(FormatRRule(none, start), ERecurrenceError);
  EXPECT_THROW(FormatRepeatRule(none, true, start), ERecurrenceError);
}

// Rule texts built from parts at random, well-formed or not: reading either fails with the rule
// reader's own errors or gives a recurrence whose written rule reads back into the same dates.
TEST_F(RepeatRuleTest, AnyRuleReadsIntoWhatItsWrittenTextReadsBackAs) {
  const std::vector<std::vector<std::string>> rruleParts = {
      {"FREQ=DAILY", "FREQ=WEEKLY", "FREQ=MONTHLY", "FREQ=YEARLY", "FREQ=HOURLY", "FREQ="},
      {"", "INTERVAL=1", "INTERVAL=2", "INTERVAL=3", "INTERVAL=0", "INTERVAL=x"},
      {"", "COUNT=0", "COUNT=-1", "COUNT=1", "COUNT=6", "COUNT=x"},
      {"", "UNTIL=20250301", "UNTIL=20250301T120000Z", "UNTIL=2025"},
      {"", "BYDAY=MO", "BYDAY=MO,WE,SU", "BYDAY=1MO", "BYDAY=-1FR", "BYDAY=1MO,3MO", "BYDAY=5SU", "BYDAY=XX"},
      {"", "BYSETPOS=1", "BYSETPOS=-1", "BYSETPOS=3", "BYSETPOS=0"},
      {"", "BYMONTHDAY=1", "BYMONTHDAY=29", "BYMONTHDAY=31", "BYMONTHDAY=-1", "BYMONTHDAY=28,29,30", "BYMONTHDAY=1,15"},
      {"", "BYMONTH=2", "BYMONTH=4", "BYMONTH=10"},
      {"", "WKST=MO", "WKST=SU", "WKST=SA"},
  };
  const std::vector<std::vector<std::string>> vcalItems = {
      {"D1", "W2", "MD1", "MP2", "YM1", "YD1", "X7", "D", "\"D1"},
      {"", "MO", "TU", "1+", "1-", "LD", "15", "3", "74", "\"\""},
      {"", "SU", "2+"},
      {"#0", "#5", "#-4", "#", "\"\"", "\"", "20241231", "D1", "20240101T080000Z"},
  };
  std::mt19937 random(20240101);
  auto pick = [&](const std::vector<std::string>& choices) {
    return choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(random)];
  };
  for (int run = 0; run < 2000; ++run) {
    std::vector<std::string> parts;
    for (const auto& choices : run % 2 ? vcalItems : rruleParts) {
      std::string part = pick(choices);
      if (!part.empty()) parts.push_back(part);
    }
    const std::string text = JoinStrings(parts, run % 2 ? " " : ";");
    const TRuleStart start = DateStart(D(2024, 1, 1) + std::uniform_int_distribution<int>(0, 365)(random));
    SCOPED_TRACE(text + " from " + FormatDateTime("yyyy-mm-dd", start.Time));
    TRepeatInfo info;
    info.SetStartDate(start.Time);
    try {
      ParseRepeatRule(text, info, start);
    } catch (const EConvertError&) {
      continue;
    } catch (const EListError&) {
      continue;
    }
    std::string written;
    ASSERT_NO_THROW(written = FormatRRule(info, start));
    SCOPED_TRACE(written);
    TRepeatInfo back = Read(written, start);
    ASSERT_EQ(back.DateCount(), info.DateCount());
    for (int i = 0; i < info.DateCount(); i += 97) ASSERT_EQ(back.GetDate(i), info.GetDate(i)) << i;
    EXPECT_EQ(back.EndDate(), info.EndDate());
  }
}

TEST_F(RepeatRuleTest, SameRecurrenceComparesTheModelsReadings) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1", "FREQ=MONTHLY;INTERVAL=1;BYDAY=-1FR", true},
      {"FREQ=YEARLY;INTERVAL=2", "FREQ=YEARLY;BYMONTH=1;INTERVAL=2;BYMONTHDAY=1", true},
      {"FREQ=YEARLY;INTERVAL=2", "FREQ=YEARLY;BYMONTH=1;BYMONTHDAY=1", false},
      {"FREQ=WEEKLY", "FREQ=WEEKLY;BYDAY=MO;INTERVAL=1", true},  // the start is a Monday
      {"FREQ=WEEKLY", "FREQ=WEEKLY;BYDAY=TU;INTERVAL=1", false},
      {"FREQ=DAILY;UNTIL=20240110T235959Z", "FREQ=DAILY;UNTIL=20240110T093000Z;INTERVAL=1", true},
      {"FREQ=DAILY;UNTIL=20240110T235959Z", "FREQ=DAILY;UNTIL=20240111T093000Z;INTERVAL=1", false},
      // A rule beyond the model is the same as the model's nearest series, and no other.
      {"FREQ=MONTHLY;BYDAY=1MO,3MO", "FREQ=MONTHLY;INTERVAL=1;BYDAY=1MO", true},
      {"FREQ=MONTHLY;BYDAY=1MO,3MO", "FREQ=MONTHLY;INTERVAL=1;BYDAY=3MO", false},
      {"FREQ=HOURLY;COUNT=3", "FREQ=DAILY;COUNT=1;INTERVAL=1", true},
      {"FREQ=DAILY;INTERVAL=0", "FREQ=DAILY;INTERVAL=0", false},  // not readable
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(SameRecurrence(c.a, c.b, UTCStart(DT(2024, 1, 1, 9, 30))), c.same);
  }
}

// The n-th day among several weekdays, as calendar apps write it with BYSETPOS: read into exactly
// the rule's dates, and written back as the same rule.
TEST_F(RepeatRuleTest, WeekdaySetRulesReadIntoTheirDatesAndAreWrittenBack) {
  struct Case {
    const char* rule;
    TDateTime start;
    std::vector<TDateTime> dates;
    const char* written;
  } cases[] = {
      {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=6", D(2024, 1, 31),  // the last weekday
       {D(2024, 1, 31), D(2024, 2, 29), D(2024, 3, 29), D(2024, 4, 30), D(2024, 5, 31), D(2024, 6, 28)},
       "FREQ=MONTHLY;COUNT=6;INTERVAL=1;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"},
      {"FREQ=MONTHLY;BYDAY=SA,SU;BYSETPOS=1;COUNT=4", D(2024, 6, 1),  // the first weekend day
       {D(2024, 6, 1), D(2024, 7, 6), D(2024, 8, 3), D(2024, 9, 1)},
       "FREQ=MONTHLY;COUNT=4;INTERVAL=1;BYDAY=SA,SU;BYSETPOS=1"},
      {"FREQ=MONTHLY;INTERVAL=2;BYSETPOS=2;BYDAY=MO,TU,WE,TH,FR;COUNT=4", D(2024, 1, 2),  // the second weekday
       {D(2024, 1, 2), D(2024, 3, 4), D(2024, 5, 2), D(2024, 7, 2)},
       "FREQ=MONTHLY;COUNT=4;INTERVAL=2;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=2"},
      {"FREQ=YEARLY;BYMONTH=3;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=3", D(2024, 3, 29),
       {D(2024, 3, 29), D(2025, 3, 31), D(2026, 3, 31)},
       "FREQ=YEARLY;BYMONTH=3;COUNT=3;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"},
      {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYSETPOS=-1;COUNT=3", D(2024, 2, 29),  // the last day
       {D(2024, 2, 29), D(2024, 3, 31), D(2024, 4, 30)},
       "FREQ=MONTHLY;COUNT=3;INTERVAL=1;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYSETPOS=-1"},
      {"FREQ=MONTHLY;BYDAY=FR;BYSETPOS=1;UNTIL=20240430", D(2024, 1, 5),  // one weekday stays one
       {D(2024, 1, 5), D(2024, 2, 2), D(2024, 3, 1), D(2024, 4, 5)},
       "FREQ=MONTHLY;UNTIL=20240430;INTERVAL=1;BYDAY=1FR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const TRepeatInfo info = Read(c.rule, DateStart(c.start));
    std::vector<TDateTime> dates;
    for (int i = 0; i < info.DateCount(); ++i) dates.push_back(info.GetDate(i));
    EXPECT_EQ(dates, c.dates);
    EXPECT_EQ(FormatRRule(info, DateStart(c.start)), c.written);
  }
}

// A rule whose nearest pattern would fall on days the rule does not is read as the occurrence at
// its start alone; one that lists more than the pattern holds, as the series of its first item,
// a part of the rule's dates, unless a count would carry that series past the rule's end.
TEST_F(RepeatRuleTest, RulesThePatternCannotHoldShowNoDatesTheyDoNotHave) {
  struct Case {
    const char* rule;
    TDateTime start;
    std::vector<TDateTime> dates;  // the first ones
  } cases[] = {
      {"FREQ=MONTHLY;BYDAY=MO,TU", D(2024, 1, 1), {D(2024, 1, 1)}},  // every Monday and Tuesday
      {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2", D(2024, 1, 30), {D(2024, 1, 30)}},
      {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1,-1", D(2024, 1, 1), {D(2024, 1, 1)}},
      {"FREQ=MONTHLY;BYDAY=FR;BYSETPOS=5", D(2024, 3, 29), {D(2024, 3, 29)}},
      {"FREQ=MONTHLY;BYDAY=5FR", D(2024, 3, 29), {D(2024, 3, 29)}},
      {"FREQ=MONTHLY;BYDAY=-2FR", D(2024, 1, 19), {D(2024, 1, 19)}},
      {"FREQ=MONTHLY;BYMONTHDAY=31", D(2024, 1, 31), {D(2024, 1, 31)}},
      {"FREQ=MONTHLY", D(2024, 1, 30), {D(2024, 1, 30)}},
      {"FREQ=YEARLY", D(2024, 2, 29), {D(2024, 2, 29)}},
      {"FREQ=YEARLY;BYMONTHDAY=15", D(2024, 1, 15), {D(2024, 1, 15)}},
      {"FREQ=DAILY;BYDAY=MO,WE;COUNT=50", D(2024, 1, 1), {D(2024, 1, 1)}},
      {"FREQ=WEEKLY;BYMONTH=1,7;BYDAY=TU", D(2024, 1, 2), {D(2024, 1, 2)}},
      {"FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO", D(2024, 5, 13), {D(2024, 5, 13)}},
      {"FREQ=MONTHLY;BYDAY=1MO,3MO;COUNT=10", D(2024, 1, 1), {D(2024, 1, 1)}},
      {"FREQ=MONTHLY;BYDAY=1MO,3MO", D(2024, 1, 1), {D(2024, 1, 1), D(2024, 2, 5), D(2024, 3, 4)}},
      {"FREQ=MONTHLY;BYMONTHDAY=1,15;UNTIL=20240331", D(2024, 1, 1), {D(2024, 1, 1), D(2024, 2, 1), D(2024, 3, 1)}},
      {"FREQ=YEARLY;BYMONTH=1,7;BYMONTHDAY=4", D(2024, 1, 4), {D(2024, 1, 4), D(2025, 1, 4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const TRepeatInfo info = Read(c.rule, DateStart(c.start));
    std::vector<TDateTime> dates;
    for (int i = 0; i < info.DateCount() && dates.size() < c.dates.size() + (c.dates.size() == 1 ? 1 : 0); ++i)
      dates.push_back(info.GetDate(i));
    EXPECT_EQ(dates, c.dates);
  }
}

TEST_F(RepeatRuleTest, WritingAWeekdayOutsideTheWeekIsAnError) {
  TRepeatInfo info;
  info.SetStartDate(D(2024, 1, 1));
  info.SetRepeatType(rtMonthly2);
  info.SetWeekDay(0);
  EXPECT_THROW(FormatRRule(info, UTCStart(D(2024, 1, 1))), ERecurrenceError);
  EXPECT_THROW(FormatRepeatRule(info, true, UTCStart(D(2024, 1, 1))), ERecurrenceError);
}

TEST(RuleHelpers, WeekdayCodesListItemsAndRuleDates) {
  struct {
    const char* code;
    int index;
  } codes[] = {{"MO", 1}, {"WE", 3}, {"SU", 7}, {"mo", -1}, {"MON", -1}, {"M", -1}, {"", -1}};
  for (const auto& c : codes) EXPECT_EQ(RRuleWeekdayIndex(c.code), c.index) << c.code;

  EXPECT_EQ(FirstListItem("3,4,5"), "3");
  EXPECT_EQ(FirstListItem("12"), "12");
  EXPECT_EQ(FirstListItem(",1"), "");

  EXPECT_EQ(ParseRuleDate("", 42), 42);
  EXPECT_EQ(ParseRuleDate("20240229", 0), D(2024, 2, 29));
  EXPECT_EQ(ParseRuleDate("20240229T235959Z", 0), D(2024, 2, 29));
  for (const char* bad : {"2024022", "20230229", "2024+229", "abcdefgh"})
    EXPECT_THROW(ParseRuleDate(bad, 0), EConvertError) << bad;
}

}  // namespace
}  // namespace qb
