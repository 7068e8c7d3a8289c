/*
 * Converts a server item's wall times into the values Outlook keeps and into the UTC moments its
 * reminders count from; 0 stands for a missing time throughout and is never converted.
 */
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
  // Without a zone, or without a time, the value is kept as it stands, so a task's date or
  // floating time is not shifted.
  return Zone != nullptr && Value != 0 ? ZoneToUTC(*Zone, Value) : Value;
}

}  // namespace

TOutlookTimes TaskTimesForOutlook(const TCDTask& Task) {
  return {TaskTime(Task.StartTimeTZ(), Task.StartTime()), TaskTime(Task.DueTimeTZ(), Task.DueTime())};
}

TOutlookTimes ReminderBaseTimes(const TCDItem& Item) {
  // Unlike TaskTimesForOutlook, a task time without a zone is read as local time here, so its
  // reminder counts from a real moment.
  if (const auto* task = dynamic_cast<const TCDTask*>(&Item))
    return {WallToUTC(task->StartTimeTZ(), task->StartTime()), WallToUTC(task->DueTimeTZ(), task->DueTime())};
  // An item that is neither a task nor an event raises std::bad_cast here.
  const auto& event = dynamic_cast<const TCDEvent&>(Item);
  const TOutlookTimes times = EventTimesForOutlook(event);
  if (!event.AllDay()) return times;
  return {WallToUTC(nullptr, times.Start), WallToUTC(nullptr, times.End)};
}

bool SameOutlookTime(TDateTime A, TDateTime B) { return MilliSecondsOf(A) == MilliSecondsOf(B); }

}  // namespace qb
