/*
 * Carries Outlook's one reminder to and from the server item's first alarm. Both directions reduce
 * a reminder to the UTC moment it fires, counted from ReminderBaseTimes, so that a copy back and
 * forth compares as unchanged.
 */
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

// The moment a reminder fires in UTC; 0 when the time it counts from is missing.
TDateTime FiringTime(const TCDReminder& Reminder, const TOutlookTimes& Times) {
  if (Reminder.Period() == rpDateTime) return Reminder.DateTime();
  const TDateTime base = Reminder.RelatedToEnd() ? Times.End : Times.Start;
  // A relative reminder steps back its minutes from its base: 2 periods of rpHours before a start
  // moves it back 120 minutes. An rpDateTime reminder returns its own moment, so PeriodMinutes's 0
  // for it is never used here.
  return base == 0 ? 0 : IncMinute(base, -ReminderMinutes(Reminder));
}

bool SameFiringTime(const TCDReminder& A, const TCDReminder& B, const TOutlookTimes& Times) {
  const TDateTime a = FiringTime(A, Times), b = FiringTime(B, Times);
  // When either moment cannot be told, the triggers themselves are compared instead.
  return a != 0 && b != 0 ? SameOutlookTime(a, b) : SameTrigger(A, B);
}

// Whole minutes from the reminder to the start, held within Outlook's 32-bit field.
int MinutesBefore(TDateTime Start, TDateTime Reminder) {
  // TDateTime counts days, so half a day between reminder and start gives 0.5 * 1440 = 720
  // minutes; a reminder after the start gives a negative count.
  const double minutes = std::round((Start - Reminder) * kMinutesPerDay);
  return static_cast<int>(std::clamp(minutes, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                     static_cast<double>(std::numeric_limits<int32_t>::max())));
}

}  // namespace

void CopyReminderToItem(const SPropValue& ReminderSet, const SPropValue& MinBefore, const SPropValue& ReminderTime,
                        const TOutlookTimes& Times, TCDItem& Item) {
  if (!PropValueIsTrue(ReminderSet)) {
    while (Item.ReminderCount() > 0) Item.DeleteReminder(0);
    return;
  }
  const bool had = Item.ReminderCount() > 0;
  // Starting from a copy of the existing first alarm keeps its other fields; when Outlook has
  // neither minutes nor a time, that copy stays as it was.
  TCDReminder reminder = had ? *Item.GetReminder(0) : TCDReminder(Item.Calendar());
  // A count of 2880 becomes 2 periods of rpDays and 90 becomes 90 of rpMinutes; 0 is a multiple of
  // a day and becomes 0 days.
  if (const auto* minutes = std::get_if<int32_t>(&MinBefore.Value); minutes && PROP_TYPE(MinBefore.ulPropTag) == PT_LONG) {
    const bool wholeDays = *minutes % kMinutesPerDay == 0;
    reminder.SetPeriod(wholeDays ? rpDays : rpMinutes);
    reminder.SetPeriodsCount(wholeDays ? *minutes / kMinutesPerDay : *minutes);
    reminder.SetRelatedToEnd(false);
  } else if (const TDateTime time = PropValueToUTCTime(ReminderTime); time != 0) {
    reminder.SetPeriod(rpDateTime);
    reminder.SetDateTime(time);
  }
  if (!had) {
    reminder.SetMethod(rmPopUp);
    Item.AddReminder(reminder);
  } else if (!SameFiringTime(*Item.GetReminder(0), reminder, Times)) {
    reminder.SetMethod(rmPopUp);
    Item.SetReminder(0, reminder);
  }
}

void WriteReminderProps(TMAPIProps& Props, uint32_t ReminderTimeTag, uint32_t MinBeforeTag, const TCDItem& Item,
                        const TOutlookTimes& Times) {
  if (Item.ReminderCount() == 0) {
    Props.DeleteProp(ReminderTimeTag);
    Props.DeleteProp(MinBeforeTag);
    return;
  }
  const TCDReminder& reminder = *Item.GetReminder(0);
  const TDateTime moment = FiringTime(reminder, Times);
  if (moment != 0) Props.SetDateTimeProp(ReminderTimeTag, moment);
  else Props.DeleteProp(ReminderTimeTag);
  // A reminder counted from the start writes its own minutes; an absolute one, or one counted from
  // the end, derives them from the start and the moment.
  if (reminder.Period() != rpDateTime && !reminder.RelatedToEnd()) {
    Props.SetProp(MinBeforeTag, static_cast<int>(std::clamp<int64_t>(ReminderMinutes(reminder),
                                                                      std::numeric_limits<int32_t>::min(),
                                                                      std::numeric_limits<int32_t>::max())));
  } else if (Times.Start != 0 && moment != 0) {
    Props.SetProp(MinBeforeTag, MinutesBefore(Times.Start, moment));
  } else {
    Props.DeleteProp(MinBeforeTag);
  }
}

}  // namespace qb
