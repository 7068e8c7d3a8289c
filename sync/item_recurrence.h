#pragma once
// An item's recurrence between Outlook's binary pattern (npAppRecurrenceState,
// npTaskRecurrenceState) and the server item's RRULE.

#include <optional>
#include <string>

#include "caldav/recurrence_pattern.h"
#include "outlook_store/mapi_props.h"

namespace qb {

class TCDEvent;
class TCDItem;
class TCDTask;

// Outlook to server: with IsRecurring true and a binary pattern, the rule of that pattern for
// the item's start (the item's times already copied); otherwise no rule. A rule that reads as
// the same recurrence as the item's own keeps the item's text.
void CopyRecurrenceToItem(const mapi::SPropValue& IsRecurring, const mapi::SPropValue& Pattern, TCDItem& Item);

// Server to Outlook: the pattern of the item's rule, or nothing when it has none.
std::optional<TRecurrenceBlob> AppointmentRecurrenceBlob(const TCDEvent& Event);
std::optional<TRecurrenceBlob> TaskRecurrenceBlob(const TCDTask& Task);

}  // namespace qb
