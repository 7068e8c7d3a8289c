#include "caldav/reminder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "caldav/calendar_item.h"
#include "caldav/ical_text.h"
#include "foundation/ical_values.h"
#include "platform/rtl/text.h"
#include "foundation/time_conversions.h"

namespace qb {
namespace {

// The span a relative reminder stands before its start or end, in seconds.
int64_t SpanSeconds(const TCDReminder& Reminder) {
  static constexpr int64_t kUnit[] = {60, 3600, SecsPerDay, 7 * SecsPerDay};
  return Reminder.Period() == rpDateTime ? 0 : kUnit[Reminder.Period()] * Reminder.PeriodsCount();
}

void SetPeriod(TCDReminder& Reminder, TReminderPeriod Period, int64_t Count) {
  Reminder.SetPeriod(Period);
  Reminder.SetPeriodsCount(static_cast<int>(std::min<int64_t>(Count, INT_MAX)));
}

}  // namespace

TDateTime TCDReminder::DateTimeInDefaultTZ() const {
  return FDateTime == 0 ? 0 : UTCToZone(DefaultZoneOf(FCalendar), FDateTime);
}

void TCDReminder::SetDateTimeInDefaultTZ(TDateTime Value) {
  FDateTime = Value == 0 ? 0 : ZoneToUTC(DefaultZoneOf(FCalendar), Value);
}

TDateTime TCDReminder::DateTimeInLocalTZ() const { return UTCToLocalDateTime(FDateTime); }

void TCDReminder::SetDateTimeInLocalTZ(TDateTime Value) {
  FDateTime = Value == 0 ? 0 : LocalToUTCDateTime(Value);
}

std::string FormatTriggerDuration(TReminderPeriod Period, int Count) {
  switch (Period) {
    case rpMinutes: return "-PT" + IntToStr(Count) + "M";
    case rpHours: return "-PT" + IntToStr(Count) + "H";
    case rpDays: return "-P" + IntToStr(Count) + "D";
    case rpWeeks: return "-P" + IntToStr(int64_t{7} * Count) + "D";
    case rpDateTime: break;
  }
  return "";
}

void ParseTriggerDuration(std::string_view Line, TCDReminder& Reminder) {
  int64_t seconds = 0;
  if (!ParseICalDurationSeconds(ICalPropValue(Line), seconds)) seconds = 0;
  const bool after = seconds > 0;
  seconds = std::llabs(seconds);
  if (after && seconds % SecsPerDay == 0) {
    const int64_t days = seconds / SecsPerDay;
    if (days % 7 == 0) SetPeriod(Reminder, rpWeeks, days / 7);
    else SetPeriod(Reminder, rpDays, days);
  } else if (seconds > 0 && seconds % 3600 == 0) {
    SetPeriod(Reminder, rpHours, seconds / 3600);
  } else {
    SetPeriod(Reminder, rpMinutes, seconds / 60);
  }
}

void ReadTrigger(std::string_view Line, TCDReminder& Reminder) {
  if (SameText(GetICalParam(Line, "VALUE"), "DATE-TIME")) {
    Reminder.SetPeriod(rpDateTime);
    Reminder.SetDateTime(ParseICalDateTime(Line));
    Reminder.SetRelatedToEnd(false);
  } else {
    ParseTriggerDuration(Line, Reminder);
    Reminder.SetRelatedToEnd(SameText(GetICalParam(Line, "RELATED"), "END"));
  }
}

std::string FormatTrigger(const TCDReminder& Reminder, std::string_view Params) {
  const std::string params(Params);
  if (Reminder.Period() == rpDateTime)
    return "TRIGGER;VALUE=DATE-TIME" + params + ":" + FormatICalDateTime(Reminder.DateTime()) + "Z";
  return std::string(Reminder.RelatedToEnd() ? "TRIGGER;RELATED=END" : "TRIGGER;RELATED=START") + params + ":" +
         FormatTriggerDuration(Reminder.Period(), Reminder.PeriodsCount());
}

bool SameTrigger(const TCDReminder& A, const TCDReminder& B) {
  if ((A.Period() == rpDateTime) != (B.Period() == rpDateTime)) return false;
  if (A.Period() == rpDateTime) return FormatICalDateTime(A.DateTime()) == FormatICalDateTime(B.DateTime());
  return A.RelatedToEnd() == B.RelatedToEnd() && SpanSeconds(A) == SpanSeconds(B);
}

}  // namespace qb
