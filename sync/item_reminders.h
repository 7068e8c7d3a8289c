#pragma once
// An Outlook item's one reminder and the server item's first alarm. Outlook keeps whether the
// item has a reminder (npReminderSet), the minutes before the start (npReminderMinBefore) and
// the moment it fires in UTC (npReminderTime); the server item may have several alarms, of
// which the first is Outlook's.

#include "outlook_store/mapi_props.h"

namespace qb {

class TCDItem;

// Outlook to server. Without a reminder in Outlook every alarm of the item goes. Otherwise the
// first alarm takes Outlook's: whole days when the minutes are a multiple of a day, else minutes;
// without minutes, the moment when Outlook has one. An alarm that already fires at that time
// keeps its block as it is (its action and texts included); further alarms stay.
void CopyReminderToItem(const mapi::SPropValue& ReminderSet, const mapi::SPropValue& MinBefore,
                        const mapi::SPropValue& ReminderTime, TCDItem& Item);

// Server to Outlook: npReminderTime and npReminderMinBefore of the item's first alarm, Start
// being the moment in UTC the alarm counts from (0 for an item without a start, which then keeps
// only what does not need it). Without an alarm both go.
void WriteReminderProps(TMAPIProps& Props, uint32_t ReminderTimeTag, uint32_t MinBeforeTag, const TCDItem& Item,
                        TDateTime Start);

}  // namespace qb
