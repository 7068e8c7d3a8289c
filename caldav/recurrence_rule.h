#pragma once
// The recurrence as rule text: RFC 5545 RRULE values ("FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10") are
// read and written, vCalendar 1.0 rules ("W1 MO TU #10") are read and, when asked for, written.
//
// The rule's end (UNTIL, or the date at the end of a vCalendar rule) has to agree with the
// item's start: a DATE start takes a DATE end, a start with a zone a UTC end, a floating start a
// floating end. The end is read back into whole days in the frame in which the caller set the
// TRepeatInfo's StartDate, so the caller says where that start stands (TRuleStart).

#include <string>
#include <string_view>

#include "caldav/recurrence.h"

namespace qb {

// A zone in which the item's start is a wall time.
class TRuleZone {
 public:
  virtual ~TRuleZone() = default;
  virtual TDateTime ToUniversalTime(TDateTime wallTime) const = 0;
  virtual TDateTime ToLocalTime(TDateTime utcTime) const = 0;
};

// UTC as a zone, for a start written with "Z".
const TRuleZone& UTCRuleZone();

// The item's start as seen by the rule: Time is the start as a wall time in Zone, in the frame
// of the TRepeatInfo's StartDate (only its time of day counts); IsDate for an all-day (DATE)
// start; Zone nullptr for a floating start.
struct TRuleStart {
  TDateTime Time = 0;
  bool IsDate = false;
  const TRuleZone* Zone = nullptr;
};

// RRULE text when the text contains "FREQ", else vCalendar 1.0 text; an empty text changes
// nothing. Bad numbers and dates raise EConvertError, a vCalendar rule with too few items
// EListError. A count below 1 reads as 1; a frequency the model has no pattern for (HOURLY, none),
// and a rule whose nearest pattern would fall on days the rule does not (ParseRRule), as the
// occurrence at the start alone.
void ParseRepeatRule(std::string_view text, TRepeatInfo& repeatInfo, const TRuleStart& start);
// A count below 1 raises ERecurrenceError: no text can say it.
std::string FormatRepeatRule(const TRepeatInfo& repeatInfo, bool vcal10, const TRuleStart& start);

void ParseRRule(std::string_view text, TRepeatInfo& repeatInfo, const TRuleStart& start);
std::string FormatRRule(const TRepeatInfo& repeatInfo, const TRuleStart& start);

// Whether two rule texts read into the same recurrence from that start, so that the text the
// model writes for the one is no edit of the other; false when either cannot be read.
bool SameRecurrence(std::string_view a, std::string_view b, const TRuleStart& start);

// 1-7 for "MO" ... "SU" (exact case, exactly two characters), -1 otherwise.
int RRuleWeekdayIndex(std::string_view code);
// The text before the first "," (all of it when there is none).
std::string FirstListItem(std::string_view value);
// The default for an empty value, else the date of its first eight characters "yyyymmdd";
// EConvertError when they are not a date.
TDateTime ParseRuleDate(std::string_view value, TDateTime defaultValue);

}  // namespace qb
