#pragma once
// TRepeatInfo: one recurrence in the form that the server's rule texts and Outlook's binary
// pattern can both express. A start date, a pattern, an interval and an end; every change of a
// field regenerates the occurrence dates, which completes the end: for an end at a date the
// number of occurrences, for an end after a count or no end the date of the last occurrence.
//
// Weekdays are numbered as in ISO 8601 (Monday 1 ... Sunday 7). Weeks start on WeekStart,
// Monday unless set; it tells which weekdays of a weekly pattern with an interval share a week.
// The rule texts live in caldav/recurrence_rule.h, the binary pattern in
// caldav/recurrence_pattern.h.

#include <cstdint>
#include <vector>

#include "foundation/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"

namespace qb {

// A recurrence that cannot be converted: a malformed pattern, a field out of its range.
class ERecurrenceError : public Exception {
  using Exception::Exception;
};

enum TRepeatType {
  rtDaily,
  rtWeekly,
  rtMonthly1,  // on day Day of the month
  rtMonthly2,  // on the WeekNumber-th day of the month that is one of the NthWeekDays
  rtYearly1,   // on day Day of month Month
  rtYearly2,   // on the WeekNumber-th day of month Month that is one of the NthWeekDays
};

enum TRepeatEndType {
  retOccurrence,  // after OccurCount occurrences
  retDate,        // on or before EndDate
  retNoEnd,
};

// Raises ERecurrenceError unless the value is a date-time of the years 1 to 9999.
void CheckCalendarDate(TDateTime value, const char* what);

// The N-th WeekDay (1 Monday ... 7 Sunday) of a month; N = 5 in a month that has only four such
// weekdays gives the last one. False when the month cannot be formed.
bool NthWeekdayOfMonth(int year, int month, int n, int weekDay, TDateTime& out);
// The N-th day of a month (1-4; 5 the last) that falls on one of the weekdays of WeekDays (bit 0
// Monday ... bit 6 Sunday): with Monday to Friday and 5 the month's last weekday, with Saturday
// and Sunday and 1 its first weekend day. Every month has a fourth such day. False when the month
// cannot be formed, N is not 1-5 or WeekDays names no weekday.
bool NthDayOfMonth(int year, int month, int n, uint8_t weekDays, TDateTime& out);

class TRepeatInfo : public TObject {
 public:
  // The generated list stops at this many dates.
  static constexpr int MaxDates = 10000;
  // Months from the first occurrence (and from today) to the end of the generated list.
  static constexpr int HorizonMonths = 1560;

  TRepeatInfo() = default;

  TDateTime StartDate() const { return FStartDate; }
  TRepeatType RepeatType() const { return FRepeatType; }
  TRepeatEndType RepeatEndType() const { return FRepeatEndType; }
  int OccurCount() const;
  TDateTime EndDate() const;
  // The interval: days, weeks, months or years between occurrences.
  uint8_t Number() const { return FNumber; }
  uint8_t Day() const { return FDay; }
  uint8_t WeekMask() const { return FWeekMask; }  // bit 0 Monday ... bit 6 Sunday
  uint8_t WeekNumber() const { return FWeekNumber; }  // 1-4, 5 the last
  // The weekday of an n-th pattern; of one on several weekdays, the first of them.
  uint8_t WeekDay() const { return FWeekDay; }
  // The weekdays among which an n-th pattern counts its day (bit 0 Monday ... bit 6 Sunday): one
  // weekday ("the last Friday"), or several ("the last weekday", "the first weekend day").
  uint8_t NthWeekDays() const { return FNthWeekDays; }
  uint8_t Month() const { return FMonth; }
  uint8_t WeekStart() const { return FWeekStart; }  // 1 Monday ... 7 Sunday

  // Dates are cut to whole days; a date outside the years 1 to 9999 raises ERecurrenceError.
  // The first start date (the old one being 0) runs Reset, a later one only regenerates.
  void SetStartDate(TDateTime value);
  // A new pattern runs Reset.
  void SetRepeatType(TRepeatType value);
  void SetRepeatEndType(TRepeatEndType value);
  // Setting a count switches the end to retOccurrence, setting an end date to retDate.
  void SetOccurCount(int value);
  void SetEndDate(TDateTime value);
  void SetNumber(uint8_t value);
  void SetDay(uint8_t value);
  void SetWeekMask(uint8_t value);
  void SetWeekNumber(uint8_t value);
  // Makes the n-th pattern's weekdays that one weekday (none for a value outside 1-7).
  void SetWeekDay(uint8_t value);
  // Several weekdays for the n-th pattern; WeekDay becomes the first of them. A mask naming no
  // weekday raises ERecurrenceError.
  void SetNthWeekDays(uint8_t value);
  void SetMonth(uint8_t value);
  // A weekday outside 1-7 raises ERecurrenceError.
  void SetWeekStart(uint8_t value);

  // Interval 1 and day, weekday, week of the month and month taken from the start date; the end
  // and the week start stay as they are.
  void Reset();
  void Assign(const TRepeatInfo& other);

  // The generated occurrence dates, ascending; GetDate gives 0 for an index outside the list.
  int DateCount() const;
  TDateTime GetDate(int index) const;

  // Kept and copied, not interpreted.
  int Regenerate = 0;

 private:
  void SetByteField(uint8_t& field, uint8_t value);
  // The days a weekly pattern falls on: the mask's, or the start date's weekday when the mask
  // names none (as a rule without BYDAY recurs on its start's weekday).
  uint8_t WeekDays() const;
  // The days from the start of d's week to d.
  int DaysIntoWeek(TDateTime d) const;
  TDateTime FirstOccurrence(TDateTime d) const;
  TDateTime FirstDate(TDateTime start) const;
  TDateTime NextOccurrence(TDateTime d) const;
  // A change marks the dates stale; they, the count and the end date are regenerated when next
  // read, so that a rule setting many fields regenerates about once.
  void Changed() { FDatesStale = true; }
  void BuildDates() const;
  void BuildDatesIfStale() const {
    if (FDatesStale) BuildDates();
  }

  TDateTime FStartDate = 0;
  TRepeatType FRepeatType = rtDaily;
  TRepeatEndType FRepeatEndType = retOccurrence;
  mutable int FOccurCount = 0;
  mutable TDateTime FEndDate = 0;
  uint8_t FNumber = 0;
  uint8_t FDay = 0;
  uint8_t FWeekMask = 0;
  uint8_t FWeekNumber = 0;
  uint8_t FWeekDay = 0;
  uint8_t FNthWeekDays = 0;
  uint8_t FMonth = 0;
  uint8_t FWeekStart = 1;
  mutable std::vector<TDateTime> FDates;
  mutable bool FDatesStale = false;
};

}  // namespace qb
