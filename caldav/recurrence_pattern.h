#pragma once
// The recurrence as Outlook keeps it: the binary recurrence pattern of an appointment or a task
// (the RecurrencePattern of Outlook's published calendar object format), read into and written
// from a TRepeatInfo through the intermediate record TRecurrenceData. Deleted and changed
// occurrences are passed over when reading and never written.

#include <array>
#include <cstdint>
#include <span>

#include "caldav/recurrence.h"

namespace qb {

struct TRecurrenceData {
  uint8_t Kind = 0;           // the TRepeatType order: 0 daily ... 5 yearly on the n-th weekday
  uint32_t Period = 0;        // days, weeks or months; 12 times the years for the yearly kinds
  uint8_t EndKind = 0;        // 0 end at a date, 1 after Count occurrences, 2 no end
  uint32_t Count = 0;         // occurrences, for EndKind 1
  uint32_t PatternValue = 0;  // weekly: day mask (bit 0 Sunday); on a day: the day; n-th: weekday mask
  uint32_t Month = 0;         // 1-12, yearly kinds
  uint32_t WeekNumber = 0;    // 1-4, 5 the last; n-th weekday kinds
  TDateTime StartDate = 0;    // first day and time of the series
  TDateTime EndDate = 0;      // last day of the series
  TDateTime Duration = 0;     // length of one occurrence, in days
  uint32_t EndTypeWord = 0;   // EndType as read
  uint32_t FirstDOW = 0;      // the first day of the week, 0 Sunday ... 6 Saturday
};

// The size in which the pattern is stored in the item's property.
constexpr size_t RecurrenceBlobSize = 84;
using TRecurrenceBlob = std::array<uint8_t, RecurrenceBlobSize>;

// Minutes since 1601-01-01 00:00, seconds dropped, and back.
int64_t DateTimeToMinutes(TDateTime value);
TDateTime MinutesToDateTime(uint32_t minutes);
// Hours * 60 + minutes of a date-time.
int TimeOfDayMinutes(TDateTime value);
// The 1-based number of the lowest set bit; 0 for an empty mask.
int LowestBitNumber(uint32_t mask);

// start is the item's start, end the last day of the series with the time of day of the item's
// end, duration the length of one occurrence.
TRecurrenceData SaveToRecurrenceData(const TRepeatInfo& repeatInfo, TDateTime start, TDateTime end,
                                     TDateTime duration);
// ERecurrenceError for a record that the pattern cannot hold (a kind, period, weekday, date or
// duration outside the format, an end after no occurrence).
TRecurrenceBlob WriteRecurrenceBlob(const TRecurrenceData& data);
// ERecurrenceError for a pattern that is short, of an unknown version, frequency or pattern
// type, or whose counts run past its end.
TRecurrenceData ReadRecurrenceBlob(std::span<const uint8_t> blob);
// Into a TRepeatInfo whose StartDate is already the item's start; ERecurrenceError for a record
// whose interval, day, weekday, week or first day of the week the model cannot hold. An end
// after no occurrence reads as an end after one.
void LoadFromRecurrenceData(const TRecurrenceData& data, TRepeatInfo& repeatInfo);

}  // namespace qb
