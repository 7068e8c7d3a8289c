/*
 * Tests the conversion between the TRepeatInfo recurrence model and Outlook's binary recurrence
 * pattern, in both directions. Writing goes SaveToRecurrenceData then WriteRecurrenceBlob, and
 * reading goes ReadRecurrenceBlob then LoadFromRecurrenceData; the fixture's Write and ReadBack
 * helpers wrap these two paths. The tests check written bytes at fixed little-endian offsets,
 * compare them with hex fixtures, round-trip models, and expect ERecurrenceError for records that
 * are cut short, malformed, or that the model or the pattern cannot hold. The fixture pins the
 * system clock in SetUp and releases it in TearDown, so each case sees the same date.
 */
#include "caldav/recurrence_pattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/clock.h"

namespace qb {
namespace {

using Bytes = std::vector<uint8_t>;

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }
TDateTime DT(int y, int m, int d, int h, int n) { return EncodeDateTime(y, m, d, h, n, 0, 0); }
// A TDateTime counts days, so a duration of n minutes is n/1440 of a day; Minutes(30) is 0.0208…,
// the half hour that the examples write as end offset minus start offset (630 - 600).
TDateTime Minutes(int n) { return n / 1440.0; }

// Patterns written by Outlook, as published with the pattern format (hex text).
Bytes Fixture(const std::string& name) {
  // The file holds one whitespace-free token of hex digits, which is why a single extraction reads
  // all of it.
  std::ifstream in(std::string(QB_TEST_DATA) + "/recurrence/" + name);
  std::string hex;
  in >> hex;
  Bytes bytes;
  // Pairs of hex digits become one byte each; the loop condition drops an odd trailing digit
  // rather than reading past the string.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

// Templated so the same reader works on a Bytes fixture and on a TRecurrenceBlob; at() makes an
// offset past the end throw, so a short blob fails the test instead of reading outside it.
template <typename Blob>
uint32_t U32At(const Blob& b, size_t offset) {
  // Little-endian: the byte at offset is the lowest. The top byte is widened to uint32_t before
  // the shift, because a promoted int shifted by 24 would overflow for any byte of 0x80 or more.
  return b.at(offset) | b.at(offset + 1) << 8 | b.at(offset + 2) << 16 | uint32_t{b.at(offset + 3)} << 24;
}
template <typename Blob>
uint16_t U16At(const Blob& b, size_t offset) {
  return static_cast<uint16_t>(b.at(offset) | b.at(offset + 1) << 8);
}

class RecurrencePatternTest : public ::testing::Test {
 protected:
  // Pins the clock to 2024-06-15 so no result depends on the day the tests run; TearDown passes
  // nullptr to restore the real clock.
  void SetUp() override {
    auto now = TimePointFromDateTime(D(2024, 6, 15));
    win::SetSystemClockForTesting([now] { return now; });
  }
  void TearDown() override { win::SetSystemClockForTesting(nullptr); }

  // The pattern of an item starting at `start` and lasting `duration`, as the synchronisation
  // writes it: the end is the series' last day with the time of day of the item's end.
  static TRecurrenceBlob Write(const std::function<void(TRepeatInfo&)>& setup, TDateTime start, TDateTime duration) {
    TRepeatInfo info;
    info.SetStartDate(start);
    setup(info);
    // The series' last day plus the time of day at which an occurrence ends; for the first worked
    // example, 2024-03-06 plus 10:00 + 30 minutes gives 2024-03-06 10:30.
    TDateTime end = info.EndDate() + TimeOf(start + duration);
    return WriteRecurrenceBlob(SaveToRecurrenceData(info, start, end, duration));
  }

  // The start is set before loading, as Write sets it before setup, so GetDate and DateCount list
  // the dates from the same first day on both sides.
  static TRepeatInfo ReadBack(std::span<const uint8_t> blob, TDateTime start) {
    TRepeatInfo info;
    info.SetStartDate(start);
    LoadFromRecurrenceData(ReadRecurrenceBlob(blob), info);
    return info;
  }
};

// The pattern's examples, whose weeks start on Sunday; FirstDateTime follows the published rule,
// so it depends on the start where the interval is more than one day, week, month or year.
TEST_F(RecurrencePatternTest, WritesTheWorkedExamples) {
  struct Case {
    const char* name;
    std::function<void(TRepeatInfo&)> setup;
    TDateTime start, duration;
    uint16_t frequency, patternType;
    uint32_t firstDateTime, period;
    std::vector<uint32_t> specific;
    uint32_t endType, count, firstDOW;
    TDateTime lastDay;
    uint32_t startOffset, endOffset;
  } cases[] = {
      {"every 2 weeks on Monday and Wednesday, 10 times",
       [](TRepeatInfo& r) {
         r.SetRepeatType(rtWeekly), r.SetNumber(2), r.SetWeekMask(1 | 4), r.SetWeekStart(7), r.SetOccurCount(10);
       },
       DT(2024, 1, 8, 10, 0), Minutes(30), 0x200B, 1, 18720, 2, {0x0A}, 0x2022, 10, 0, D(2024, 3, 6), 600, 630},
      {"the same a week later: the other week of the pair",
       [](TRepeatInfo& r) {
         r.SetRepeatType(rtWeekly), r.SetNumber(2), r.SetWeekMask(1 | 4), r.SetWeekStart(7), r.SetOccurCount(10);
       },
       DT(2024, 1, 15, 10, 0), Minutes(30), 0x200B, 1, 8640, 2, {0x0A}, 0x2022, 10, 0, D(2024, 3, 13), 600, 630},
      {"the same with weeks from Monday, as a rule without week start has them",
       [](TRepeatInfo& r) { r.SetRepeatType(rtWeekly), r.SetNumber(2), r.SetWeekMask(1 | 4), r.SetOccurCount(10); },
       DT(2024, 1, 15, 10, 0), Minutes(30), 0x200B, 1, 10080, 2, {0x0A}, 0x2022, 10, 1, D(2024, 3, 13), 600, 630},
      {"yearly on 15 March, no end", [](TRepeatInfo& r) { r.SetRepeatType(rtYearly1), r.SetRepeatEndType(retNoEnd); },
       DT(2024, 3, 15, 9, 0), Minutes(60), 0x200D, 2, 84960, 12, {15}, 0x2023, 0, 1, D(2154, 3, 15), 540, 600},
      {"every 2 years on 15 March, 3 times: 2024 is an even year after 1601",
       [](TRepeatInfo& r) { r.SetRepeatType(rtYearly1), r.SetNumber(2), r.SetOccurCount(3); },
       DT(2024, 3, 15, 9, 0), Minutes(60), 0x200D, 2, 610560, 24, {15}, 0x2022, 3, 1, D(2028, 3, 15), 540, 600},
      {"monthly on the last Friday until a date",
       [](TRepeatInfo& r) { r.SetRepeatType(rtMonthly2), r.SetWeekNumber(5), r.SetEndDate(D(2024, 6, 30)); },
       DT(2024, 1, 26, 14, 0), Minutes(90), 0x200C, 3, 0, 1, {0x20, 5}, 0x2021, 0, 1, D(2024, 6, 30), 840, 930},
      {"monthly on the last weekday, 6 times: Monday to Friday in the day mask",
       [](TRepeatInfo& r) { r.SetRepeatType(rtMonthly2), r.SetNthWeekDays(0x1F), r.SetWeekNumber(5), r.SetOccurCount(6); },
       DT(2024, 1, 31, 14, 0), Minutes(90), 0x200C, 3, 0, 1, {0x3E, 5}, 0x2022, 6, 1, D(2024, 6, 28), 840, 930},
      {"yearly on the first weekend day of June, 3 times",
       [](TRepeatInfo& r) { r.SetRepeatType(rtYearly2), r.SetNthWeekDays(0x60), r.SetWeekNumber(1), r.SetOccurCount(3); },
       DT(2024, 6, 1, 9, 0), Minutes(60), 0x200D, 3, 217440, 12, {0x41, 1}, 0x2022, 3, 1, D(2026, 6, 6), 540, 600},
      {"every 2 months on the 23rd, from February",
       [](TRepeatInfo& r) { r.SetRepeatType(rtMonthly1), r.SetNumber(2), r.SetOccurCount(3); },
       DT(2024, 2, 23, 8, 0), Minutes(15), 0x200C, 2, 44640, 2, {23}, 0x2022, 3, 1, D(2024, 6, 23), 480, 495},
      {"every 3 days from 2024-01-10 09:30 for an hour",
       [](TRepeatInfo& r) { r.SetNumber(3), r.SetOccurCount(4); },
       DT(2024, 1, 10, 9, 30), Minutes(60), 0x200A, 0, 0, 4320, {}, 0x2022, 4, 1, D(2024, 1, 19), 570, 630},
      {"daily, an occurrence over two days", [](TRepeatInfo& r) { r.SetOccurCount(2); },
       DT(2024, 1, 10, 22, 0), 1 + Minutes(120), 0x200A, 0, 0, 1440, {}, 0x2022, 2, 1, D(2024, 1, 11), 1320, 2880},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRecurrenceBlob blob = Write(c.setup, c.start, c.duration);
    // The fixed header takes 22 bytes and each specific value 4 more, so every later field moves
    // with the count of specific values: a weekly case with one mask starts its end type at 26, a
    // daily case with none at 22.
    const size_t e = 22 + 4 * c.specific.size();
    EXPECT_EQ(U16At(blob, 0), 0x3004);
    EXPECT_EQ(U16At(blob, 2), 0x3004);
    EXPECT_EQ(U16At(blob, 4), c.frequency);
    EXPECT_EQ(U16At(blob, 6), c.patternType);
    EXPECT_EQ(U16At(blob, 8), 0);
    // FirstDateTime counts minutes from 1601-01-01 to the first period boundary; in the first case
    // the Sunday week of 1601-01-14 gives 13 days, 13 × 1440 = 18720, while the case a week later
    // gets the other week of the pair, 1601-01-07, that is 8640.
    EXPECT_EQ(U32At(blob, 10), c.firstDateTime);
    // The period's unit follows the frequency: minutes for daily (every 3 days is 4320), weeks for
    // weekly, months for monthly and yearly (yearly is 12, every 2 years 24).
    EXPECT_EQ(U32At(blob, 14), c.period);
    EXPECT_EQ(U32At(blob, 18), 0u);
    // The model's week mask has Monday in its lowest bit while the pattern has Sunday there, so
    // Monday and Wednesday (1 | 4) are written as 0x0A; Monday to Friday (0x1F) become 0x3E and
    // Saturday plus Sunday (0x60) become 0x41.
    for (size_t i = 0; i < c.specific.size(); ++i) EXPECT_EQ(U32At(blob, 22 + 4 * i), c.specific[i]);
    EXPECT_EQ(U32At(blob, e), c.endType);
    EXPECT_EQ(U32At(blob, e + 4), c.count);
    EXPECT_EQ(U32At(blob, e + 8), c.firstDOW);
    // Both words after the first day of the week are written as zero; Pattern puts a count of
    // deleted occurrences in the first of them.
    for (size_t offset : {e + 12, e + 16}) EXPECT_EQ(U32At(blob, offset), 0u);
    // The first day is the start's date alone, with its time of day dropped, in minutes since
    // 1601.
    EXPECT_EQ(U32At(blob, e + 20), DateTimeToMinutes(DateOf(c.start)));
    // Even a series without end writes a last day: 15 March 2154, 130 years after the 2024 start.
    EXPECT_EQ(U32At(blob, e + 24), DateTimeToMinutes(c.lastDay));
    EXPECT_EQ(U32At(blob, e + 28), 0x3005u);
    EXPECT_EQ(U32At(blob, e + 32), 0x3005u);
    // The time offsets are minutes from midnight of the start day: 10:00 is 600. The end offset is
    // the start offset plus the duration and may pass 1440, as in the two-day case: 1320 + 1440 +
    // 120 = 2880.
    EXPECT_EQ(U32At(blob, e + 36), c.startOffset);
    EXPECT_EQ(U32At(blob, e + 40), c.endOffset);
    // Anything written after the end offset must be zero bytes.
    for (size_t i = e + 44; i < blob.size(); ++i) EXPECT_EQ(blob[i], 0) << "byte " << i;
  }
}

TEST_F(RecurrencePatternTest, FirstDateTimeCountsPeriodsFrom1601) {
  struct Case {
    TRepeatType type;
    int number;
    TDateTime start;
    uint32_t expected;
    uint8_t weekStart = 7;  // Sunday
  } cases[] = {
      {rtDaily, 1, D(2024, 1, 10), 0},
      {rtDaily, 3, D(2011, 4, 7), 1440},  // the published daily example
      {rtDaily, 7, D(1601, 1, 3), 2880},
      {rtWeekly, 1, D(2024, 1, 10), 8640},  // the first Sunday, 1601-01-07
      {rtWeekly, 2, D(2024, 1, 7), 18720},  // a Sunday begins its own week
      {rtWeekly, 2, D(2024, 1, 14), 8640},
      {rtWeekly, 2, D(2024, 1, 20), 8640},  // Saturday: still the week from the 14th
      {rtWeekly, 1, D(2024, 1, 10), 0, 1},  // weeks from Monday: 1601-01-01 was one
      {rtWeekly, 2, D(2024, 1, 7), 10080, 1},  // Sunday ends the week from Monday the 1st
      {rtWeekly, 2, D(2024, 1, 8), 0, 1},
      {rtWeekly, 3, D(2024, 1, 13), 17280, 6},  // weeks from Saturday
      {rtMonthly1, 1, D(2024, 5, 3), 0},
      {rtMonthly2, 2, D(2024, 3, 1), 0},
      {rtMonthly2, 3, D(2024, 2, 10), 44640},
      {rtMonthly1, 3, D(2024, 3, 10), 84960},
      {rtYearly1, 1, D(2024, 12, 25), 480960},
      {rtYearly2, 1, D(2025, 1, 20), 0},
      {rtYearly1, 2, D(2026, 12, 25), 1006560},  // every 2 years: December 1602
      {rtYearly2, 4, D(2024, 5, 13), 1751040},  // every 4 years: May 1604
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatDateTime("yyyy-mm-dd", c.start) + " every " + std::to_string(c.number));
    TRecurrenceBlob blob = Write(
        [&](TRepeatInfo& r) {
          r.SetRepeatType(c.type), r.SetNumber(c.number), r.SetWeekStart(c.weekStart), r.SetOccurCount(2);
        },
        c.start, 0);
    // Worked numbers for the yearly and monthly cases: 25 December counts January to November
    // 1601, 334 days, 334 × 1440 = 480960; every 4 years from May 2024 lands in May 1604, 365 × 3
    // + 121 = 1216 days, 1751040 minutes.
    EXPECT_EQ(U32At(blob, 10), c.expected);
  }
}

TEST_F(RecurrencePatternTest, MatchesOutlooksWeeklyPatternByteForByte) {
  // Every Monday, Thursday and Friday from Monday 2007-03-26, 10:00 to 10:30, 12 times.
  Bytes outlook = Fixture("weekly_without_exceptions.hex");
  TRecurrenceBlob blob = Write(
      [](TRepeatInfo& r) { r.SetRepeatType(rtWeekly), r.SetWeekMask(1 | 8 | 16), r.SetWeekStart(7), r.SetOccurCount(12); },
      DT(2007, 3, 26, 10, 0), Minutes(30));
  // The fixture must be exactly 80 bytes; the loop then indexes blob with the same bounds, so the
  // written blob must be at least as long.
  ASSERT_EQ(outlook.size(), 80u);
  for (size_t i = 0; i < outlook.size(); ++i) {
    if (i >= 54 && i < 62) continue;  // the second version pair: 0x3005 here, 0x3006/0x3009 there
    EXPECT_EQ(blob[i], outlook[i]) << "byte " << i;
  }
}

TEST_F(RecurrencePatternTest, ReadsOutlooksPatterns) {
  struct Case {
    const char* file;
    TDateTime start;
    uint8_t kind;
    uint32_t period, patternValue;
    uint8_t endKind;
    uint32_t count;
    TDateTime firstDay, lastDay;
    int occurrences;
  } cases[] = {
      {"weekly_without_exceptions.hex", D(2007, 3, 26), 1, 1, 0x32, 1, 12, D(2007, 3, 26), D(2007, 4, 20), 12},
      {"weekly_with_changed_occurrence.hex", D(2007, 3, 26), 1, 1, 0x32, 1, 12, D(2007, 3, 26), D(2007, 4, 20), 12},
      {"daily_with_deleted_occurrences.hex", D(2011, 4, 7), 0, 3, 0, 0, 10, D(2011, 4, 7), D(2011, 5, 4), 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Bytes blob = Fixture(c.file);
    TRecurrenceData data = ReadRecurrenceBlob(blob);
    EXPECT_EQ(data.Kind, c.kind);
    EXPECT_EQ(data.Period, c.period);
    EXPECT_EQ(data.PatternValue, c.patternValue);
    EXPECT_EQ(data.EndKind, c.endKind);
    EXPECT_EQ(data.Count, c.count);
    EXPECT_EQ(data.StartDate, c.firstDay);
    EXPECT_EQ(data.EndDate, c.lastDay);
    // The model's count and last day must agree with the record's count and end date, including
    // for the fixture that has deleted occurrences.
    TRepeatInfo info = ReadBack(blob, c.start);
    EXPECT_EQ(info.OccurCount(), c.occurrences);
    EXPECT_EQ(info.EndDate(), c.lastDay);
  }
  // The pattern's Sunday-first mask 0x32 (bits 1, 4 and 5) comes back as the model's Monday,
  // Thursday and Friday.
  EXPECT_EQ(ReadBack(Fixture("weekly_without_exceptions.hex"), D(2007, 3, 26)).WeekMask(), 1 | 8 | 16);
}

TEST_F(RecurrencePatternTest, WrittenPatternsReadBackIntoTheSameRecurrence) {
  struct Case {
    const char* name;
    std::function<void(TRepeatInfo&)> setup;
    TDateTime start;
  } cases[] = {
      {"every 2 weeks, Monday and Wednesday, 10 times",
       [](TRepeatInfo& r) { r.SetRepeatType(rtWeekly), r.SetNumber(2), r.SetWeekMask(5), r.SetOccurCount(10); },
       D(2024, 1, 15)},
      {"yearly on 15 March, no end", [](TRepeatInfo& r) { r.SetRepeatType(rtYearly1), r.SetRepeatEndType(retNoEnd); },
       D(2024, 3, 15)},
      {"monthly on the last Friday", [](TRepeatInfo& r) { r.SetRepeatType(rtMonthly2), r.SetWeekNumber(5), r.SetOccurCount(6); },
       D(2024, 1, 26)},
      {"yearly on the first Sunday of November until 2030",
       [](TRepeatInfo& r) { r.SetRepeatType(rtYearly2), r.SetEndDate(D(2030, 12, 31)); }, D(2024, 11, 3)},
      {"every 255 days", [](TRepeatInfo& r) { r.SetNumber(255), r.SetOccurCount(3); }, D(2024, 1, 1)},
      {"every 3 years on the last Sunday of October",
       [](TRepeatInfo& r) { r.SetRepeatType(rtYearly2), r.SetWeekNumber(5), r.SetNumber(3), r.SetOccurCount(4); },
       D(2024, 10, 27)},
      {"every other week on Sunday and Monday, weeks from Sunday",
       [](TRepeatInfo& r) {
         r.SetRepeatType(rtWeekly), r.SetNumber(2), r.SetWeekMask(1 | 64), r.SetWeekStart(7), r.SetOccurCount(6);
       },
       D(2024, 1, 7)},
      {"weeks from Wednesday", [](TRepeatInfo& r) { r.SetRepeatType(rtWeekly), r.SetWeekStart(3), r.SetOccurCount(2); },
       D(2024, 1, 7)},
      {"every 2 months on the second weekday",
       [](TRepeatInfo& r) {
         r.SetRepeatType(rtMonthly2), r.SetNthWeekDays(0x1F), r.SetWeekNumber(2), r.SetNumber(2), r.SetOccurCount(5);
       },
       D(2024, 1, 2)},
      {"yearly on the last weekend day of March",
       [](TRepeatInfo& r) { r.SetRepeatType(rtYearly2), r.SetNthWeekDays(0x60), r.SetWeekNumber(5), r.SetOccurCount(4); },
       D(2024, 3, 31)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRepeatInfo original;
    original.SetStartDate(c.start);
    c.setup(original);
    // The setup runs twice, once for original and once inside Write, so it has to set the same
    // fields each time it is called.
    TRecurrenceBlob blob = Write(c.setup, c.start, Minutes(30));
    TRepeatInfo back = ReadBack(blob, c.start);
    EXPECT_EQ(back.RepeatType(), original.RepeatType());
    EXPECT_EQ(back.RepeatEndType(), original.RepeatEndType());
    EXPECT_EQ(back.OccurCount(), original.OccurCount());
    EXPECT_EQ(back.EndDate(), original.EndDate());
    EXPECT_EQ(back.Number(), original.Number());
    EXPECT_EQ(back.WeekMask(), original.WeekMask());
    EXPECT_EQ(back.Day(), original.Day());
    EXPECT_EQ(back.WeekNumber(), original.WeekNumber());
    EXPECT_EQ(back.WeekDay(), original.WeekDay());
    EXPECT_EQ(back.NthWeekDays(), original.NthWeekDays());
    EXPECT_EQ(back.Month(), original.Month());
    EXPECT_EQ(back.WeekStart(), original.WeekStart());
    // Besides every field, the series' last occurrence must match, so a round trip that kept the
    // fields but shifted the dates would still fail here.
    EXPECT_EQ(back.GetDate(back.DateCount() - 1), original.GetDate(original.DateCount() - 1));
  }
}

TEST_F(RecurrencePatternTest, EveryWeekdayMaskSurvivesTheMoveBetweenWeekNumberings) {
  // All 128 seven-bit masks, the empty one included, must survive the shift between Monday-first
  // and Sunday-first bit order.
  for (int mask = 0; mask < 128; ++mask) {
    TRecurrenceBlob blob =
        Write([&](TRepeatInfo& r) { r.SetRepeatType(rtWeekly), r.SetWeekMask(static_cast<uint8_t>(mask)), r.SetOccurCount(1); },
              D(2024, 1, 1), 0);
    TRepeatInfo back = ReadBack(blob, D(2024, 1, 1));
    EXPECT_EQ(back.WeekMask(), mask);
  }
  for (int weekDay = 1; weekDay <= 7; ++weekDay) {
    TRecurrenceBlob blob = Write(
        [&](TRepeatInfo& r) { r.SetRepeatType(rtMonthly2), r.SetWeekDay(static_cast<uint8_t>(weekDay)), r.SetOccurCount(1); },
        D(2024, 1, 1), 0);
    // A single weekday from 1 (Monday) to 7 (Sunday) is written as one bit at weekDay % 7, so
    // Sunday becomes bit 0 and Monday bit 1.
    EXPECT_EQ(U32At(blob, 22), 1u << (weekDay % 7));
    EXPECT_EQ(ReadBack(blob, D(2024, 1, 1)).WeekDay(), weekDay);
  }
}

// Builds a pattern by fields, for the reader's odd and broken cases; a count of deleted
// occurrences comes without their dates.
Bytes Pattern(uint16_t frequency, uint16_t patternType, uint32_t period, std::vector<uint32_t> specific,
              uint32_t endType = 0x2023, uint32_t deleted = 0, uint32_t count = 7, uint32_t firstDOW = 0) {
  Bytes b;
  auto u16 = [&](uint16_t v) { b.push_back(v & 0xFF), b.push_back(v >> 8); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  // A header with FirstDateTime left at zero, since the reader cases only look at the fields after
  // it.
  u16(0x3004), u16(0x3004), u16(frequency), u16(patternType), u16(0), u32(0), u32(period), u32(0);
  for (uint32_t v : specific) u32(v);
  // Only the count of deleted occurrences is written, never a list of dates, so any nonzero count
  // claims bytes the blob does not have.
  u32(endType), u32(count), u32(firstDOW), u32(deleted);
  // The pattern stops after its end date, with no time offsets after it; the cut test shows the
  // reader needs nothing beyond the end date.
  u32(0), u32(DateTimeToMinutes(D(2024, 1, 1))), u32(DateTimeToMinutes(D(2024, 12, 31)));
  return b;
}

TEST_F(RecurrencePatternTest, ReadsTheFormsOutlookWritesBesideTheWrittenOnes) {
  struct Case {
    const char* name;
    Bytes blob;
    uint8_t kind;
    uint32_t period, patternValue, weekNumber;
    uint8_t endKind;
  } cases[] = {
      {"daily, 2000 days reads as every day", Pattern(0x200A, 0, 1440 * 2000, {}), 0, 1, 0, 0, 2},
      {"daily, every 999 days", Pattern(0x200A, 0, 1440 * 999, {}), 0, 999, 0, 0, 2},
      {"daily on every weekday, stored as a week pattern", Pattern(0x200A, 1, 1, {0x3E}), 1, 1, 0x3E, 0, 2},
      {"monthly on the month's end", Pattern(0x200C, 4, 1, {31}), 2, 1, 31, 0, 2},
      {"yearly on the second Tuesday", Pattern(0x200D, 3, 12, {0x04, 2}, 0x2022), 5, 12, 0x04, 2, 1},
      {"end type all ones reads as no end", Pattern(0x200B, 1, 1, {0x02}, 0xFFFFFFFF), 1, 1, 0x02, 0, 2},
      {"end type without its low bits", Pattern(0x200B, 1, 1, {0x02}, 0x2020), 1, 1, 0x02, 0, 255},
  };
  // Reading alone, without loading into the model: these forms must be normalised by
  // ReadRecurrenceBlob itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRecurrenceData data = ReadRecurrenceBlob(c.blob);
    EXPECT_EQ(data.Kind, c.kind);
    EXPECT_EQ(data.Period, c.period);
    EXPECT_EQ(data.PatternValue, c.patternValue);
    EXPECT_EQ(data.WeekNumber, c.weekNumber);
    EXPECT_EQ(data.EndKind, c.endKind);
    // The count stays at Pattern's default of 7 whatever the end type reads as, and 0x2023 and
    // 0xFFFFFFFF both give end kind 2, while 0x2020 gives 255.
    EXPECT_EQ(data.Count, 7u);
    EXPECT_EQ(data.StartDate, D(2024, 1, 1));
    EXPECT_EQ(data.EndDate, D(2024, 12, 31));
  }
}

TEST_F(RecurrencePatternTest, ShortOrMalformedPatternsAreRefused) {
  // Every cut of a valid pattern before its end date is too short.
  struct Cut {
    const char* file;
    size_t needed;
  } cuts[] = {{"weekly_without_exceptions.hex", 54},
              {"daily_with_deleted_occurrences.hex", 58},
              {"weekly_with_changed_occurrence.hex", 62}};
  // Each fixture is cut to every length from empty to whole; the thresholds differ because
  // different amounts of data come before the end date in each fixture.
  for (const auto& c : cuts) {
    Bytes blob = Fixture(c.file);
    for (size_t n = 0; n <= blob.size(); ++n) {
      std::span<const uint8_t> part(blob.data(), n);
      // Below the threshold every cut must throw, and from it on every cut must read, so both the
      // bound check and its exact limit are tested.
      if (n < c.needed)
        EXPECT_THROW(ReadRecurrenceBlob(part), ERecurrenceError) << c.file << " cut at " << n;
      else
        EXPECT_NO_THROW(ReadRecurrenceBlob(part)) << c.file << " cut at " << n;
    }
  }

  // Only the first byte of an otherwise valid daily pattern is changed, so the version check alone
  // must reject it.
  Bytes badVersion = Pattern(0x200A, 0, 1440, {});
  badVersion[0] = 0x05;
  struct Case {
    const char* name;
    Bytes blob;
  } cases[] = {
      {"a count of deleted occurrences beyond the pattern", Pattern(0x200A, 0, 1440, {}, 0x2023, 0xFFFFFFFF)},
      {"three deleted occurrences, room for none", Pattern(0x200A, 0, 1440, {}, 0x2023, 3)},
      {"an unknown version", badVersion},
      {"an unknown frequency", Pattern(0x2010, 0, 1440, {})},
      {"an unknown pattern type", Pattern(0x200C, 5, 1, {1})},
      {"a monthly pattern type under a daily frequency", Pattern(0x200A, 2, 1440, {1})},
      {"a daily pattern type under a monthly frequency", Pattern(0x200C, 0, 1, {})},
  };
  // Each of these parses far enough to reach its fault, so the reader must check the counts and
  // the pairing of frequency and pattern type, not only the length.
  for (const auto& c : cases) EXPECT_THROW(ReadRecurrenceBlob(c.blob), ERecurrenceError) << c.name;
}

// What the model takes from Outlook's pattern beyond the published reading: the week start, the
// years of a yearly period, and at least one occurrence.
TEST_F(RecurrencePatternTest, WeekStartYearsAndCountReadIntoTheModel) {
  struct Case {
    const char* name;
    Bytes blob;
    uint8_t weekStart, number;
    int count;
  } cases[] = {
      {"weeks from Sunday", Pattern(0x200B, 1, 2, {0x03}, 0x2022, 0, 4, 0), 7, 2, 4},
      {"weeks from Monday", Pattern(0x200B, 1, 2, {0x03}, 0x2022, 0, 4, 1), 1, 2, 4},
      {"weeks from Saturday", Pattern(0x200B, 1, 2, {0x03}, 0x2022, 0, 4, 6), 6, 2, 4},
      {"every 2 years", Pattern(0x200D, 2, 24, {15}, 0x2022, 0, 3), 7, 2, 3},
      {"every year on the n-th weekday", Pattern(0x200D, 3, 12, {0x04, 2}, 0x2022, 0, 3), 7, 1, 3},
      {"an end after 0 occurrences: the first alone", Pattern(0x200A, 0, 1440, {}, 0x2022, 0, 0), 7, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is loaded into a model starting 2024-01-01; a count of 0 must still give one
    // occurrence, so OccurCount and DateCount are both checked.
    TRepeatInfo info = ReadBack(c.blob, D(2024, 1, 1));
    EXPECT_EQ(info.WeekStart(), c.weekStart);
    EXPECT_EQ(info.Number(), c.number);
    EXPECT_EQ(info.RepeatEndType(), retOccurrence);
    EXPECT_EQ(info.OccurCount(), c.count);
    EXPECT_EQ(info.DateCount(), c.count);
  }
}

TEST_F(RecurrencePatternTest, RecordsTheModelCannotHoldAreRefused) {
  struct Case {
    const char* name;
    Bytes blob;
  } cases[] = {
      {"an n-th weekday without a weekday", Pattern(0x200C, 3, 1, {0x80, 2})},
      {"a week of the month beyond the last", Pattern(0x200C, 3, 1, {0x02, 6})},
      {"a weekly period of 0", Pattern(0x200B, 1, 0, {0x02})},
      {"a daily period under a day", Pattern(0x200A, 0, 1000, {})},
      {"a monthly period over 255", Pattern(0x200C, 2, 300, {5})},
      {"day 0", Pattern(0x200C, 2, 1, {0})},
      {"day 32", Pattern(0x200D, 2, 12, {32})},
      {"a yearly period of 18 months", Pattern(0x200D, 2, 18, {5})},
      {"a yearly period of 0", Pattern(0x200D, 2, 0, {5})},
      {"a first day of the week after Saturday", Pattern(0x200B, 1, 1, {0x02}, 0x2023, 0, 0, 7)},
  };
  for (const auto& c : cases) {
    TRepeatInfo info;
    info.SetStartDate(D(2024, 1, 1));
    // The reader accepts these records; only LoadFromRecurrenceData, which maps them into the
    // model, may refuse them.
    TRecurrenceData data = ReadRecurrenceBlob(c.blob);
    EXPECT_THROW(LoadFromRecurrenceData(data, info), ERecurrenceError) << c.name;
  }
  // A default TRecurrenceData with only the kind changed, loaded into a model without a start
  // date: the unknown kind must be refused before anything else is used.
  TRecurrenceData kind;
  kind.Kind = 6;
  TRepeatInfo info;
  EXPECT_THROW(LoadFromRecurrenceData(kind, info), ERecurrenceError);
}

TEST_F(RecurrencePatternTest, RecordsThePatternCannotHoldAreRefused) {
  // A minimal daily record that WriteRecurrenceBlob accepts; each case changes a single field of
  // it, so a throw can come only from that field.
  auto daily = [] {
    TRecurrenceData d;
    d.Period = 1;
    d.StartDate = D(2024, 1, 1);
    d.EndDate = D(2024, 1, 5);
    return d;
  };
  struct Case {
    const char* name;
    std::function<void(TRecurrenceData&)> change;
  } cases[] = {
      {"an unknown kind", [](TRecurrenceData& d) { d.Kind = 6; }},
      {"period 0", [](TRecurrenceData& d) { d.Period = 0; }},
      {"an unknown end", [](TRecurrenceData& d) { d.EndKind = 3; }},
      {"a negative duration", [](TRecurrenceData& d) { d.Duration = -Minutes(30); }},
      {"a duration that is no number", [](TRecurrenceData& d) { d.Duration = std::nan(""); }},
      {"a start before 1601", [](TRecurrenceData& d) { d.StartDate = D(1600, 12, 31); }},
      {"an end beyond the calendar", [](TRecurrenceData& d) { d.EndDate = 1e12; }},
      {"a yearly pattern without a month", [](TRecurrenceData& d) { d.Kind = 4, d.Month = 0; }},
      {"a yearly period of 18 months", [](TRecurrenceData& d) { d.Kind = 4, d.Month = 3, d.Period = 18; }},
      {"an end after 0 occurrences", [](TRecurrenceData& d) { d.EndKind = 1, d.Count = 0; }},
      {"a first day of the week after Saturday", [](TRecurrenceData& d) { d.FirstDOW = 7; }},
  };
  // Confirms the base record writes without error, so the throws in the loop below are caused by
  // the changes alone.
  ASSERT_NO_THROW(WriteRecurrenceBlob(daily()));
  for (const auto& c : cases) {
    TRecurrenceData data = daily();
    c.change(data);
    EXPECT_THROW(WriteRecurrenceBlob(data), ERecurrenceError) << c.name;
  }
  TRepeatInfo badWeekday;
  badWeekday.SetStartDate(D(2024, 1, 1));
  badWeekday.SetRepeatType(rtMonthly2);
  badWeekday.SetWeekDay(8);
  // A weekday of 8 lies outside Monday 1 to Sunday 7, and SaveToRecurrenceData must refuse it
  // before any blob is written.
  EXPECT_THROW(SaveToRecurrenceData(badWeekday, D(2024, 1, 1), D(2024, 1, 1), 0), ERecurrenceError);
}

TEST(RecurrencePatternHelpers, MinuteCountsAndBits) {
  EXPECT_EQ(DateTimeToMinutes(D(1601, 1, 1)), 0);
  // One day and 90 minutes since 1601 gives 1440 + 90 = 1530; the 59.999 seconds are dropped, not
  // rounded up to the next minute.
  EXPECT_EQ(DateTimeToMinutes(EncodeDateTime(1601, 1, 2, 1, 30, 59, 999)), 1530);
  // The same minute count as the daily fixture's first day; adding 480 minutes gives 08:00 on that
  // day.
  EXPECT_EQ(DateTimeToMinutes(D(2011, 4, 7)), 215776800);
  EXPECT_EQ(MinutesToDateTime(215776800 + 480), DT(2011, 4, 7, 8, 0));
  // The time of day in whole minutes: 23:59:59 gives 23 × 60 + 59 = 1439.
  EXPECT_EQ(TimeOfDayMinutes(EncodeDateTime(2024, 5, 1, 23, 59, 59, 0)), 1439);
  // A date that is not a number must throw rather than produce a minute count.
  EXPECT_THROW(DateTimeToMinutes(std::nan("")), ERecurrenceError);

  struct {
    uint32_t mask;
    int bit;
  } bits[] = {{0, 0}, {1, 1}, {0x20, 6}, {0x28, 4}, {0x80000000u, 32}};
  // Bits are numbered from 1 and 0 means no bit set: 0x28 has bits 3 and 5 set, so the lowest is
  // number 4; the top bit of 32 is number 32.
  for (const auto& b : bits) EXPECT_EQ(LowestBitNumber(b.mask), b.bit) << b.mask;
}

}  // namespace
}  // namespace qb
