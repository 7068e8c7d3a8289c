#include "sync/item_times.h"

#include "caldav/calendar_event.h"
#include "caldav/calendar_task.h"
#include "foundation/time_conversions.h"

namespace qb {

TDateTime WallToUTC(const TBundledTimeZone* Zone, TDateTime Wall) {
  if (Wall == 0) return 0;
  return Zone != nullptr ? ZoneToUTC(*Zone, Wall) : LocalToUTCDateTime(Wall);
}

TDateTime UTCToWall(const TBundledTimeZone* Zone, TDateTime UTC) {
  if (UTC == 0) return 0;
  return Zone != nullptr ? UTCToZone(*Zone, UTC) : UTCToLocalDateTime(UTC);
}

TOutlookTimes EventTimesForOutlook(const TCDEvent& Event) {
  if (Event.AllDay()) return {Event.StartTime(), Event.EndTime()};
  const TDateTime start = WallToUTC(Event.StartTimeTZ(), Event.StartTime());
  const TDateTime end = Event.EndTime() != 0 ? WallToUTC(Event.EndTimeTZ(), Event.EndTime()) : start;
  return {start, end};
}

namespace {

TDateTime TaskTime(const TBundledTimeZone* Zone, TDateTime Value) {
  return Zone != nullptr && Value != 0 ? ZoneToUTC(*Zone, Value) : Value;
}

}  // namespace

TOutlookTimes TaskTimesForOutlook(const TCDTask& Task) {
  return {TaskTime(Task.StartTimeTZ(), Task.StartTime()), TaskTime(Task.DueTimeTZ(), Task.DueTime())};
}

TDateTime TaskReminderBase(const TCDTask& Task) { return WallToUTC(Task.StartTimeTZ(), Task.StartTime()); }

bool SameOutlookTime(TDateTime A, TDateTime B) { return MilliSecondsOf(A) == MilliSecondsOf(B); }

}  // namespace qb
