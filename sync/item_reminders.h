#pragma once
// An Outlook item's one reminder and the server item's first alarm. Outlook keeps whether the
// item has a reminder (npReminderSet), the minutes before the start (npReminderMinBefore) and
// the moment it fires in UTC (npReminderTime); the server item may have several alarms, of
// which the first is Outlook's.

#include "outlook_store/mapi_props.h"
#include "sync/item_times.h"

namespace qb {

class TCDItem;

// Outlook to server. Without a reminder in Outlook every alarm of the item goes. Otherwise the
// first alarm takes Outlook's, counted from the start: whole days when the minutes are a multiple
// of a day, else minutes; without minutes, the moment when Outlook has one. An alarm that already
// fires at that moment stays as it is (whatever it counts from); further alarms stay. Times are
// the item's ReminderBaseTimes, its times already copied.
void CopyReminderToItem(const mapi::SPropValue& ReminderSet, const mapi::SPropValue& MinBefore,
                        const mapi::SPropValue& ReminderTime, const TOutlookTimes& Times, TCDItem& Item);

// Server to Outlook: the moment the item's first alarm fires (npReminderTime, UTC) and the
// minutes from it to the start (npReminderMinBefore), Times being the item's ReminderBaseTimes.
// What cannot be told without a start or end the item lacks is deleted, and so are both without
// an alarm.
void WriteReminderProps(TMAPIProps& Props, uint32_t ReminderTimeTag, uint32_t MinBeforeTag, const TCDItem& Item,
                        const TOutlookTimes& Times);

}  // namespace qb
