/*
 * Adapts a TCDCalendar collection and an Outlook folder to the item pass. List and the two fetches
 * load resources, Items and WithText expose the loaded events and tasks, the copy and match
 * methods move one item either way, and Store sends what is flagged. Events and tasks are told
 * apart throughout by the server item's dynamic class, recorded in the state as 1 and 2. The
 * calendar, the folder and the folder's message store are held by reference, so they must outlive
 * the side.
 */
#include "sync/calendar_side.h"

#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "sync/batch_store.h"
#include "sync/item_mapping.h"
#include "sync/sync_log.h"

namespace qb {
namespace {

const TCDEvent* AsEvent(const TCDItem& Item) { return dynamic_cast<const TCDEvent*>(&Item); }

template <class TElement>
std::vector<TCDItem*> ItemsOf(int Count, TElement* (TCDCalendar::*Get)(int) const, const TCDCalendar& Calendar) {
  std::vector<TCDItem*> items;
  items.reserve(Count);
  for (int i = 0; i < Count; ++i) items.push_back((Calendar.*Get)(i));
  return items;
}

}  // namespace

TCalendarSide::TCalendarSide(TCDCalendar& Calendar, TFolder& Folder)
    : FCalendar(Calendar), FFolder(Folder), FStore(*Folder.Folders()->MsgStore()) {}

void TCalendarSide::List(TListingAhead* Ahead, const std::function<void()>& Answered) {
  FCalendar.LoadAllItemsETags(Ahead, Answered);
  SyncLog("Calendar.ItemsCount " + IntToStr(FCalendar.ItemsCount()));
}

std::vector<TCDItem*> TCalendarSide::Listed() const {
  return ItemsOf(FCalendar.ItemsCount(), &TCDCalendar::GetItem, FCalendar);
}

void TCalendarSide::KeepKnown(TCDItem& Listed, int32_t ItemType) {
  // Types 1 and 2 create an event or a task for the resource without fetching it; any other value
  // flags the resource so the next multiget reads it and learns its kind.
  if (ItemType == 1)
    FCalendar.NewEventAt(Listed);
  else if (ItemType == 2)
    FCalendar.NewTaskAt(Listed);
  else
    Listed.SetGetOnNextMultiget(true);
}

// A resource without readable calendar data fails alone: it stays out of this pass (no pair is
// made or changed for it) and the next run tries it again.
void TCalendarSide::LogUnreadable() const {
  for (const TLoadFailure& failure : FCalendar.UnreadableResources()) SyncLog("Unreadable " + failure.Failure.Message());
}

void TCalendarSide::FirstFetch() {
  SyncLog("MultiGetFromAllItemsETags");
  FCalendar.MultiGetFromAllItemsETags(kPassMaxThreads, kPassItemsPerRequest);
  // Logged straight after the fetch, since the unreadable list describes only the last fetch.
  LogUnreadable();
  SyncLog("EventCount " + IntToStr(FCalendar.EventCount()));
  SyncLog("TaskCount " + IntToStr(FCalendar.TaskCount()));
}

std::vector<TCDItem*> TCalendarSide::Items() const {
  std::vector<TCDItem*> items = ItemsOf(FCalendar.EventCount(), &TCDCalendar::GetEvent, FCalendar);
  for (TCDItem* task : ItemsOf(FCalendar.TaskCount(), &TCDCalendar::GetTask, FCalendar)) items.push_back(task);
  return items;
}

// The client records a failed request of these fetches without raising; a pass must not go on
// with items whose text did not arrive.
void TCalendarSide::SecondFetch() {
  SyncLog("Calendar.MultiGetEvents");
  FCalendar.MultiGetEvents(kPassMaxThreads, kPassItemsPerRequest);
  // LoadError is read after each fetch, before the next one starts, so an event failure is kept
  // even when the task fetch succeeds; the throw comes only after both fetches ran and were
  // logged.
  bool failed = FCalendar.LoadError();
  LogUnreadable();
  SyncLog("Calendar.MultiGetTasks");
  FCalendar.MultiGetTasks(kPassMaxThreads, kPassItemsPerRequest);
  failed = failed || FCalendar.LoadError();
  LogUnreadable();
  SyncLog("Calendar.MultiGetTasks OK");
  if (failed) throw Exception("Error loading items");
}

TCDItem* TCalendarSide::WithText(TCDItem& Item) const {
  if (!Item.ETagOnly()) return &Item;
  // The fetch may show that a listed event was really a task, or the reverse. The item of the
  // other kind under the same HRef then holds the text: an event at HRef h whose data was a task
  // yields FindTaskByHRef(h).
  TCDItem* other = AsEvent(Item) ? static_cast<TCDItem*>(FCalendar.FindTaskByHRef(Item.HRef()))
                                 : FCalendar.FindEventByHRef(Item.HRef());
  return other && !other->ETagOnly() ? other : nullptr;
}

// AddedToOutlook does not change the result, and anything that is not an event counts as a task.
int32_t TCalendarSide::StateType(const TCDItem& Item, bool) const { return AsEvent(Item) ? 1 : 2; }

std::string TCalendarSide::Noun(const TCDItem& Item) const { return AsEvent(Item) ? "Event" : "Task"; }

TCDItem* TCalendarSide::NewFor(const TOutlItemInfo& Outlook) {
  // Any Outlook type other than itTask gets a new event.
  return Outlook.ItemType() == itTask ? static_cast<TCDItem*>(FCalendar.NewTask()) : FCalendar.NewEvent();
}

void TCalendarSide::CopyToServer(const TOutlItemInfo& Outlook, TCDItem& Item) {
  // The server item's class, not the Outlook item's type, picks the routine, and a non-event is
  // taken as a TCDTask.
  if (auto* event = dynamic_cast<TCDEvent*>(&Item))
    CopyAppointmentToEvent(FStore, FFolder.Folder(), Outlook.ItemID(), *event);
  else
    CopyTaskToCDTask(FStore, FFolder.Folder(), Outlook.ItemID(), static_cast<TCDTask&>(Item));
}

std::string TCalendarSide::CopyToOutlook(TCDItem& Item, const TSBinary* ItemID) {
  if (auto* event = dynamic_cast<TCDEvent*>(&Item)) return CopyEventToAppointment(*event, FStore, FFolder.Folder(), ItemID);
  return CopyCDTaskToTask(static_cast<TCDTask&>(Item), FStore, FFolder.Folder(), ItemID);
}

std::string TCalendarSide::MatchKey(const TCDItem& Item) const {
  // The prefixes must match the ones ReadMatchKey builds, so an event and an appointment with the
  // same title meet under one key, while a task with that title does not.
  return (AsEvent(Item) ? "event\x1f" : "task\x1f") + Item.Title();
}

std::string TCalendarSide::ReadMatchKey(const TOutlItemInfo& Outlook, TCompareInfo& Info) {
  // Any type other than itAppointment is read as a task.
  if (Outlook.ItemType() == itAppointment) {
    ReadAppointmentCompareInfo(FStore, FFolder.Folder(), Outlook.ItemID(), Info);
    return "event\x1f" + Info.Title;
  }
  ReadTaskCompareInfo(FStore, FFolder.Folder(), Outlook.ItemID(), Info);
  return "task\x1f" + Info.Title;
}

bool TCalendarSide::Same(const TCompareInfo& Info, const TCDItem& Item) const { return SameCalendarItem(Info, Item); }

std::vector<TStoreFailure> TCalendarSide::Store(const std::function<void(TCDItem&)>& Stored) {
  return KeepingStoreFailures(FCalendar, Stored, [this] {
    // remove takes an item out of FCalendar; it is given to both StoreInBatches calls.
    const auto remove = [this](TCDItem& Item) { FCalendar.RemoveItem(&Item); };
    SyncLog("BatchStoreEvents");
    std::vector<TStoreFailure> failures = StoreInBatches<TCDItem>(
        {[this] { return ItemsOf(FCalendar.EventCount(), &TCDCalendar::GetEvent, FCalendar); },
         [this] { FCalendar.BatchStoreEvents(kPassMaxThreads); }, remove});
    // Refusals alone let the pass go on, but a single failure of another kind returns the event
    // failures at once.
    for (const TStoreFailure& failure : failures)
      if (!failure.Refused) return failures;  // the pass ends: the tasks are not sent
    SyncLog("BatchStoreTasks");
    // Task failures are appended after the event failures.
    for (TStoreFailure& failure : StoreInBatches<TCDItem>(
             {[this] { return ItemsOf(FCalendar.TaskCount(), &TCDCalendar::GetTask, FCalendar); },
              [this] { FCalendar.BatchStoreTasks(kPassMaxThreads); }, remove}))
      failures.push_back(std::move(failure));
    SyncLog("BatchStoreTasks OK");
    return failures;
  });
}

bool TCalendarSide::Unsent() const {
  for (const TCDItem* item : Items())
    if ((item->ToStore() || item->ToDelete()) && item->StoreError().empty()) return true;
  return false;
}

std::vector<TRefusedItem> SyncCalendar(TCDCalendar& Calendar, TFolder& Folder, TStringList& StateStrings,
                                       TSyncStatus& Status, TJournalScope Journal, TPassReading Reading) {
  TCalendarSide side(Calendar, Folder);
  // The side lives only for this Run, which returns the items the server refused.
  return TItemPass<TCalendarSide>(side, Folder, StateStrings, Status, std::move(Journal), std::move(Reading)).Run();
}

}  // namespace qb
