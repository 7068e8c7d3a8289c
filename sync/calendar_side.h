#pragma once
// The calendar side of a pass (sync/item_pass.h): the events and tasks of a TCDCalendar's
// collection at BaseURL against the appointments and tasks of an Outlook folder.
//
// A resource that the state pairs is taken for an event or a task by the kind the state
// recorded and is not fetched in the first fetch; one whose kind was not recorded is fetched to
// learn it. Copies go by the server item's class, so a task never passes through the
// appointment routines, and an unpaired appointment is matched only with a new event, an
// unpaired task only with a new task.

#include <functional>
#include <string>
#include <vector>

#include "caldav/caldav_client.h"
#include "outlook_store/folders.h"
#include "sync/compare_info.h"
#include "sync/item_pass.h"
#include "sync/outl_item_info.h"

namespace qb {

class TCalendarSide {
 public:
  using TItem = TCDItem;
  static constexpr TOutlookItemTypes kOutlookTypes = ItemTypeBit(itAppointment) | ItemTypeBit(itTask);
  static constexpr char kPassName[] = "SyncCalendar";

  TCalendarSide(TCDCalendar& Calendar, TFolder& Folder);

  const std::string& BaseURL() const { return FCalendar.BaseURL(); }

  // Lists the collection, or takes the listing Ahead asked for (raises when the listing failed),
  // and logs the count. Answered is called once the listing is in, before it is read.
  void List(TListingAhead* Ahead, const std::function<void()>& Answered);
  std::vector<TCDItem*> Listed() const;
  // A listed resource that the state pairs, of the recorded kind (1 event, 2 task; else it is
  // fetched to learn its kind).
  void KeepKnown(TCDItem& Listed, int32_t ItemType);
  // Fetches the listed resources flagged for it; raises "Error loading items" when a request
  // failed.
  void FirstFetch();
  // The events, then the tasks.
  std::vector<TCDItem*> Items() const;
  // Fetches the events and tasks flagged for it; raises "Error loading items" when a request
  // failed.
  void SecondFetch();
  // The item that holds the resource's text: Item, or, when the resource turned out to be of
  // the other kind, the item the fetch made for it; null when its text did not arrive.
  TCDItem* WithText(TCDItem& Item) const;

  static void Bind(TItemInfo& Info, TCDItem* Item) { Info.Item = Item; }

  // The kind recorded in the state: 1 event, 2 task.
  int32_t StateType(const TCDItem& Item, bool AddedToOutlook) const;
  // "Event" or "Task", for the log.
  std::string Noun(const TCDItem& Item) const;
  std::string Describe(const TCDItem& Item) const { return Item.Title(); }

  // A new server item of the Outlook item's kind.
  TCDItem* NewFor(const TOutlItemInfo& Outlook);
  void CopyToServer(const TOutlItemInfo& Outlook, TCDItem& Item);
  // Into the Outlook item of ItemID, or a new one when null; the saved item's entry-ID text.
  std::string CopyToOutlook(TCDItem& Item, const TSBinary* ItemID);

  // The key under which an item is a candidate for an unpaired Outlook item: its kind and title.
  std::string MatchKey(const TCDItem& Item) const;
  // The Outlook item's key fields, and its key.
  std::string ReadMatchKey(const TOutlItemInfo& Outlook, TCompareInfo& Info);
  bool Same(const TCompareInfo& Info, const TCDItem& Item) const;

  // Writes and deletes every flagged event and task, handing each one the server confirmed to
  // Stored at once; the failures.
  std::vector<TStoreFailure> Store(const std::function<void(TCDItem&)>& Stored);
  // Whether an item is still flagged for storing or deletion without having been tried.
  bool Unsent() const;

 private:
  // The resources of the last fetch whose calendar data could not be read, to the Sync log.
  void LogUnreadable() const;

  TCDCalendar& FCalendar;
  TFolder& FFolder;
  TMsgStore& FStore;
};

}  // namespace qb
