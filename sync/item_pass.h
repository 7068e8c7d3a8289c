#pragma once
// TItemPass: the two-way pass over one server collection and one Outlook folder, shared by the
// calendar pass (sync/calendar_side.h) and the contact pass (sync/addrbook_side.h): the side
// supplies the client, the copy routines and the texts; the pass decides.
//
// Plan, act, commit:
//  1. list the collection (a listing that fails raises: nothing is decided on a part of it),
//     or take the listing the run asked for ahead;
//  2. load the state and fetch the resources it does not know; when they are many (a
//     multiget's worth or more), the run may then ask for the next collection's listing while
//     this pass copies them;
//  3. load the folder's items (every row of its table);
//  4. delete pass: a pair whose resource is gone loses its Outlook item; a pair whose Outlook
//     item is gone loses its resource;
//  5. change pass: DecidePairChange for every pair on both sides; every pair that is to be
//     copied, either way, is fetched in one second fetch, so that Outlook's fields are applied
//     onto the server's own text (its UID and every line Outlook does not map stay);
//  6. unpaired Outlook items are matched with new resources of the same kind by their key
//     fields, or added to the server; new resources left over are added to Outlook;
//  7. the server writes go out in one batch; a resource the server refuses for its content is
//     reported and its pair left as it was, so that the next run tries it again, while any
//     other failure ends the pass;
//     the pair of a new resource is journalled as pending before the batch sends it: a run
//     that ends before it reads the answer leaves the name behind, and the next run pairs the
//     resource when its listing holds it, or sends the Outlook item again under that name,
//     where the first sending, should it land late, makes the second fail (412) instead of
//     doubling the item;
//  8. only then the state is written back, stamped with the time.
// Outlook is written item by item in a write group that commits about once a second. Every
// write that landed, a server write as the server confirms it and an Outlook save once its
// commit is on disk, is recorded in the run's journal at once (sync/pass_journal.h), so that a
// killed run loses no pair it made. A cancel ends the pass at the next check, until the batch
// store begins: from then on the pass completes, so that its state records what the batch
// wrote, and the cancel ends the run after it. A cancel or a failure ends the pass with the
// state as it was loaded and the journalled pairs put onto it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/date_time.h"
#include "outlook_store/folders.h"
#include "outlook_store/store_write_group.h"
#include "platform/rtl/string_list.h"
#include "sync/item_info.h"
#include "sync/outl_item_info.h"
#include "sync/pass_journal.h"
#include "sync/sync_info.h"
#include "sync/sync_passes.h"
#include "sync/sync_status.h"

namespace qb {

// The client's parallel work in a pass: at most 10 requests at once, 50 resources a multiget.
inline constexpr uint16_t kPassMaxThreads = 10;
inline constexpr uint16_t kPassItemsPerRequest = 50;

// A failure of one resource in the batch store.
struct TStoreFailure {
  std::string ResourceName;  // the item's server key
  bool Refused;              // the server refused the content: reported, the pass goes on
  std::string Message;
};

template <class TSide>
class TItemPass {
 public:
  using TItem = typename TSide::TItem;

  TItemPass(TSide& Side, TFolder& Folder, TStringList& StateStrings, TSyncStatus& Status, TJournalScope Journal,
            TPassReading Reading = {});

  // The whole pass; the resources the server refused. Returns normally when the user cancels.
  // Ended by a cancel or a failure, it leaves the state as loaded with the pairs of the writes
  // that landed put onto it.
  std::vector<TRefusedItem> Run();

 private:
  // Ends the pass at a cancel check.
  struct TCancelled {};

  // One record per server item, in the client's order.
  struct TRecord {
    TItemInfo Info;
    TItem* Item = nullptr;
    TSyncInfo* Entry = nullptr;  // the state entry that pairs the item
    bool Settled = false;        // nothing more to do with the item in this pass
    int OutlookWins = 0;         // 1 or 2 (the log's number): Outlook's fields go onto the fetched text
    std::optional<TSyncInfo> Before;  // the entry as loaded, when Outlook wins
  };

  // A server write whose outcome decides the pair's state entry.
  struct TServerWrite {
    TItem* Item;  // freed by the client once deleted: read only while its outcome is unknown
    std::string ResourceName;
    TSyncInfo* Entry;
    std::optional<TSyncInfo> Before;  // the entry as loaded; none for an entry of this pass
    bool Deletion;
    bool Created = false;  // the resource is new: the pair is journalled as pending before it is sent
  };

  // The listing's time (UTC; 0 for none) and tag of a resource: the fetches may change what
  // the items say.
  struct TListed {
    TDateTime LastModified = 0;
    std::string ETag;
  };

  void Steps();
  void CancelCheck() const;
  void Log(const std::string& Text) const;
  const TListed& Listing(const TItem& Item) const;

  // Answered is called once the listing is in, before it is read.
  void ListCollection(const std::function<void()>& Answered);
  void LoadState();
  void LoadOutlook(TMsgStore& Store);
  // Fetches the listed resources the state did not know.
  void FetchUnknown();
  void MakeRecords();
  void DeletePass();
  void ChangePass();
  void FetchChanged();
  void CopyOutlookWins();
  void MatchOutlookItems();
  void MatchOrAdd(TOutlItemInfo& Outlook);
  void AddServerItems();
  void StoreServerItems();
  void Commit();

  void CopyToServer(const TOutlItemInfo& Outlook, TItem& Item, TSyncInfo* Entry, std::optional<TSyncInfo> Before,
                    bool Created = false);
  void Link(TSyncInfo* Entry, TItem* Item) { FLinks.emplace_back(Entry, Item); }
  // The pair of Entry and Item stands after a copy into Outlook, which the journal records once
  // the write group committed it.
  void OutlookSaved(TSyncInfo& Entry, TItem& Item);

  TSide& FSide;
  TFolder& FFolder;
  TStringList& FStateStrings;
  TSyncStatus& FStatus;
  TPassJournal FJournal;
  TPassReading FReading;
  TStoreWriteGroup* FWriteGroup = nullptr;  // while the copies into Outlook run

  TSyncInfoList FState;
  TOutlItemInfoList FOutlook;
  std::vector<std::unique_ptr<TRecord>> FRecords;
  std::unordered_map<const TItemInfo*, TRecord*> FRecordOf;
  std::unordered_map<std::string, TListed> FListed;  // by ServerKeyOf
  // State entries that leave the state when the pass completes.
  std::unordered_set<const TSyncInfo*> FDropped;
  // Outlook items that need nothing more in this pass.
  std::unordered_set<const TOutlItemInfo*> FOutlookDone;
  // Outlook items of pending pairs the listing lacks, with the resource name they were sent under.
  std::unordered_map<const TOutlItemInfo*, std::string> FSendAgain;
  std::vector<TRecord*> FOutlookWins;
  std::vector<TServerWrite> FWrites;
  // Every pair that stands after the pass, with its server item: the entry takes its tag.
  std::vector<std::pair<TSyncInfo*, TItem*>> FLinks;
  // New records by the side's match key, in record order.
  std::unordered_map<std::string, std::vector<TRecord*>> FCandidates;
  std::vector<TRefusedItem> FRefused;
};

}  // namespace qb
