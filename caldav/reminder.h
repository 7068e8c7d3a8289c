#pragma once
// TCDReminder: one alarm (VALARM) of a calendar item, either relative (a number of minutes,
// hours, days or weeks before the start, or before the end when its trigger says RELATED=END)
// or absolute (a moment in UTC), either a pop-up or an e-mail. The item keeps its reminders in
// the order of its VALARM blocks and edits those blocks when a reminder is added, replaced or
// removed (caldav/calendar_item.h).
//
//   BEGIN:VALARM
//   X-WR-ALARMUID:20240115T1430001234
//   ACTION:DISPLAY
//   DESCRIPTION:Event reminder
//   TRIGGER;RELATED=START:-PT15M          or  TRIGGER;VALUE=DATE-TIME:20240301T080000Z
//   END:VALARM
//
// The "no alarm" placeholder that some clients write (ACTION:NONE, or a trigger in 1976) is no
// reminder: it has no TCDReminder and stays in the text as it is.

#include <string>
#include <string_view>

#include "foundation/date_time.h"
#include "platform/rtl/string_list.h"

namespace qb {

class TCDCalendar;

enum TReminderPeriod { rpMinutes, rpHours, rpDays, rpWeeks, rpDateTime };
enum TReminderMethod { rmPopUp, rmEmail };

class TCDReminder : public TObject {
 public:
  // A pop-up 0 minutes before the start; Calendar (may be null) gives the default zone.
  explicit TCDReminder(const TCDCalendar* Calendar = nullptr) : FCalendar(Calendar) {}

  TReminderMethod Method() const { return FMethod; }
  void SetMethod(TReminderMethod Value) { FMethod = Value; }
  TReminderPeriod Period() const { return FPeriod; }
  void SetPeriod(TReminderPeriod Value) { FPeriod = Value; }
  // Periods before the start (the end when RelatedToEnd); not used for rpDateTime.
  int PeriodsCount() const { return FPeriodsCount; }
  void SetPeriodsCount(int Value) { FPeriodsCount = Value; }
  // Whether a relative reminder counts back from the end of an event (the due time of a task)
  // rather than from its start.
  bool RelatedToEnd() const { return FRelatedToEnd; }
  void SetRelatedToEnd(bool Value) { FRelatedToEnd = Value; }
  // The moment of an absolute reminder in UTC; 0 = none.
  TDateTime DateTime() const { return FDateTime; }
  void SetDateTime(TDateTime Value) { FDateTime = Value; }

  // DateTime in the calendar's default zone (UTC when it has none) or in the machine's local
  // time, and back; 0 stays 0.
  TDateTime DateTimeInDefaultTZ() const;
  void SetDateTimeInDefaultTZ(TDateTime Value);
  TDateTime DateTimeInLocalTZ() const;
  void SetDateTimeInLocalTZ(TDateTime Value);

  const TCDCalendar* Calendar() const { return FCalendar; }

 private:
  TReminderMethod FMethod = rmPopUp;
  TReminderPeriod FPeriod = rpMinutes;
  int FPeriodsCount = 0;
  bool FRelatedToEnd = false;
  TDateTime FDateTime = 0;
  const TCDCalendar* FCalendar;
};

// The relative trigger's duration: rpMinutes "-PT<n>M", rpHours "-PT<n>H", rpDays "-P<n>D",
// rpWeeks "-P<7n>D"; "" for rpDateTime. A reminder after the start cannot be expressed.
std::string FormatTriggerDuration(TReminderPeriod Period, int Count);

// Reads a relative TRIGGER line into Period and PeriodsCount, in whole seconds: a positive
// duration of whole days gives weeks (a multiple of 7) or days; any other gives whole hours
// when it is a multiple of an hour, else whole minutes. The sign is not read: "-P1D" is 24
// hours, "-PT1H30M" 90 minutes, "P2D" 2 days. A value that is no duration gives 0 minutes.
void ParseTriggerDuration(std::string_view Line, TCDReminder& Reminder);

// Reads a TRIGGER line into the reminder: with VALUE=DATE-TIME an absolute reminder at the time
// written (read as UTC), else a relative one (ParseTriggerDuration) that RELATED=END relates to
// the end.
void ReadTrigger(std::string_view Line, TCDReminder& Reminder);
// The reminder's TRIGGER line: "TRIGGER;VALUE=DATE-TIME:yyyymmddThhnnssZ", or
// "TRIGGER;RELATED=START:" (or END) and the duration. Params (each with its ";") follow the
// system's own parameter: those of the line it replaces that the new value does not decide.
std::string FormatTrigger(const TCDReminder& Reminder, std::string_view Params = {});
// Whether two reminders fire at the same moment: the same absolute time, or the same span before
// the same end of the item, whatever the unit it is counted in.
bool SameTrigger(const TCDReminder& A, const TCDReminder& B);

}  // namespace qb
