#include "caldav/recurrence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "platform/rtl/format.h"
#include "platform/win/clock.h"

namespace qb {
namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// "Today" for the horizon of lists without end, fixed for every test of this file.
class RepeatInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { SetToday(D(2024, 6, 15)); }
  void TearDown() override { win::SetSystemClockForTesting(nullptr); }
  static void SetToday(TDateTime day) {
    auto now = TimePointFromDateTime(day + 0.5);
    win::SetSystemClockForTesting([now] { return now; });
  }
};

std::vector<TDateTime> DatesOf(const TRepeatInfo& info) {
  std::vector<TDateTime> dates;
  for (int i = 0; i < info.DateCount(); ++i) dates.push_back(info.GetDate(i));
  return dates;
}

TEST_F(RepeatInfoTest, FirstStartDateFillsThePatternFieldsAndALaterOneKeepsThem) {
  TRepeatInfo info;
  info.SetStartDate(D(2024, 1, 31) + 0.75);  // a Wednesday, 18:00
  EXPECT_EQ(info.StartDate(), D(2024, 1, 31));
  EXPECT_EQ(info.Number(), 1);
  EXPECT_EQ(info.Day(), 31);
  EXPECT_EQ(info.WeekMask(), 4);
  EXPECT_EQ(info.WeekNumber(), 5);
  EXPECT_EQ(info.WeekDay(), 3);
  EXPECT_EQ(info.Month(), 1);
  EXPECT_EQ(info.RepeatEndType(), retOccurrence);
  EXPECT_EQ(info.WeekStart(), 1);  // Monday
  EXPECT_THROW(info.SetWeekStart(0), ERecurrenceError);
  EXPECT_THROW(info.SetWeekStart(8), ERecurrenceError);

  info.SetStartDate(D(2024, 3, 4));
  EXPECT_EQ(info.Day(), 31);
  EXPECT_EQ(info.WeekDay(), 3);
  EXPECT_EQ(info.Month(), 1);
}

TEST_F(RepeatInfoTest, GeneratesTheDatesOfEachPattern) {
  struct Case {
    const char* name;
    TDateTime start;
    std::function<void(TRepeatInfo&)> setup;
    std::vector<TDateTime> dates;
  } cases[] = {
      {"daily every third day", D(2024, 1, 10),
       [](TRepeatInfo& r) { r.SetNumber(3), r.SetOccurCount(3); },
       {D(2024, 1, 10), D(2024, 1, 13), D(2024, 1, 16)}},
      {"every other week on Monday and Friday from a Wednesday", D(2024, 1, 3),
       [](TRepeatInfo& r) {
         r.SetRepeatType(rtWeekly);
         r.SetNumber(2), r.SetWeekMask(1 | 16), r.SetOccurCount(4);
       },
       {D(2024, 1, 5), D(2024, 1, 15), D(2024, 1, 19), D(2024, 1, 29)}},
      {"weekly with no weekday keeps the start's weekday", D(2024, 1, 3),
       [](TRepeatInfo& r) { r.SetRepeatType(rtWeekly), r.SetOccurCount(2); },
       {D(2024, 1, 3), D(2024, 1, 10)}},
      {"monthly on the 31st clamps to short months", D(2024, 1, 31),
       [](TRepeatInfo& r) { r.SetRepeatType(rtMonthly1), r.SetOccurCount(4); },
       {D(2024, 1, 31), D(2024, 2, 29), D(2024, 3, 31), D(2024, 4, 30)}},
      {"monthly on the last Friday", D(2024, 1, 1),
       [](TRepeatInfo& r) {
         r.SetRepeatType(rtMonthly2);
         r.SetWeekNumber(5), r.SetWeekDay(5), r.SetOccurCount(4);
       },
       {D(2024, 1, 26), D(2024, 2, 23), D(2024, 3, 29), D(2024, 4, 26)}},
      {"every third month on the second Tuesday", D(2024, 1, 9),
       [](TRepeatInfo& r) {
         r.SetRepeatType(rtMonthly2);
         r.SetNumber(3), r.SetOccurCount(3);
       },
       {D(2024, 1, 9), D(2024, 4, 9), D(2024, 7, 9)}},
      {"yearly on 29 February", D(2024, 2, 29),
       [](TRepeatInfo& r) { r.SetRepeatType(rtYearly1), r.SetOccurCount(5); },
       {D(2024, 2, 29), D(2025, 2, 28), D(2026, 2, 28), D(2027, 2, 28), D(2028, 2, 29)}},
      {"yearly on the second Tuesday of March", D(2024, 3, 12),
       [](TRepeatInfo& r) { r.SetRepeatType(rtYearly2), r.SetOccurCount(3); },
       {D(2024, 3, 12), D(2025, 3, 11), D(2026, 3, 10)}},
      {"yearly in another month than the start's", D(2024, 1, 10),
       [](TRepeatInfo& r) { r.SetRepeatType(rtYearly1), r.SetMonth(3), r.SetOccurCount(2); },
       {D(2024, 3, 10), D(2025, 3, 10)}},
      {"every 2 years on 15 March", D(2024, 3, 15),
       [](TRepeatInfo& r) { r.SetRepeatType(rtYearly1), r.SetNumber(2), r.SetOccurCount(3); },
       {D(2024, 3, 15), D(2026, 3, 15), D(2028, 3, 15)}},
      {"every 3 years on the last Sunday of October", D(2024, 10, 27),
       [](TRepeatInfo& r) { r.SetRepeatType(rtYearly2), r.SetWeekNumber(5), r.SetNumber(3), r.SetOccurCount(3); },
       {D(2024, 10, 27), D(2027, 10, 31), D(2030, 10, 27)}},
      // An interval counts its periods from the start's: a start past its period's occurrence
      // waits for the period Number on.
      {"every 2 years from after this year's date", D(2024, 3, 20),
       [](TRepeatInfo& r) { r.SetRepeatType(rtYearly1), r.SetDay(15), r.SetNumber(2), r.SetOccurCount(2); },
       {D(2026, 3, 15), D(2028, 3, 15)}},
      {"every 3 months from after this month's date", D(2024, 1, 20),
       [](TRepeatInfo& r) { r.SetRepeatType(rtMonthly1), r.SetDay(15), r.SetNumber(3), r.SetOccurCount(2); },
       {D(2024, 4, 15), D(2024, 7, 15)}},
      {"every 3 months on the second Tuesday from after this month's", D(2024, 1, 20),
       [](TRepeatInfo& r) {
         r.SetRepeatType(rtMonthly2), r.SetWeekNumber(2), r.SetWeekDay(2), r.SetNumber(3), r.SetOccurCount(2);
       },
       {D(2024, 4, 9), D(2024, 7, 9)}},
      {"every other week on Monday from a Saturday", D(2024, 1, 6),
       [](TRepeatInfo& r) { r.SetRepeatType(rtWeekly), r.SetWeekMask(1), r.SetNumber(2), r.SetOccurCount(2); },
       {D(2024, 1, 15), D(2024, 1, 29)}},
      // Which weekdays share a week decides which pairs an interval keeps.
      {"every other week on Sunday and Monday, weeks from Monday", D(2024, 1, 7),
       [](TRepeatInfo& r) { r.SetRepeatType(rtWeekly), r.SetWeekMask(1 | 64), r.SetNumber(2), r.SetOccurCount(4); },
       {D(2024, 1, 7), D(2024, 1, 15), D(2024, 1, 21), D(2024, 1, 29)}},
      {"every other week on Sunday and Monday, weeks from Sunday", D(2024, 1, 7),
       [](TRepeatInfo& r) {
         r.SetRepeatType(rtWeekly), r.SetWeekMask(1 | 64), r.SetNumber(2), r.SetWeekStart(7), r.SetOccurCount(4);
       },
       {D(2024, 1, 7), D(2024, 1, 8), D(2024, 1, 21), D(2024, 1, 22)}},
      {"every other week on Monday from a Sunday, weeks from Sunday", D(2024, 1, 7),
       [](TRepeatInfo& r) {
         r.SetRepeatType(rtWeekly), r.SetWeekMask(1), r.SetNumber(2), r.SetWeekStart(7), r.SetOccurCount(2);
       },
       {D(2024, 1, 8), D(2024, 1, 22)}},
      {"end at the start date gives one occurrence", D(2024, 5, 1),
       [](TRepeatInfo& r) { r.SetEndDate(D(2024, 5, 1)); },
       {D(2024, 5, 1)}},
      {"an end before the start is moved to the start", D(2024, 5, 1),
       [](TRepeatInfo& r) { r.SetEndDate(D(2024, 4, 1)); },
       {D(2024, 5, 1)}},
      {"an interval of 0 lists the first date once", D(2024, 5, 1),
       [](TRepeatInfo& r) { r.SetNumber(0), r.SetOccurCount(5); },
       {D(2024, 5, 1)}},
      {"a negative count lists nothing", D(2024, 5, 1),
       [](TRepeatInfo& r) { r.SetOccurCount(-3); },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRepeatInfo info;
    info.SetStartDate(c.start);
    c.setup(info);
    EXPECT_EQ(DatesOf(info), c.dates);
  }
}

TEST_F(RepeatInfoTest, EndCompletesFromTheDates) {
  TRepeatInfo info;
  info.SetStartDate(D(2024, 1, 31));
  info.SetRepeatType(rtMonthly1);
  info.SetOccurCount(4);
  EXPECT_EQ(info.EndDate(), D(2024, 4, 30));

  info.SetEndDate(D(2024, 7, 15));  // counts the dates up to and including the end date
  EXPECT_EQ(info.RepeatEndType(), retDate);
  EXPECT_EQ(info.OccurCount(), 6);
  EXPECT_EQ(info.EndDate(), D(2024, 7, 15));

  info.SetOccurCount(0);  // no occurrence: the end date falls back to the start
  EXPECT_EQ(info.EndDate(), D(2024, 1, 31));
}

TEST_F(RepeatInfoTest, SettingACountOrAnEndDateSwitchesTheEndEvenWhenTheValueIsUnchanged) {
  TRepeatInfo info;
  info.SetStartDate(D(2024, 5, 1));
  info.SetEndDate(D(2024, 5, 10));
  ASSERT_EQ(info.OccurCount(), 10);
  info.SetOccurCount(10);
  EXPECT_EQ(info.RepeatEndType(), retOccurrence);

  // With count 1 the end date already equals the start date.
  info.SetOccurCount(1);
  info.SetEndDate(D(2024, 5, 1));
  EXPECT_EQ(info.RepeatEndType(), retDate);
  EXPECT_EQ(info.DateCount(), 1);
}

TEST_F(RepeatInfoTest, ListWithoutEndStopsAtTheLimitOrTheHorizon) {
  TRepeatInfo daily;
  daily.SetStartDate(D(2024, 6, 15));
  daily.SetRepeatEndType(retNoEnd);
  EXPECT_EQ(daily.OccurCount(), TRepeatInfo::MaxDates);
  EXPECT_EQ(daily.EndDate(), D(2024, 6, 15) + 9999);

  // 130 years from the first date or from today, whichever is earlier.
  struct Case {
    TDateTime today, start;
    int count;
    TDateTime last;
  } cases[] = {
      {D(2024, 6, 15), D(1950, 6, 1), 131, D(2080, 6, 1)},
      {D(2024, 6, 15), D(2100, 6, 1), 55, D(2154, 6, 1)},
      {D(2000, 1, 1), D(2100, 6, 1), 30, D(2129, 6, 1)},
  };
  for (const auto& c : cases) {
    SetToday(c.today);
    TRepeatInfo yearly;
    yearly.SetStartDate(c.start);
    yearly.SetRepeatType(rtYearly1);
    yearly.SetRepeatEndType(retNoEnd);
    EXPECT_EQ(yearly.OccurCount(), c.count);
    EXPECT_EQ(yearly.EndDate(), c.last);
  }
}

TEST_F(RepeatInfoTest, StartsNearTheEdgesOfTheCalendar) {
  TRepeatInfo late;  // beyond the horizon from today: nothing is listed
  late.SetStartDate(D(9999, 3, 1));
  late.SetRepeatType(rtYearly1);
  late.SetRepeatEndType(retNoEnd);
  EXPECT_EQ(late.DateCount(), 0);
  EXPECT_EQ(late.EndDate(), D(9999, 3, 1));

  TRepeatInfo early;  // dates before 1899-12-31 start the list on that day
  early.SetStartDate(D(1899, 12, 1));
  early.SetOccurCount(2);
  EXPECT_EQ(DatesOf(early), (std::vector<TDateTime>{1.0, 2.0}));

  for (TDateTime bad : {std::nan(""), std::numeric_limits<double>::infinity(), D(9999, 12, 31) + 1, -1e300}) {
    TRepeatInfo info;
    EXPECT_THROW(info.SetStartDate(bad), ERecurrenceError);
    EXPECT_THROW(info.SetEndDate(bad), ERecurrenceError);
  }
}

TEST_F(RepeatInfoTest, AssignCopiesEverythingAndGetDateIsZeroOutsideTheList) {
  TRepeatInfo source;
  source.SetStartDate(D(2024, 2, 6));
  source.SetRepeatType(rtMonthly2);
  source.SetNumber(2);
  source.SetOccurCount(3);
  source.Regenerate = 7;
  source.SetWeekStart(6);
  TRepeatInfo copy;
  copy.Assign(source);
  EXPECT_EQ(DatesOf(copy), DatesOf(source));
  EXPECT_EQ(copy.WeekNumber(), 1);
  EXPECT_EQ(copy.WeekDay(), 2);
  EXPECT_EQ(copy.Regenerate, 7);
  EXPECT_EQ(copy.WeekStart(), 6);
  EXPECT_EQ(copy.GetDate(-1), 0);
  EXPECT_EQ(copy.GetDate(3), 0);
  EXPECT_EQ(copy.GetDate(2), D(2024, 6, 4));
}

// Regeneration waits for the next read; any series of changes must end where regenerating after
// every change ends.
TEST_F(RepeatInfoTest, DeferredRegenerationEndsWhereRegeneratingOnEveryChangeEnds) {
  std::mt19937 random(20240615);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const std::function<void(TRepeatInfo&, int)> changes[] = {
      [](TRepeatInfo& r, int v) { r.SetStartDate(D(2024, 1, 1) + v % 400); },
      [](TRepeatInfo& r, int v) { r.SetRepeatType(static_cast<TRepeatType>(v % 6)); },
      [](TRepeatInfo& r, int v) { r.SetRepeatEndType(static_cast<TRepeatEndType>(v % 3)); },
      [](TRepeatInfo& r, int v) { r.SetOccurCount(v % 40 - 3); },
      [](TRepeatInfo& r, int v) { r.SetEndDate(D(2023, 11, 1) + v % 700); },
      [](TRepeatInfo& r, int v) { r.SetNumber(static_cast<uint8_t>(v % 4)); },
      [](TRepeatInfo& r, int v) { r.SetDay(static_cast<uint8_t>(v % 32)); },
      [](TRepeatInfo& r, int v) { r.SetWeekMask(static_cast<uint8_t>(v % 128)); },
      [](TRepeatInfo& r, int v) { r.SetWeekNumber(static_cast<uint8_t>(v % 6)); },
      [](TRepeatInfo& r, int v) { r.SetWeekDay(static_cast<uint8_t>(v % 7 + 1)); },
      [](TRepeatInfo& r, int v) { r.SetMonth(static_cast<uint8_t>(v % 12 + 1)); },
      [](TRepeatInfo& r, int v) { r.SetWeekStart(static_cast<uint8_t>(v % 7 + 1)); },
  };
  for (int run = 0; run < 300; ++run) {
    TRepeatInfo deferred, everyTime;
    std::string steps;
    for (int step = 0; step < 12; ++step) {
      int change = pick(0, 11), value = pick(0, 100000);
      steps += std::to_string(change) + ":" + std::to_string(value) + " ";
      changes[change](deferred, value);
      changes[change](everyTime, value);
      everyTime.DateCount();
    }
    SCOPED_TRACE(steps);
    ASSERT_EQ(deferred.RepeatEndType(), everyTime.RepeatEndType());
    ASSERT_EQ(deferred.OccurCount(), everyTime.OccurCount());
    ASSERT_EQ(deferred.EndDate(), everyTime.EndDate());
    ASSERT_EQ(DatesOf(deferred), DatesOf(everyTime));
  }
}

TEST(NthWeekdayOfMonth, FindsTheNthAndTheLastWeekday) {
  struct Case {
    int year, month, n, weekDay;
    TDateTime expected;
  } cases[] = {
      {2024, 1, 1, 1, D(2024, 1, 1)},   // the month starts on that weekday
      {2024, 1, 1, 7, D(2024, 1, 7)},
      {2024, 2, 1, 1, D(2024, 2, 5)},   // before the first day's weekday
      {2024, 3, 2, 2, D(2024, 3, 12)},
      {2024, 3, 5, 5, D(2024, 3, 29)},  // March has five Fridays
      {2024, 2, 5, 5, D(2024, 2, 23)},  // February only four: the last
  };
  for (const auto& c : cases) {
    TDateTime out = 0;
    ASSERT_TRUE(NthWeekdayOfMonth(c.year, c.month, c.n, c.weekDay, out));
    EXPECT_EQ(out, c.expected) << c.year << "-" << c.month << " n=" << c.n << " wd=" << c.weekDay;
  }
  TDateTime out;
  EXPECT_FALSE(NthWeekdayOfMonth(2024, 0, 1, 1, out));
  EXPECT_FALSE(NthWeekdayOfMonth(2024, 13, 1, 1, out));
}

TEST(NthDayOfMonth, FindsTheNthAndTheLastDayAmongWeekdays) {
  constexpr uint8_t kWeekdays = 0x1F, kWeekend = 0x60, kAllDays = 0x7F;
  struct Case {
    int year, month, n;
    uint8_t weekDays;
    TDateTime expected;
  } cases[] = {
      {2024, 3, 5, kWeekdays, D(2024, 3, 29)},  // the 31st is a Sunday: the Friday before
      {2024, 6, 5, kWeekdays, D(2024, 6, 28)},
      {2024, 1, 5, kWeekdays, D(2024, 1, 31)},
      {2024, 6, 1, kWeekdays, D(2024, 6, 3)},   // the 1st is a Saturday
      {2024, 1, 2, kWeekdays, D(2024, 1, 2)},
      {2024, 3, 2, kWeekdays, D(2024, 3, 4)},
      {2024, 7, 1, kWeekend, D(2024, 7, 6)},
      {2024, 9, 1, kWeekend, D(2024, 9, 1)},
      {2024, 8, 5, kWeekend, D(2024, 8, 31)},
      {2024, 2, 4, kWeekend, D(2024, 2, 11)},
      {2024, 2, 5, kAllDays, D(2024, 2, 29)},  // the last day
      {2023, 2, 5, kAllDays, D(2023, 2, 28)},
      {2024, 2, 5, 0x10, D(2024, 2, 23)},      // one weekday: as NthWeekdayOfMonth
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Format("%d-%d n=%d days=%d", {c.year, c.month, c.n, int{c.weekDays}}));
    TDateTime out = 0;
    ASSERT_TRUE(NthDayOfMonth(c.year, c.month, c.n, c.weekDays, out));
    EXPECT_EQ(out, c.expected);
  }
  TDateTime out;
  EXPECT_FALSE(NthDayOfMonth(2024, 13, 1, kWeekdays, out));
  EXPECT_FALSE(NthDayOfMonth(2024, 1, 0, kWeekdays, out));
  EXPECT_FALSE(NthDayOfMonth(2024, 1, 6, kWeekdays, out));
  EXPECT_FALSE(NthDayOfMonth(2024, 1, 1, 0x80, out));  // no weekday
}

}  // namespace
}  // namespace qb
