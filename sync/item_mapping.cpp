/*
 * Maps single Outlook appointments and tasks to and from the server's events and tasks. The
 * Outlook side is read as one column vector, indexed by enums that follow the order of the tag
 * arrays. A copy to the server sets each mapped field. Privacy, description, priority and
 * completion are written only when their meaning differs, so the server's own text survives. A
 * copy to Outlook puts every mapped property into one batch and saves it. The compare readers and
 * SameCalendarItem pair a new server item with an unpaired Outlook item by title and exact times.
 */
#include "sync/item_mapping.h"

#include "caldav/calendar_event.h"
#include "caldav/calendar_task.h"
#include "foundation/time_conversions.h"
#include "outlook_store/msg_store.h"
#include "platform/rtl/format.h"
#include "sync/categories_text.h"
#include "sync/item_recurrence.h"
#include "sync/item_reminders.h"
#include "sync/item_times.h"
#include "sync/outlook_item.h"
#include "sync/sync_log.h"
#include "sync/time_zone_names.h"

namespace qb {

using namespace mapi;

namespace {

// The appointment column set, in this order.
enum TAppointmentColumn {
  // Each value indexes the vector ReadOutlookProps returns, so it must keep the position of its
  // tag in AppointmentColumns; a new column goes at the same place in both.
  acAllDay, acStart, acEnd, acSubject, acBody, acLocation, acReminderSet, acReminderMinBefore, acPrivate,
  acCategories, acIsRecurring, acRecurrenceState, acTimeZoneStart, acTimeZoneEnd, acReminderTime
};

// The named-property tags are asked of the store each time, so the array is built anew for every
// copy.
SPropTagArray AppointmentColumns(TMsgStore& Store) {
  return {Store.GetPropertyID(npAppAllDayEvent),     Store.GetPropertyID(npAppointmentStart),
          Store.GetPropertyID(npAppointmentEnd),     PR_SUBJECT_W,
          PR_BODY_W,                                 Store.GetPropertyID(npAppLocation),
          Store.GetPropertyID(npReminderSet),        Store.GetPropertyID(npReminderMinBefore),
          Store.GetPropertyID(npPrivate),            Store.GetPropertyID(npCategories),
          Store.GetPropertyID(npAppIsRecurring),     Store.GetPropertyID(npAppRecurrenceState),
          Store.GetPropertyID(npAppTimeZoneStart),   Store.GetPropertyID(npAppTimeZoneEnd),
          Store.GetPropertyID(npReminderTime)};
}

// The task column set, in this order.
enum TTaskColumn {
  // Each value indexes the task column vector and must keep its tag's position in TaskColumns.
  tcStart, tcDue, tcSubject, tcBody, tcImportance, tcPercentComplete, tcReminderSet, tcReminderMinBefore,
  tcReminderTime, tcPrivate, tcCategories, tcIsRecurring, tcRecurrenceState
};

SPropTagArray TaskColumns(TMsgStore& Store) {
  return {Store.GetPropertyID(npTaskStartDate),     Store.GetPropertyID(npTaskDueDate),
          PR_SUBJECT_W,                             PR_BODY_W,
          PR_IMPORTANCE,                            Store.GetPropertyID(npTaskPercentCompl),
          Store.GetPropertyID(npReminderSet),       Store.GetPropertyID(npReminderMinBefore),
          Store.GetPropertyID(npReminderTime),      Store.GetPropertyID(npPrivate),
          Store.GetPropertyID(npCategories),        Store.GetPropertyID(npTaskIsRecurring),
          Store.GetPropertyID(npTaskRecurrenceState)};
}

// Outlook's importance (PR_IMPORTANCE) and the task's priority: low 0 is 9, high 2 is 1, normal 1
// (or none) is 5; back, 1-4 are high, 6-9 low, anything else normal.
constexpr int kImportanceLow = 0, kImportanceNormal = 1, kImportanceHigh = 2;

// A PT_LONG value of 0 gives 9 and 2 gives 1; the value 1, any other number, a missing value or
// another type gives 5.
int PriorityOfImportance(const SPropValue& Importance) {
  const auto* value = std::get_if<int32_t>(&Importance.Value);
  if (value == nullptr || PROP_TYPE(Importance.ulPropTag) != PT_LONG) return 5;
  return *value == kImportanceLow ? 9 : *value == kImportanceHigh ? 1 : 5;
}

// For example, priority 3 gives high (2), 7 gives low (0), and 0 or 5 gives normal (1). The round
// trip is lossy: 3 becomes high and comes back as 1.
int ImportanceOfPriority(int Priority) {
  if (Priority >= 1 && Priority <= 4) return kImportanceHigh;
  if (Priority >= 6 && Priority <= 9) return kImportanceLow;
  return kImportanceNormal;
}

// The shared zone of an Outlook time-zone definition; null when it names none the table knows.
const TBundledTimeZone* ZoneOfDefinition(const SPropValue& Definition) {
  // An empty key name skips the table lookup.
  const std::string id = GetTimeZoneKeyName(Definition);
  return id.empty() ? nullptr : TBundledTimeZone::GetTimeZone(id);
}

// The zone Outlook names, else the event's own. A timed event without zone of its own (a new
// event, or one that was all-day) takes the calendar's default zone rather than floating; a
// floating event the server holds stays floating.
const TBundledTimeZone* EventZone(const TBundledTimeZone* OutlookZone, const TBundledTimeZone* Current,
                                  bool Floating, const TCDEvent& Event) {
  // For example, an event whose Outlook definition names no known zone keeps its current start
  // zone. If it has none and is not floating, it gets the calendar default.
  if (OutlookZone != nullptr) return OutlookZone;
  // Only a timed event with no zone that is not floating gets here, such as a new event or one
  // that was all-day.
  if (Current == nullptr && !Floating) return &DefaultZoneOf(Event.Calendar());
  return Current;
}

void CopyPrivacyToItem(const SPropValue& Private, TCDItem& Item) {
  // Only a change of privacy is written, so that an item without CLASS, or with a CLASS that
  // reads as private (CONFIDENTIAL), keeps its text while Outlook says the same.
  const bool isPrivate = PropValueIsTrue(Private);
  // For example, Outlook private with the item already epPrivate writes nothing; Outlook not
  // private with the item epPrivate resets it to epDefault.
  if (isPrivate != (Item.Privacy() == epPrivate)) Item.SetPrivacy(isPrivate ? epPrivate : epDefault);
}

// Outlook drops one line break at the end of a text it returns: a description that differs from
// Outlook's only by it stays as the server wrote it.
void CopyDescriptionToItem(const std::string& Body, TCDItem& Item) {
  // For example, a server "Note\r\n" against Outlook "Note" is kept, while a server "Note" against
  // Outlook "Note" is set again to the same text.
  if (Item.Description() != Body + "\r\n") Item.SetDescription(Body);
}

void WriteCommonProps(TMAPIProps& Props, TMsgStore& Store, const TCDItem& Item) {
  // PR_SENSITIVITY follows the private flag (2 or 0), so both properties agree on each save.
  const bool isPrivate = Item.Privacy() == epPrivate;
  Props.SetProp(Store.GetPropertyID(npPrivate), isPrivate);
  Props.SetProp(PR_SENSITIVITY, isPrivate ? 2 : 0);
  Props.SetProp(Store.GetPropertyID(npCategories), CommaTextCategories(Item.Categories()));
}

void WriteRecurrenceProps(TMAPIProps& Props, uint32_t IsRecurringTag, uint32_t PatternTag,
                          const std::optional<TRecurrenceBlob>& Blob) {
  // The recurring flag follows the presence of a blob; without one, the pattern property is
  // deleted so no old pattern stays on a non-recurring item.
  Props.SetProp(IsRecurringTag, Blob.has_value());
  if (Blob) Props.SetProp(PatternTag, Blob->data(), static_cast<int>(Blob->size()));
  else Props.DeleteProp(PatternTag);
}

void CopyTimesToEvent(const std::vector<SPropValue>& Values, TCDEvent& Event) {
  // An all-day appointment drops both zones and keeps Outlook's local dates; the return skips all
  // zone handling below.
  const bool allDay = PropValueIsTrue(Values[acAllDay]);
  if (allDay) {
    Event.SetAllDay(true);
    Event.SetStartTimeTZ(nullptr);
    Event.SetEndTimeTZ(nullptr);
    Event.SetStartTime(PropValueToLocalTime(Values[acStart]));
    Event.SetEndTime(PropValueToLocalTime(Values[acEnd]));
    return;
  }
  // Only a stored, timed event with no start zone counts as floating. A new event never does, so
  // EventZone gives it the calendar default.
  const bool floating = Event.Stored() && !Event.AllDay() && Event.StartTimeTZ() == nullptr;
  const TBundledTimeZone* startZone =
      EventZone(ZoneOfDefinition(Values[acTimeZoneStart]), Event.StartTimeTZ(), floating, Event);
  // The end floats only when the start floats and the event also has no end zone.
  const TBundledTimeZone* endZone = EventZone(ZoneOfDefinition(Values[acTimeZoneEnd]), Event.EndTimeTZ(),
                                              floating && Event.EndTimeTZ() == nullptr, Event);
  Event.SetAllDay(false);
  Event.SetStartTimeTZ(startZone);
  Event.SetEndTimeTZ(endZone);
  // Both times are read as UTC and turned into wall time in the zone chosen for each end.
  const TDateTime start = PropValueToUTCTime(Values[acStart]);
  const TDateTime end = PropValueToUTCTime(Values[acEnd]);
  Event.SetStartTime(UTCToWall(startZone, start));
  // An appointment that takes no time has no DTEND: RFC 5545 wants one later than DTSTART.
  Event.SetEndTime(start != 0 && SameOutlookTime(end, start) ? 0 : UTCToWall(endZone, end));
}

}  // namespace

void CopyAppointmentToEvent(TMsgStore& MsgStore, const std::shared_ptr<IMAPIFolder>& Folder, const TSBinary& ItemID,
                            TCDEvent& Event) {
  try {
    const auto item = OpenOutlookItem(Folder, ItemID);
    const std::vector<SPropValue> values = ReadOutlookProps(item, AppointmentColumns(MsgStore));
    // Times go first, so ReminderBaseTimes below reads the event with its new start, end and
    // all-day flag.
    CopyTimesToEvent(values, Event);
    Event.SetTitle(PropValueToWide(values[acSubject]));
    CopyDescriptionToItem(ReadStringProp(values[acBody], item, PR_BODY_W), Event);
    Event.SetLocation(PropValueToWide(values[acLocation]));
    CopyReminderToItem(values[acReminderSet], values[acReminderMinBefore], values[acReminderTime],
                       ReminderBaseTimes(Event), Event);
    CopyPrivacyToItem(values[acPrivate], Event);
    Event.SetCategories(CategoriesCommaText(values[acCategories]));
    CopyRecurrenceToItem(values[acIsRecurring], values[acRecurrenceState], Event);
    // This is reached only when every field was copied; an exception skips it.
    Event.Store(true);
  } catch (const std::exception& e) {
    RaiseCopyError(e.what(), "Event: " + Event.Title());
  }
}

std::string CopyEventToAppointment(TCDEvent& Event, TMsgStore& MsgStore, const std::shared_ptr<IMAPIFolder>& Folder,
                                   const TSBinary* ItemID) {
  try {
    TMAPIProps props(OpenOrCreateOutlookItem(Folder, ItemID));
    // The message class is written on every save, for a new item or an existing one.
    props.SetProp(PR_MESSAGE_CLASS_W, "IPM.Appointment");
    const TOutlookTimes times = EventTimesForOutlook(Event);
    if (Event.AllDay()) {
      // Local dates: the setter moves them to UTC.
      props.SetProp(MsgStore.GetPropertyID(npAppointmentStart), double{times.Start});
      props.SetProp(MsgStore.GetPropertyID(npAppointmentEnd), double{times.End});
    } else {
      // Timed values are written through SetDateTimeProp.
      props.SetDateTimeProp(MsgStore.GetPropertyID(npAppointmentStart), times.Start);
      props.SetDateTimeProp(MsgStore.GetPropertyID(npAppointmentEnd), times.End);
    }
    props.SetProp(MsgStore.GetPropertyID(npAppAllDayEvent), Event.AllDay());
    props.SetProp(PR_SUBJECT_W, Event.Title());
    props.SetProp(PR_BODY_W, Event.Description());
    props.SetProp(MsgStore.GetPropertyID(npAppLocation), Event.Location());
    // The busy status is always 2, whatever the event holds.
    props.SetProp(MsgStore.GetPropertyID(npAppBusyStatus), 2);
    // The flag is set when the event has at least one reminder; WriteReminderProps writes the time
    // and minutes from the same base times used on the way in.
    props.SetProp(MsgStore.GetPropertyID(npReminderSet), Event.ReminderCount() > 0);
    WriteReminderProps(props, MsgStore.GetPropertyID(npReminderTime), MsgStore.GetPropertyID(npReminderMinBefore),
                       Event, ReminderBaseTimes(Event));
    WriteCommonProps(props, MsgStore, Event);
    WriteRecurrenceProps(props, MsgStore.GetPropertyID(npAppIsRecurring),
                         MsgStore.GetPropertyID(npAppRecurrenceState), AppointmentRecurrenceBlob(Event));
    props.Save();
    // The entry ID is read after Save, so a newly created item already has one.
    return props.SavedEntryIDStr();
  } catch (const std::exception& e) {
    RaiseCopyError(e.what(), "Event: " + Event.Title());
  }
}

void CopyTaskToCDTask(TMsgStore& MsgStore, const std::shared_ptr<IMAPIFolder>& Folder, const TSBinary& ItemID,
                      TCDTask& Task) {
  try {
    const auto item = OpenOutlookItem(Folder, ItemID);
    const std::vector<SPropValue> values = ReadOutlookProps(item, TaskColumns(MsgStore));
    // Task dates stand as Outlook keeps them; only a time in a zone moves.
    const auto wall = [](const TBundledTimeZone* zone, TDateTime value) {
      return zone != nullptr ? UTCToWall(zone, value) : value;
    };
    // For example, a start whose task has a zone becomes wall time in that zone, while a start
    // without a zone keeps Outlook's value unchanged.
    Task.SetStartTime(wall(Task.StartTimeTZ(), PropValueToUTCTime(values[tcStart])));
    Task.SetDueTime(wall(Task.DueTimeTZ(), PropValueToUTCTime(values[tcDue])));
    Task.SetTitle(PropValueToWide(values[tcSubject]));
    CopyDescriptionToItem(ReadStringProp(values[tcBody], item, PR_BODY_W), Task);
    // A task the server holds keeps its PRIORITY value and completion time while Outlook says the
    // same of them.
    const int priority = PriorityOfImportance(values[tcImportance]);
    // For example, a stored priority 3 against Outlook high (read as 1) compares high to high and
    // stays 3; against Outlook normal it becomes 5. A new task always takes Outlook's priority.
    if (!Task.Stored() || ImportanceOfPriority(Task.Priority()) != ImportanceOfPriority(priority))
      Task.SetPriority(priority);
    const auto* percent = std::get_if<double>(&values[tcPercentComplete].Value);
    // A task counts as completed only when the percent column holds a double of exactly 1.0; a
    // missing value reads as not completed.
    const bool completed = percent != nullptr && *percent == 1.0;
    if (!Task.Stored() || completed != Task.Completed()) Task.SetCompleted(completed);
    CopyReminderToItem(values[tcReminderSet], values[tcReminderMinBefore], values[tcReminderTime],
                       ReminderBaseTimes(Task), Task);
    CopyPrivacyToItem(values[tcPrivate], Task);
    Task.SetCategories(CategoriesCommaText(values[tcCategories]));
    CopyRecurrenceToItem(values[tcIsRecurring], values[tcRecurrenceState], Task);
    Task.Store(true);
  } catch (const std::exception& e) {
    RaiseCopyError(e.what(), "Task: " + Task.Title());
  }
}

std::string CopyCDTaskToTask(TCDTask& Task, TMsgStore& MsgStore, const std::shared_ptr<IMAPIFolder>& Folder,
                             const TSBinary* ItemID) {
  try {
    TMAPIProps props(OpenOrCreateOutlookItem(Folder, ItemID));
    props.SetProp(PR_MESSAGE_CLASS_W, "IPM.Task");
    const TOutlookTimes times = TaskTimesForOutlook(Task);
    props.SetDateTimeProp(MsgStore.GetPropertyID(npTaskStartDate), times.Start);
    props.SetDateTimeProp(MsgStore.GetPropertyID(npTaskDueDate), times.End);
    props.SetProp(PR_SUBJECT_W, Task.Title());
    props.SetProp(PR_BODY_W, Task.Description());
    props.SetProp(PR_IMPORTANCE, ImportanceOfPriority(Task.Priority()));
    // Status is 2 when completed and 0 otherwise. The percent is deleted rather than zeroed, so
    // reading it back yields not completed.
    props.SetProp(MsgStore.GetPropertyID(npTaskStatus), Task.Completed() ? 2 : 0);
    if (Task.Completed()) props.SetProp(MsgStore.GetPropertyID(npTaskPercentCompl), 1.0);
    else props.DeleteProp(MsgStore.GetPropertyID(npTaskPercentCompl));
    props.SetProp(MsgStore.GetPropertyID(npTaskComplete), Task.Completed());
    props.SetProp(MsgStore.GetPropertyID(npReminderSet), Task.ReminderCount() > 0);
    WriteReminderProps(props, MsgStore.GetPropertyID(npReminderTime), MsgStore.GetPropertyID(npReminderMinBefore),
                       Task, ReminderBaseTimes(Task));
    WriteCommonProps(props, MsgStore, Task);
    WriteRecurrenceProps(props, MsgStore.GetPropertyID(npTaskIsRecurring),
                         MsgStore.GetPropertyID(npTaskRecurrenceState), TaskRecurrenceBlob(Task));
    props.Save();
    return props.SavedEntryIDStr();
  } catch (const std::exception& e) {
    RaiseCopyError(e.what(), "Task: " + Task.Title());
  }
}

void ReadAppointmentCompareInfo(TMsgStore& MsgStore, const std::shared_ptr<IMAPIFolder>& Folder,
                                const TSBinary& ItemID, TCompareInfo& Info) {
  // The indexes 0 to 3 below follow this inline list: start, end, subject, all-day.
  const std::vector<SPropValue> values =
      ReadOutlookProps(OpenOutlookItem(Folder, ItemID),
                       {MsgStore.GetPropertyID(npAppointmentStart), MsgStore.GetPropertyID(npAppointmentEnd),
                        PR_SUBJECT_W, MsgStore.GetPropertyID(npAppAllDayEvent)});
  const bool allDay = PropValueIsTrue(values[3]);
  Info.ItemType = itAppointment;
  // All-day times are read as local and timed ones as UTC, the same split CopyTimesToEvent makes.
  Info.StartTime = allDay ? PropValueToLocalTime(values[0]) : PropValueToUTCTime(values[0]);
  Info.EndTime = allDay ? PropValueToLocalTime(values[1]) : PropValueToUTCTime(values[1]);
  Info.Title = PropValueToWide(values[2]);
}

void ReadTaskCompareInfo(TMsgStore& MsgStore, const std::shared_ptr<IMAPIFolder>& Folder, const TSBinary& ItemID,
                         TCompareInfo& Info) {
  const std::vector<SPropValue> values = ReadOutlookProps(
      OpenOutlookItem(Folder, ItemID),
      {MsgStore.GetPropertyID(npTaskStartDate), MsgStore.GetPropertyID(npTaskDueDate), PR_SUBJECT_W});
  Info.ItemType = itTask;
  // Task times are always read as UTC here.
  Info.StartTime = PropValueToUTCTime(values[0]);
  Info.EndTime = PropValueToUTCTime(values[1]);
  Info.Title = PropValueToWide(values[2]);
}

bool SameCalendarItem(const TCompareInfo& Info, const TCDItem& Item) {
  // The kind is decided by cast, so an item that is neither an event nor a task never matches.
  const auto* event = dynamic_cast<const TCDEvent*>(&Item);
  const auto* task = dynamic_cast<const TCDTask*>(&Item);
  if ((Info.ItemType == itAppointment && event == nullptr) || (Info.ItemType == itTask && task == nullptr) ||
      (event == nullptr && task == nullptr))
    return false;
  if (Info.Title != Item.Title()) return false;
  // The server item's times are turned into Outlook's form before comparing, so both sides are
  // measured the same way.
  const TOutlookTimes times = event != nullptr ? EventTimesForOutlook(*event) : TaskTimesForOutlook(*task);
  // The log order is Outlook start, server start, Outlook end, server end, each to the
  // millisecond.
  if (SameOutlookTime(Info.StartTime, times.Start) && SameOutlookTime(Info.EndTime, times.End)) return true;
  for (TDateTime time : {Info.StartTime, times.Start, Info.EndTime, times.End})
    SyncLog(FormatDateTime("hh:nn:ss.zzz", time));
  return false;
}

}  // namespace qb
