#include "caldav/recurrence.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/format.h"

namespace qb {
namespace {

constexpr TDateTime kFirstGeneratedDate = 1.0;  // 1899-12-31

struct Ymd {
  int Year, Month, Day;
};

Ymd DecodeYmd(TDateTime d) {
  TDateTimeParts p = DecodeDateTime(d);
  return {p.Year, p.Month, p.Day};
}

// Day `day` of a month, or the month's last day when it is shorter. False when the month or the
// day cannot be formed (month 0 or 13, day 0, a year outside 1-9999).
bool DayOfMonthClamped(int year, int month, int day, TDateTime& out) {
  if (day < 1) return false;
  int last = DaysInMonth(year, month);
  return last > 0 && TryEncodeDate(year, month, std::min(day, last), out);
}

// The date `months` months on, the day clamped to the month's length; false beyond the year 9999.
bool TryIncMonth(TDateTime d, int months, TDateTime& out) {
  Ymd x = DecodeYmd(d);
  int64_t index = int64_t{x.Year} * 12 + (x.Month - 1) + months;
  if (index < 12 || index > int64_t{9999} * 12 + 11) return false;
  int year = static_cast<int>(index / 12), month = static_cast<int>(index % 12) + 1;
  return DayOfMonthClamped(year, month, x.Day, out);
}

// The horizon of the list: so many months on, or the last day of the year 9999.
TDateTime HorizonFrom(TDateTime d) {
  TDateTime out;
  return TryIncMonth(d, TRepeatInfo::HorizonMonths, out) ? out : EncodeDate(9999, 12, 31);
}

}  // namespace

void CheckCalendarDate(TDateTime value, const char* what) {
  static const TDateTime first = EncodeDate(1, 1, 1), end = EncodeDate(9999, 12, 31) + 1;
  if (!std::isfinite(value) || value < first || value >= end)
    throw ERecurrenceError(Format("%s outside the calendar: %f", {what, value}));
}

bool NthWeekdayOfMonth(int year, int month, int n, int weekDay, TDateTime& out) {
  TDateTime first;
  if (!TryEncodeDate(year, month, 1, first)) return false;
  int firstDay = DayOfTheWeek(first);
  TDateTime x = first + (7 * n + weekDay + (weekDay < firstDay ? 7 : 0) - 7 - firstDay);
  TDateTime nextMonth;
  if (TryIncMonth(first, 1, nextMonth) && x >= nextMonth) x -= 7;
  out = x;
  return true;
}

bool NthDayOfMonth(int year, int month, int n, uint8_t weekDays, TDateTime& out) {
  TDateTime first, next;
  weekDays &= 0x7F;
  if (n < 1 || n > 5 || weekDays == 0 || !TryEncodeDate(year, month, 1, first)) return false;
  const auto counts = [&](TDateTime d) { return (weekDays >> (DayOfTheWeek(d) - 1)) & 1u; };
  if (n == 5) {
    // The last: back from the month's last day.
    TDateTime d = first + (DaysInMonth(year, month) - 1);
    while (!counts(d)) d -= 1;
    out = d;
    return true;
  }
  for (TDateTime d = first;; d += 1) {
    if (counts(d) && --n == 0) {
      out = d;
      return TryIncMonth(first, 1, next) ? d < next : true;
    }
  }
}

// Regeneration waits for the next read, but where a setter builds on what the last regeneration
// made of the end (an end date moved to the start, a count or end date that becomes the end),
// that regeneration runs first, so the result is the same as regenerating on every change.

void TRepeatInfo::SetStartDate(TDateTime value) {
  CheckCalendarDate(value, "Start date");
  value = DateOf(value);
  if (value == FStartDate) return;
  if (FRepeatEndType == retDate) BuildDatesIfStale();
  bool first = FStartDate == 0;
  FStartDate = value;
  if (first)
    Reset();
  else
    Changed();
}

void TRepeatInfo::SetRepeatType(TRepeatType value) {
  if (value == FRepeatType) return;
  FRepeatType = value;
  Reset();
}

void TRepeatInfo::SetRepeatEndType(TRepeatEndType value) {
  if (value == FRepeatEndType) return;
  if (value != retNoEnd) BuildDatesIfStale();
  FRepeatEndType = value;
  Changed();
}

// A count or an end date equal to the generated one still switches the end type: after a list
// without end the count is already the number of listed dates, and an end after one occurrence
// has the start date as its end date.
void TRepeatInfo::SetOccurCount(int value) {
  if (FRepeatEndType == retOccurrence) BuildDatesIfStale();
  if (value == FOccurCount && FRepeatEndType == retOccurrence) return;
  FOccurCount = value;
  FRepeatEndType = retOccurrence;
  Changed();
}

void TRepeatInfo::SetEndDate(TDateTime value) {
  CheckCalendarDate(value, "End date");
  value = DateOf(value);
  if (FRepeatEndType == retDate) BuildDatesIfStale();
  if (value == FEndDate && FRepeatEndType == retDate) return;
  FEndDate = value;
  FRepeatEndType = retDate;
  Changed();
}

void TRepeatInfo::SetByteField(uint8_t& field, uint8_t value) {
  if (value == field) return;
  field = value;
  Changed();
}

void TRepeatInfo::SetNumber(uint8_t value) { SetByteField(FNumber, value); }
void TRepeatInfo::SetDay(uint8_t value) { SetByteField(FDay, value); }
void TRepeatInfo::SetWeekMask(uint8_t value) { SetByteField(FWeekMask, value); }

uint8_t TRepeatInfo::WeekDays() const {
  if (FWeekMask & 0x7F) return FWeekMask & 0x7F;
  return static_cast<uint8_t>(1u << (DayOfTheWeek(FStartDate) - 1));
}
void TRepeatInfo::SetWeekNumber(uint8_t value) { SetByteField(FWeekNumber, value); }
void TRepeatInfo::SetWeekDay(uint8_t value) {
  SetByteField(FWeekDay, value);
  SetByteField(FNthWeekDays, value >= 1 && value <= 7 ? static_cast<uint8_t>(1u << (value - 1)) : 0);
}

void TRepeatInfo::SetNthWeekDays(uint8_t value) {
  value &= 0x7F;
  if (value == 0) throw ERecurrenceError("An n-th day of the month on no weekday");
  SetByteField(FNthWeekDays, value);
  for (int k = 1; k <= 7; ++k)
    if (value & (1u << (k - 1))) return SetByteField(FWeekDay, static_cast<uint8_t>(k));
}
void TRepeatInfo::SetMonth(uint8_t value) { SetByteField(FMonth, value); }

void TRepeatInfo::SetWeekStart(uint8_t value) {
  if (value < 1 || value > 7) throw ERecurrenceError(Format("Invalid first day of the week %d", {value}));
  SetByteField(FWeekStart, value);
}

void TRepeatInfo::Reset() {
  Ymd start = DecodeYmd(FStartDate);
  int weekDay = DayOfTheWeek(FStartDate);
  FNumber = 1;
  FDay = static_cast<uint8_t>(start.Day);
  FWeekMask = static_cast<uint8_t>(1u << (weekDay - 1));
  FWeekNumber = static_cast<uint8_t>((start.Day - 1) / 7 + 1);
  FWeekDay = static_cast<uint8_t>(weekDay);
  FNthWeekDays = FWeekMask;
  FMonth = static_cast<uint8_t>(start.Month);
  Regenerate = 0;
  Changed();
}

void TRepeatInfo::Assign(const TRepeatInfo& other) {
  other.BuildDatesIfStale();
  FStartDate = other.FStartDate;
  FRepeatType = other.FRepeatType;
  FRepeatEndType = other.FRepeatEndType;
  FOccurCount = other.FOccurCount;
  FEndDate = other.FEndDate;
  FNumber = other.FNumber;
  FDay = other.FDay;
  FWeekMask = other.FWeekMask;
  FWeekNumber = other.FWeekNumber;
  FWeekDay = other.FWeekDay;
  FNthWeekDays = other.FNthWeekDays;
  FMonth = other.FMonth;
  FWeekStart = other.FWeekStart;
  Regenerate = other.Regenerate;
  Changed();
}

int TRepeatInfo::OccurCount() const {
  BuildDatesIfStale();
  return FOccurCount;
}

TDateTime TRepeatInfo::EndDate() const {
  BuildDatesIfStale();
  return FEndDate;
}

int TRepeatInfo::DateCount() const {
  BuildDatesIfStale();
  return static_cast<int>(FDates.size());
}

TDateTime TRepeatInfo::GetDate(int index) const {
  return index >= 0 && index < DateCount() ? FDates[static_cast<size_t>(index)] : 0;
}

int TRepeatInfo::DaysIntoWeek(TDateTime d) const { return (DayOfTheWeek(d) - FWeekStart + 7) % 7; }

// The first date of the pattern on or after d. A date that cannot be formed (month or day 0, a
// year beyond 9999) ends the computation with the last date computed.
TDateTime TRepeatInfo::FirstOccurrence(TDateTime d) const {
  Ymd x = DecodeYmd(d);
  TDateTime result = d;
  switch (FRepeatType) {
    case rtDaily:
      break;
    case rtWeekly: {
      int weekDay = DayOfTheWeek(d);
      const uint8_t days = WeekDays();
      for (int i = 0; i < 7; ++i) {
        if (days & (1u << ((weekDay - 1 + i) % 7))) return d + i;
      }
      break;
    }
    case rtMonthly1:
      if (x.Day > FDay) {
        if (!TryIncMonth(d, 1, result)) return d;
        x = DecodeYmd(result);
      }
      DayOfMonthClamped(x.Year, x.Month, FDay, result);
      break;
    case rtMonthly2: {
      if (!NthDayOfMonth(x.Year, x.Month, FWeekNumber, FNthWeekDays, result)) return d;
      TDateTime next;
      if (d > result && TryIncMonth(d, 1, next)) {
        Ymd n = DecodeYmd(next);
        NthDayOfMonth(n.Year, n.Month, FWeekNumber, FNthWeekDays, result);
      }
      break;
    }
    case rtYearly1:
      if (!DayOfMonthClamped(x.Year, FMonth, FDay, result)) return d;
      if (d > result) DayOfMonthClamped(x.Year + 1, FMonth, FDay, result);
      break;
    case rtYearly2:
      if (!NthDayOfMonth(x.Year, FMonth, FWeekNumber, FNthWeekDays, result)) return d;
      if (d > result) NthDayOfMonth(x.Year + 1, FMonth, FWeekNumber, FNthWeekDays, result);
      break;
  }
  return result;
}

// The first occurrence on or after the start. An interval counts its weeks, months or years from
// the start's own: when the start's week, month or year has no occurrence left, the first one
// lies Number of them on, not in the next one.
TDateTime TRepeatInfo::FirstDate(TDateTime start) const {
  TDateTime first = FirstOccurrence(start);
  if (FNumber <= 1) return first;
  Ymd s = DecodeYmd(start), f = DecodeYmd(first);
  TDateTime period;
  switch (FRepeatType) {
    case rtDaily:
      return first;
    case rtWeekly:
      period = start - DaysIntoWeek(start);
      if (first < period + 7) return first;
      return FirstOccurrence(period + 7.0 * FNumber);
    case rtMonthly1:
    case rtMonthly2:
      if (f.Year == s.Year && f.Month == s.Month) return first;
      return TryIncMonth(start - (s.Day - 1), FNumber, period) ? FirstOccurrence(period) : first;
    case rtYearly1:
    case rtYearly2:
      if (f.Year == s.Year) return first;
      return TryEncodeDate(s.Year + FNumber, 1, 1, period) ? FirstOccurrence(period) : first;
  }
  return first;
}

TDateTime TRepeatInfo::NextOccurrence(TDateTime d) const {
  TDateTime moved;
  switch (FRepeatType) {
    case rtDaily:
      return d + FNumber;
    case rtWeekly: {
      TDateTime v = FirstOccurrence(d + 1);
      if (DaysIntoWeek(v) > DaysIntoWeek(d)) return v;
      return v + 7.0 * (FNumber - 1);  // the pattern wrapped into the next week
    }
    case rtMonthly1:
      return TryIncMonth(d, FNumber, moved) ? FirstOccurrence(moved) : d;
    case rtMonthly2:
      return TryIncMonth(d - (DecodeYmd(d).Day - 1), FNumber, moved) ? FirstOccurrence(moved) : d;
    case rtYearly1:
    case rtYearly2:
      return TryEncodeDate(DecodeYmd(d).Year + FNumber, 1, 1, moved) ? FirstOccurrence(moved) : d;
  }
  return d;
}

void TRepeatInfo::BuildDates() const {
  FDatesStale = false;
  FDates.clear();
  TDateTime a = FirstDate(std::max(FStartDate, kFirstGeneratedDate));
  TDateTime today = DateOf(NowUTC());
  TDateTime horizon = std::min(HorizonFrom(a), HorizonFrom(std::max(today, kFirstGeneratedDate)));
  if (FRepeatEndType == retOccurrence && FOccurCount < 0) FOccurCount = 0;
  if (FRepeatEndType == retDate && FStartDate > FEndDate) FEndDate = FStartDate;
  int limit = MaxDates;
  if (FRepeatEndType == retOccurrence) limit = std::min(MaxDates, FOccurCount);
  if (FRepeatEndType == retDate) horizon = std::min(horizon, FEndDate);
  if (a != 0 && limit != 0) {
    FDates.reserve(static_cast<size_t>(limit));
    while (a <= horizon && static_cast<int>(FDates.size()) < limit) {
      FDates.push_back(a);
      TDateTime next = NextOccurrence(a);
      // An interval of 0, or a pattern that cannot go on within the calendar, would list the
      // same date again: the list ends there.
      if (next <= a) break;
      a = next;
    }
  }
  if (FRepeatEndType != retDate) FEndDate = FDates.empty() ? FStartDate : FDates.back();
  if (FRepeatEndType != retOccurrence) FOccurCount = static_cast<int>(FDates.size());
}

}  // namespace qb
