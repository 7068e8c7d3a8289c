#pragma once
// Calendar item times as Outlook keeps them. Outlook holds an appointment's start and end as
// UTC moments, an all-day appointment's as local midnight, and a task's dates as they stand. The
// server item holds wall times in their zones; a time without a zone (floating, RFC 5545 3.3.5)
// is the same wall time wherever the user is, so Outlook shows it in the machine's local time.
//
// Copying to Outlook writes these values and the compare test compares them, so an item copied
// either way compares equal to what it was copied from.

#include "caldav/time_zones.h"
#include "foundation/date_time.h"

namespace qb {

class TCDEvent;
class TCDItem;
class TCDTask;

struct TOutlookTimes {
  TDateTime Start = 0;
  TDateTime End = 0;  // a task's due date
};

// A wall time in Zone (the machine's local time when Zone is null) as a UTC moment, and back;
// 0 stays 0.
TDateTime WallToUTC(const TBundledTimeZone* Zone, TDateTime Wall);
TDateTime UTCToWall(const TBundledTimeZone* Zone, TDateTime UTC);

// An all-day event's first day and the day after its last, as local dates; any other event's
// start and end in UTC. An event without an end ends at its start (RFC 5545 3.6.1).
TOutlookTimes EventTimesForOutlook(const TCDEvent& Event);
// A task's start and due time: a time in a zone in UTC, a date or floating time as it stands.
TOutlookTimes TaskTimesForOutlook(const TCDTask& Task);
// The moments in UTC from which an item's reminders count: its start and its end (a task's due
// time); a date (all-day included) from its local midnight, a floating time as local time. 0 for
// a time the item lacks.
TOutlookTimes ReminderBaseTimes(const TCDItem& Item);

// Whether two times are the same to the millisecond, the resolution in which Outlook keeps them.
bool SameOutlookTime(TDateTime A, TDateTime B);

}  // namespace qb
