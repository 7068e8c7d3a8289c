#include "sync/item_recurrence.h"

#include "caldav/calendar_event.h"
#include "caldav/calendar_task.h"
#include "caldav/ical_text.h"
#include "caldav/recurrence_zone.h"

namespace qb {

using namespace mapi;

namespace {

// The item's start as its rule sees it, in the frame of the item's own zone: an event's or a
// task's start (a task without one: its due time), a date when it has no time.
class TItemRuleStart {
 public:
  explicit TItemRuleStart(const TCDItem& Item) {
    const auto* event = dynamic_cast<const TCDEvent*>(&Item);
    const auto* task = dynamic_cast<const TCDTask*>(&Item);
    const TBundledTimeZone* zone = Item.StartTimeTZ();
    start_.Time = Item.StartTime();
    if (task != nullptr && start_.Time == 0) {
      start_.Time = task->DueTime();
      zone = task->DueTimeTZ();
    }
    start_.IsDate = event != nullptr ? event->AllDay() : zone == nullptr && !HasTimeOfDay(start_.Time);
    if (zone != nullptr && !start_.IsDate) start_.Zone = &zone_.emplace(*zone);
  }
  const TRuleStart& Get() const { return start_; }

 private:
  std::optional<TBundledRuleZone> zone_;
  TRuleStart start_;
};

// Whether Rule reads as the recurrence that Formatted (a rule this system wrote) describes.
bool SameRecurrence(const std::string& Rule, const std::string& Formatted, const TRuleStart& Start) {
  if (Rule.empty()) return false;
  try {
    TRepeatInfo info;
    info.SetStartDate(Start.Time);
    ParseRepeatRule(Rule, info, Start);
    return FormatRepeatRule(info, false, Start) == Formatted;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void CopyRecurrenceToItem(const SPropValue& IsRecurring, const SPropValue& Pattern, TCDItem& Item) {
  const auto* blob = std::get_if<Binary>(&Pattern.Value);
  if (!PropValueIsTrue(IsRecurring) || PROP_TYPE(Pattern.ulPropTag) != PT_BINARY || blob == nullptr) {
    Item.SetRepeatRule("");
    return;
  }
  const TItemRuleStart start(Item);
  TRepeatInfo info;
  info.SetStartDate(start.Get().Time);
  LoadFromRecurrenceData(ReadRecurrenceBlob(*blob), info);
  const std::string rule = FormatRepeatRule(info, false, start.Get());
  if (!SameRecurrence(Item.RepeatRule(), rule, start.Get())) Item.SetRepeatRule(rule);
}

// The pattern stands in the event's own zone, as the rule does: a rule's end read into it and
// written back from it names the same day whatever the machine's zone.
std::optional<TRecurrenceBlob> AppointmentRecurrenceBlob(const TCDEvent& Event) {
  if (Event.RepeatRule().empty()) return std::nullopt;
  const TItemRuleStart start(Event);
  TRepeatInfo info;
  info.SetStartDate(start.Get().Time);
  ParseRepeatRule(Event.RepeatRule(), info, start.Get());
  // An event without an end lasts no time (RFC 5545 3.6.1).
  const TDateTime end = Event.EndTime() != 0 ? Event.EndTime() : Event.StartTime();
  return WriteRecurrenceBlob(
      SaveToRecurrenceData(info, Event.StartTime(), info.EndDate() + TimeOf(end), end - Event.StartTime()));
}

std::optional<TRecurrenceBlob> TaskRecurrenceBlob(const TCDTask& Task) {
  if (Task.RepeatRule().empty()) return std::nullopt;
  const TItemRuleStart start(Task);
  TRepeatInfo info;
  info.SetStartDate(start.Get().Time);
  ParseRepeatRule(Task.RepeatRule(), info, start.Get());
  const TDateTime duration =
      Task.StartTime() != 0 && Task.DueTime() != 0 ? Task.DueTime() - Task.StartTime() : TDateTime(0);
  return WriteRecurrenceBlob(SaveToRecurrenceData(info, info.StartDate() + TimeOf(Task.StartTime()),
                                                  info.EndDate() + TimeOf(Task.DueTime()), duration));
}

}  // namespace qb
