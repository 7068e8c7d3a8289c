#include "sync/item_reminders.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "caldav/calendar_item.h"
#include "sync/item_times.h"

namespace qb {

using namespace mapi;

namespace {

constexpr int kMinutesPerDay = 1440;

// Minutes per period; an absolute reminder has no factor.
int64_t PeriodMinutes(TReminderPeriod Period) {
  switch (Period) {
    case rpMinutes: return 1;
    case rpHours: return 60;
    case rpDays: return kMinutesPerDay;
    case rpWeeks: return 7 * kMinutesPerDay;
    case rpDateTime: break;
  }
  return 0;
}

int64_t ReminderMinutes(const TCDReminder& Reminder) {
  return PeriodMinutes(Reminder.Period()) * Reminder.PeriodsCount();
}

// Whether two reminders fire at the same time before the start, or at the same moment.
bool SameFiringTime(const TCDReminder& A, const TCDReminder& B) {
  if ((A.Period() == rpDateTime) != (B.Period() == rpDateTime)) return false;
  if (A.Period() == rpDateTime) return SameOutlookTime(A.DateTime(), B.DateTime());
  return ReminderMinutes(A) == ReminderMinutes(B);
}

// Whole minutes from the reminder to the start, held within Outlook's 32-bit field.
int MinutesBefore(TDateTime Start, TDateTime Reminder) {
  const double minutes = std::round((Start - Reminder) * kMinutesPerDay);
  return static_cast<int>(std::clamp(minutes, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                     static_cast<double>(std::numeric_limits<int32_t>::max())));
}

}  // namespace

void CopyReminderToItem(const SPropValue& ReminderSet, const SPropValue& MinBefore, const SPropValue& ReminderTime,
                        TCDItem& Item) {
  if (!PropValueIsTrue(ReminderSet)) {
    while (Item.ReminderCount() > 0) Item.DeleteReminder(0);
    return;
  }
  const bool had = Item.ReminderCount() > 0;
  TCDReminder reminder = had ? *Item.GetReminder(0) : TCDReminder(Item.Calendar());
  if (const auto* minutes = std::get_if<int32_t>(&MinBefore.Value); minutes && PROP_TYPE(MinBefore.ulPropTag) == PT_LONG) {
    const bool wholeDays = *minutes % kMinutesPerDay == 0;
    reminder.SetPeriod(wholeDays ? rpDays : rpMinutes);
    reminder.SetPeriodsCount(wholeDays ? *minutes / kMinutesPerDay : *minutes);
  } else if (const TDateTime time = PropValueToUTCTime(ReminderTime); time != 0) {
    reminder.SetPeriod(rpDateTime);
    reminder.SetDateTime(time);
  }
  if (!had) {
    reminder.SetMethod(rmPopUp);
    Item.AddReminder(reminder);
  } else if (!SameFiringTime(*Item.GetReminder(0), reminder)) {
    reminder.SetMethod(rmPopUp);
    Item.SetReminder(0, reminder);
  }
}

void WriteReminderProps(TMAPIProps& Props, uint32_t ReminderTimeTag, uint32_t MinBeforeTag, const TCDItem& Item,
                        TDateTime Start) {
  if (Item.ReminderCount() == 0) {
    Props.DeleteProp(ReminderTimeTag);
    Props.DeleteProp(MinBeforeTag);
    return;
  }
  const TCDReminder& reminder = *Item.GetReminder(0);
  if (reminder.Period() == rpDateTime) {
    Props.SetDateTimeProp(ReminderTimeTag, reminder.DateTime());
    if (Start != 0 && reminder.DateTime() != 0) Props.SetProp(MinBeforeTag, MinutesBefore(Start, reminder.DateTime()));
    else Props.DeleteProp(MinBeforeTag);
    return;
  }
  const int64_t minutes = ReminderMinutes(reminder);
  if (Start != 0) Props.SetDateTimeProp(ReminderTimeTag, IncMinute(Start, -minutes));
  else Props.DeleteProp(ReminderTimeTag);
  Props.SetProp(MinBeforeTag, static_cast<int>(std::clamp<int64_t>(minutes, std::numeric_limits<int32_t>::min(),
                                                                    std::numeric_limits<int32_t>::max())));
}

}  // namespace qb
