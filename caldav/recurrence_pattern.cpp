#include "caldav/recurrence_pattern.h"

#include <algorithm>
#include <climits>

#include "platform/rtl/format.h"

namespace qb {
namespace {

// The recurrence pattern, all integers little-endian:
//
//   offset size field
//    0     2    ReaderVersion         0x3004
//    2     2    WriterVersion         0x3004
//    4     2    RecurFrequency        0x200A daily, 0x200B weekly, 0x200C monthly, 0x200D yearly
//    6     2    PatternType           0 day, 1 week, 2 month (day), 3 month (n-th weekday),
//                                     4 month end, 0xA/0xB/0xC the Hijri month forms
//    8     2    CalendarType
//   10     4    FirstDateTime         minutes since 1601-01-01 of the first valid period
//   14     4    Period                minutes (daily), weeks, months
//   18     4    SlidingFlag
//   22     0-8  PatternTypeSpecific   day 0 bytes; week 4 (day mask, bit 0 Sunday);
//                                     month, month end 4 (day); n-th 8 (weekday mask, week 1-5)
//   E      4    EndType               0x2021 at a date, 0x2022 after a count, 0x2023 no end
//   E+4    4    OccurrenceCount
//   E+8    4    FirstDOW
//   E+12   4    DeletedInstanceCount, then that many 4-byte dates
//          4    ModifiedInstanceCount, then that many 4-byte dates
//          4    StartDate             minutes since 1601-01-01 of the first day
//          4    EndDate               minutes since 1601-01-01 of the last day
//          4    ReaderVersion2 (0x3005 written), 4 WriterVersion2, 4 StartTimeOffset,
//          4    EndTimeOffset (minutes after midnight), 2 ExceptionCount,
//          4    ReservedBlock1Size, 4 ReservedBlock2Size
//
// Without deleted occurrences E is 22, 26 or 30 and the pattern ends at 76, 80 or 84 bytes.

constexpr uint16_t kVersion = 0x3004;
constexpr uint32_t kVersion2 = 0x3005;
constexpr uint16_t kFrequencies[] = {0x200A, 0x200B, 0x200C, 0x200C, 0x200D, 0x200D};
constexpr uint16_t kPatternTypes[] = {0, 1, 2, 3, 2, 3};
constexpr uint32_t kEndTypeBase = 0x2021;
constexpr int64_t kMinutesPerDay = 1440;
constexpr int64_t kMinutesPerWeek = 10080;

constexpr TDateTime kMinutesEpoch = -109205;  // 1601-01-01

// Bytes of PatternTypeSpecific for each PatternType; -1 for a type the format does not know.
int PatternTypeSpecificSize(uint16_t patternType) {
  switch (patternType) {
    case 0x0: return 0;
    case 0x1: case 0x2: case 0x4: case 0xA: case 0xC: return 4;
    case 0x3: case 0xB: return 8;
    default: return -1;
  }
}

bool IsNthWeekdayType(uint16_t patternType) { return patternType == 0x3 || patternType == 0xB; }

int64_t FloorMod(int64_t a, int64_t b) { return ((a % b) + b) % b; }

class TBlobReader {
 public:
  explicit TBlobReader(std::span<const uint8_t> blob) : blob_(blob) {}

  uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
  void Skip(uint64_t bytes) {
    Require(bytes);
    pos_ += static_cast<size_t>(bytes);
  }

 private:
  void Require(uint64_t bytes) const {
    if (bytes > blob_.size() - pos_)
      throw ERecurrenceError(Format("Recurrence pattern too short: %u bytes", {blob_.size()}));
  }
  uint64_t Take(size_t bytes) {
    Require(bytes);
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= uint64_t{blob_[pos_ + i]} << (8 * i);
    pos_ += bytes;
    return value;
  }

  std::span<const uint8_t> blob_;
  size_t pos_ = 0;
};

class TBlobWriter {
 public:
  explicit TBlobWriter(TRecurrenceBlob& blob) : blob_(blob) {}
  void U16(uint16_t value) { Put(value, 2); }
  void U32(uint32_t value) { Put(value, 4); }

 private:
  void Put(uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) blob_.at(pos_ + i) = static_cast<uint8_t>(value >> (8 * i));
    pos_ += bytes;
  }
  TRecurrenceBlob& blob_;
  size_t pos_ = 0;
};

uint32_t CheckedU32(int64_t value, const char* what) {
  if (value < 0 || value > int64_t{UINT32_MAX})
    throw ERecurrenceError(Format("%s outside the recurrence pattern: %d", {what, value}));
  return static_cast<uint32_t>(value);
}

uint8_t CheckedByte(uint32_t value, uint32_t low, uint32_t high, const char* what) {
  if (value < low || value > high) throw ERecurrenceError(Format("Invalid %s in a recurrence pattern: %u", {what, value}));
  return static_cast<uint8_t>(value);
}

// The years of a yearly pattern's period, which counts months.
uint32_t PeriodYears(uint32_t months) {
  if (months % 12 != 0) throw ERecurrenceError(Format("Yearly recurrence period of %u months", {months}));
  return months / 12;
}

// Outlook finds the valid days, weeks, months or years of a series by FirstDateTime: the start
// of the first period of the series counted from 1601-01-01 in steps of the period.
//   daily    the start day's minutes modulo the period in minutes
//   weekly   the minutes of the first day (FirstDOW) of the start's week, modulo period * 10080
//   monthly  the first day of the month that lies (months since January 1601 modulo period)
//            months after 1601-01-01; the month is the start's, for the yearly kinds Month of
//            the start's year
int64_t FirstDateTime(const TRecurrenceData& data, int64_t startDayMinutes) {
  TDateTimeParts start = DecodeDateTime(data.StartDate);
  switch (data.Kind) {
    case 0:
      return startDayMinutes % (int64_t{data.Period} * kMinutesPerDay);
    case 1: {
      int64_t daysIntoWeek = (DayOfTheWeek(data.StartDate) % 7 + 7 - data.FirstDOW) % 7;
      return FloorMod(startDayMinutes - daysIntoWeek * kMinutesPerDay, int64_t{data.Period} * kMinutesPerWeek);
    }
    default: {
      int month = data.Kind >= 4 ? CheckedByte(data.Month, 1, 12, "month") : start.Month;
      int64_t months = int64_t{start.Year - 1601} * 12 + (month - 1);
      int64_t offset = months % data.Period;
      return DateTimeToMinutes(EncodeDate(1601 + static_cast<int>(offset / 12), static_cast<int>(offset % 12) + 1, 1));
    }
  }
}

}  // namespace

int64_t DateTimeToMinutes(TDateTime value) {
  CheckCalendarDate(value, "Date");
  TDateTimeParts p = DecodeDateTime(value);
  return static_cast<int64_t>(DateOf(value) - kMinutesEpoch) * kMinutesPerDay + p.Hour * 60 + p.Minute;
}

TDateTime MinutesToDateTime(uint32_t minutes) { return IncMinute(kMinutesEpoch, minutes); }

int TimeOfDayMinutes(TDateTime value) {
  CheckCalendarDate(value, "Time");
  TDateTimeParts p = DecodeDateTime(value);
  return p.Hour * 60 + p.Minute;
}

namespace {

// Weekday masks: the model's Monday-first one (bit 0 Monday ... bit 6 Sunday) and the pattern's
// Sunday-first one (bit 0 Sunday ... bit 6 Saturday).
uint32_t SundayFirstMask(uint8_t mask) { return ((mask & 0x3Fu) << 1) | ((mask >> 6) & 1u); }
uint8_t MondayFirstMask(uint32_t mask) { return static_cast<uint8_t>(((mask >> 1) & 0x3Fu) | ((mask & 1u) << 6)); }

}  // namespace

int LowestBitNumber(uint32_t mask) {
  for (int bit = 0; bit < 32; ++bit) {
    if (mask & (1u << bit)) return bit + 1;
  }
  return 0;
}

TRecurrenceData SaveToRecurrenceData(const TRepeatInfo& info, TDateTime start, TDateTime end, TDateTime duration) {
  TRecurrenceData data;
  data.StartDate = start;
  data.EndDate = end;
  data.Duration = duration;
  switch (info.RepeatEndType()) {
    case retOccurrence:
      data.EndKind = 1;
      data.Count = static_cast<uint32_t>(std::max(info.OccurCount(), 0));
      break;
    case retDate: data.EndKind = 0; break;
    case retNoEnd: data.EndKind = 2; break;
  }
  data.Kind = static_cast<uint8_t>(info.RepeatType());
  data.FirstDOW = info.WeekStart() % 7u;
  if (info.RepeatType() == rtYearly1 || info.RepeatType() == rtYearly2) {
    data.Period = 12u * info.Number();
    data.Month = info.Month();
  } else {
    data.Period = info.Number();
  }
  switch (info.RepeatType()) {
    case rtWeekly:
      data.PatternValue = SundayFirstMask(info.WeekMask());
      break;
    case rtMonthly1:
    case rtYearly1:
      data.PatternValue = info.Day();
      break;
    case rtMonthly2:
    case rtYearly2:
      // The weekdays among which the n-th day is counted: one, or several ("the last weekday").
      if ((info.NthWeekDays() & 0x7F) == 0) throw ERecurrenceError("An n-th day of the month on no weekday");
      data.PatternValue = SundayFirstMask(info.NthWeekDays());
      data.WeekNumber = info.WeekNumber();
      break;
    case rtDaily:
      break;
  }
  return data;
}

TRecurrenceBlob WriteRecurrenceBlob(const TRecurrenceData& data) {
  if (data.Kind > 5) throw ERecurrenceError(Format("Invalid recurrence kind %u", {unsigned{data.Kind}}));
  if (data.Period == 0) throw ERecurrenceError("Recurrence period 0");
  if (data.EndKind > 2) throw ERecurrenceError(Format("Invalid recurrence end %u", {unsigned{data.EndKind}}));
  if (data.EndKind == 1 && data.Count == 0) throw ERecurrenceError("A recurrence cannot end after 0 occurrences");
  if (data.FirstDOW > 6) throw ERecurrenceError(Format("Invalid first day of the week %u", {data.FirstDOW}));
  CheckCalendarDate(data.StartDate, "Start date");
  CheckCalendarDate(data.EndDate, "End date");
  CheckCalendarDate(data.Duration, "Duration");
  if (data.Duration < 0) throw ERecurrenceError("Negative duration of a recurring item");
  int64_t startDay = DateTimeToMinutes(DateOf(data.StartDate));
  uint32_t startDayField = CheckedU32(startDay, "Start date");
  uint32_t endDayField = CheckedU32(DateTimeToMinutes(DateOf(data.EndDate)), "End date");
  int64_t period = data.Kind == 0 ? int64_t{data.Period} * kMinutesPerDay : data.Period;
  if (data.Kind >= 4) PeriodYears(data.Period);
  uint32_t startOffset = static_cast<uint32_t>(TimeOfDayMinutes(data.StartDate));
  int64_t durationMinutes = static_cast<int64_t>(DateOf(data.Duration)) * kMinutesPerDay + TimeOfDayMinutes(data.Duration);

  TRecurrenceBlob blob{};
  TBlobWriter w(blob);
  w.U16(kVersion);
  w.U16(kVersion);
  w.U16(kFrequencies[data.Kind]);
  w.U16(kPatternTypes[data.Kind]);
  w.U16(0);  // CalendarType
  w.U32(CheckedU32(FirstDateTime(data, startDay), "FirstDateTime"));
  w.U32(CheckedU32(period, "Period"));
  w.U32(0);  // SlidingFlag: 0 for appointments, and no task here regenerates
  if (data.Kind != 0) w.U32(data.PatternValue);
  if (data.Kind == 3 || data.Kind == 5) w.U32(data.WeekNumber);
  w.U32(kEndTypeBase + data.EndKind);
  w.U32(data.EndKind == 1 ? data.Count : 0);
  w.U32(data.FirstDOW);
  w.U32(0);  // DeletedInstanceCount
  w.U32(0);  // ModifiedInstanceCount
  w.U32(startDayField);
  w.U32(endDayField);
  w.U32(kVersion2);
  w.U32(kVersion2);
  w.U32(startOffset);
  w.U32(CheckedU32(startOffset + durationMinutes, "End time"));
  w.U16(0);  // ExceptionCount
  w.U32(0);  // ReservedBlock1Size
  w.U32(0);  // ReservedBlock2Size
  return blob;
}

TRecurrenceData ReadRecurrenceBlob(std::span<const uint8_t> blob) {
  TBlobReader r(blob);
  TRecurrenceData data;
  if (uint16_t version = r.U16(); version != kVersion)
    throw ERecurrenceError(Format("Unknown recurrence pattern version 0x%x", {version}));
  r.U16();  // WriterVersion
  uint16_t frequency = r.U16();
  uint16_t patternType = r.U16();
  r.U16();  // CalendarType
  r.U32();  // FirstDateTime
  uint32_t period = r.U32();
  r.U32();  // SlidingFlag
  int specificSize = PatternTypeSpecificSize(patternType);
  if (specificSize < 0) throw ERecurrenceError(Format("Unknown recurrence pattern type 0x%x", {patternType}));
  uint32_t specific[2] = {0, 0};
  for (int i = 0; i < specificSize / 4; ++i) specific[i] = r.U32();

  switch (frequency) {
    case 0x200A:
    case 0x200B:
      // A daily series on weekdays is stored as a week pattern, its period in weeks.
      if (patternType == 0x1) {
        data.Kind = 1;
        data.Period = period;
        data.PatternValue = specific[0];
      } else if (frequency == 0x200A && patternType == 0x0) {
        data.Kind = 0;
        data.Period = period / kMinutesPerDay;
        if (data.Period > 1000) data.Period = 1;
      } else {
        throw ERecurrenceError(Format("Recurrence pattern type 0x%x does not fit frequency 0x%x", {patternType, frequency}));
      }
      break;
    case 0x200C:
    case 0x200D: {
      if (patternType < 0x2) throw ERecurrenceError(Format("Recurrence pattern type 0x%x does not fit frequency 0x%x", {patternType, frequency}));
      bool nth = IsNthWeekdayType(patternType);
      data.Kind = static_cast<uint8_t>((frequency == 0x200C ? 2 : 4) + (nth ? 1 : 0));
      data.Period = period;
      data.PatternValue = specific[0];
      if (nth) data.WeekNumber = specific[1];
      break;
    }
    default:
      throw ERecurrenceError(Format("Unknown recurrence frequency 0x%x", {frequency}));
  }

  uint32_t endType = r.U32();
  data.EndKind = static_cast<uint8_t>((endType & 3) - 1);
  data.EndTypeWord = endType;
  data.Count = r.U32();
  data.FirstDOW = r.U32();
  r.Skip(uint64_t{r.U32()} * 4);  // deleted occurrences
  r.Skip(uint64_t{r.U32()} * 4);  // changed occurrences
  data.StartDate = MinutesToDateTime(r.U32());
  data.EndDate = MinutesToDateTime(r.U32());
  return data;
}

void LoadFromRecurrenceData(const TRecurrenceData& data, TRepeatInfo& info) {
  if (data.Kind > 5) throw ERecurrenceError(Format("Invalid recurrence kind %u", {unsigned{data.Kind}}));
  switch (data.EndKind) {
    case 0: info.SetEndDate(data.EndDate); break;
    // A series holds at least the occurrence at its start; 0 must not become an end never met.
    case 1: info.SetOccurCount(static_cast<int>(std::clamp<uint32_t>(data.Count, 1, INT_MAX))); break;
    case 2: info.SetRepeatEndType(retNoEnd); break;
    default: break;
  }
  auto type = static_cast<TRepeatType>(data.Kind);
  info.SetRepeatType(type);
  if (type == rtWeekly) {
    info.SetWeekMask(MondayFirstMask(data.PatternValue));
  }
  if (data.Kind <= 3) {
    info.SetNumber(CheckedByte(data.Period, 1, 255, "interval"));
  } else {
    info.SetNumber(CheckedByte(PeriodYears(data.Period), 1, 255, "interval in years"));
  }
  uint8_t firstDOW = CheckedByte(data.FirstDOW, 0, 6, "first day of the week");
  info.SetWeekStart(firstDOW == 0 ? 7 : firstDOW);  // Sunday 0 is ISO weekday 7
  if (type == rtMonthly1 || type == rtYearly1) info.SetDay(CheckedByte(data.PatternValue, 1, 31, "day"));
  if (type == rtMonthly2 || type == rtYearly2) {
    // One weekday or several: the n-th day of the month among them.
    if ((data.PatternValue & 0x7Fu) == 0) throw ERecurrenceError("Recurrence pattern without a weekday");
    info.SetNthWeekDays(MondayFirstMask(data.PatternValue));
    info.SetWeekNumber(CheckedByte(data.WeekNumber, 1, 5, "week of the month"));
  }
}

}  // namespace qb
