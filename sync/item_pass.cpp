#include "sync/item_pass.h"

#include <algorithm>

#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "sync/addrbook_side.h"
#include "sync/calendar_side.h"
#include "sync/pair_change.h"
#include "sync/sync_log.h"
#include "sync/sync_state.h"

namespace qb {

template <class TSide>
TItemPass<TSide>::TItemPass(TSide& Side, TFolder& Folder, TStringList& StateStrings, TSyncStatus& Status,
                            TJournalScope Journal, TPassReading Reading)
    : FSide(Side),
      FFolder(Folder),
      FStateStrings(StateStrings),
      FStatus(Status),
      FJournal(std::move(Journal)),
      FReading(std::move(Reading)) {}

template <class TSide>
void TItemPass<TSide>::CancelCheck() const {
  if (FStatus.Cancelled()) throw TCancelled{};
}

template <class TSide>
void TItemPass<TSide>::Log(const std::string& Text) const {
  SyncLog(Text);
}

template <class TSide>
const typename TItemPass<TSide>::TListed& TItemPass<TSide>::Listing(const TItem& Item) const {
  static const TListed none{};
  const auto found = FListed.find(ServerKeyOf(Item.ID()));
  return found == FListed.end() ? none : found->second;
}

template <class TSide>
std::vector<TRefusedItem> TItemPass<TSide>::Run() {
  try {
    Steps();
  } catch (const TCancelled&) {
    FJournal.ApplyTo(FStateStrings);
    return {};
  } catch (...) {
    FJournal.ApplyTo(FStateStrings);
    throw;
  }
  return std::move(FRefused);
}

template <class TSide>
void TItemPass<TSide>::Steps() {
  Log(std::string(TSide::kPassName) + " " + FSide.BaseURL());
  FStatus.SetStatusText("Sync " + CollectionNameFromURL(FSide.BaseURL()));
  FStatus.SetStatusStepCount(5);
  // A pass whose state knows the collection fetches at most what changed, and the run reads
  // ahead once the listing is in. One that knows nothing of it fetches every resource first; the
  // run reads ahead after that, so as not to compete with those fetches.
  const bool knowsCollection = FStateStrings.Count() > 0;
  LoadState();
  TMsgStore& store = *FFolder.Folders()->MsgStore();
  // A listing asked for while the pass before worked is on its way: the Outlook folder is read
  // meanwhile. Without one, the pass asks for its listing first.
  const bool listingOnItsWay = FReading.Listing != nullptr;
  if (listingOnItsWay) LoadOutlook(store);
  ListCollection(knowsCollection ? FReading.StartReadingAhead : nullptr);
  FetchUnknown();
  if (!knowsCollection && FReading.StartReadingAhead) FReading.StartReadingAhead();
  MakeRecords();
  FStatus.NextStatusStep();
  CancelCheck();
  if (!listingOnItsWay) LoadOutlook(store);
  DeletePass();
  FStatus.NextStatusStep();
  ChangePass();
  FetchChanged();
  {
    // The copies into Outlook share a few commits; each commit's saves are journalled once the
    // store has them on disk. The group holds no request to the server, so other writers of
    // the store never wait on one.
    TStoreWriteGroup writes(store, [this, &store] { FJournal.Committed([&store] { store.Flush(); }); });
    FWriteGroup = &writes;
    CopyOutlookWins();
    MatchOutlookItems();
    AddServerItems();
    FWriteGroup = nullptr;
    writes.End();
  }
  StoreServerItems();
  Commit();
}

template <class TSide>
void TItemPass<TSide>::OutlookSaved(TSyncInfo& Entry, TItem& Item) {
  Link(&Entry, &Item);
  TSyncInfo saved = Entry;
  saved.ETag = Item.ETag();
  FJournal.Saved(saved);
}

// The listing is taken whole or not at all: a listing that did not complete raises here, and a
// missing resource is taken for a deleted one only from a complete listing.
template <class TSide>
void TItemPass<TSide>::ListCollection(const std::function<void()>& Answered) {
  FSide.List(FReading.Listing, Answered);
  for (const TItem* item : FSide.Listed())
    FListed[ServerKeyOf(item->ID())] = {item->LastModified(), item->ETag()};
}

// Nothing the pass does before its deletions writes into the folder, so the items read here
// are those the pass meets.
template <class TSide>
void TItemPass<TSide>::LoadOutlook(TMsgStore& Store) {
  FOutlook.LoadFromFolder(&Store, &FFolder, TSide::kOutlookTypes);
  Log("OutlCount " + IntToStr(FOutlook.Count()));
}

// An entry without one of its keys pairs nothing that could be found again: it is dropped, and
// nothing is deleted for it.
template <class TSide>
void TItemPass<TSide>::LoadState() {
  FState.LoadFromStrings(FStateStrings);
  Log("SyncInfo.Count " + IntToStr(FState.Count()));
  for (int i = FState.Count() - 1; i >= 0; --i) {
    const TSyncInfo& entry = *FState[i];
    if (!entry.idOutlRecord.empty() && !entry.idCDRecord.empty()) continue;
    Log("SyncInfo.Drop " + entry.idOutlRecord + "  " + entry.idCDRecord);
    FState.Delete(i);
  }
}

template <class TSide>
void TItemPass<TSide>::FetchUnknown() {
  for (TItem* listed : FSide.Listed()) {
    const int k = FState.IndexOfSyncInfo(listed->ID(), false);
    if (k < 0) {
      listed->SetGetOnNextMultiget(true);
    } else {
      FSide.KeepKnown(*listed, FState[k]->ItemType);
    }
  }
  FSide.FirstFetch();
}

template <class TSide>
void TItemPass<TSide>::MakeRecords() {
  for (TItem* item : FSide.Items()) {
    auto record = std::make_unique<TRecord>();
    record->Item = item;
    TSide::Bind(record->Info, item);
    const int k = FState.IndexOfSyncInfo(item->ID(), false);
    if (k < 0) {
      record->Info.State = isNew;
      if (item->ETagOnly()) item->SetGetOnNextMultiget(true);
    } else {
      TSyncInfo* entry = FState[k];
      entry->II = &record->Info;
      if (entry->ItemType == 0) entry->ItemType = FSide.StateType(*item, false);
      record->Entry = entry;
    }
    FRecordOf[&record->Info] = record.get();
    FRecords.push_back(std::move(record));
    CancelCheck();
  }
}

// A pair whose resource the listing no longer holds loses its Outlook item; a pair whose Outlook
// item is gone loses its resource (in the batch store). An entry whose resource is listed but
// paired with a later entry of the same key is a leftover: it is dropped and deletes nothing.
// An entry whose resource is listed but could not be read leaves its Outlook item alone in this
// pass. Outlook items are deleted once the pass over the state is done, from the last to the
// first, so the positions found stay valid.
template <class TSide>
void TItemPass<TSide>::DeletePass() {
  const int n = FState.Count();
  std::vector<int> outlookDeletions;
  int removed = 0;
  for (int i = n - 1; i >= 0; --i) {
    TSyncInfo* entry = FState[i];
    const int j = FOutlook.IndexOfItemInfo(entry->idOutlRecord);
    if (entry->II == nullptr) {
      if (!FListed.contains(ServerKeyOf(entry->idCDRecord))) {
        if (j >= 0 && entry->Pending) {
          Log("SendAgain " + FOutlook[j]->ItemIDStr() + "  " + entry->idCDRecord);
          FSendAgain[FOutlook[j]] = entry->idCDRecord;
        } else if (j >= 0) {
          outlookDeletions.push_back(j);
        }
        FDropped.insert(entry);
        ++removed;
      } else if (FState.IndexOfSyncInfo(entry->idCDRecord, false) != i) {
        FDropped.insert(entry);
        ++removed;
      } else if (j >= 0) {
        FOutlookDone.insert(FOutlook[j]);
      }
    } else if (j >= 0) {
      FOutlook[j]->SetSI(entry);
    } else {
      TRecord& record = *FRecordOf.at(entry->II);
      Log("Delete2 " + record.Item->ID());
      record.Item->Delete(true);
      record.Settled = true;
      FWrites.push_back({record.Item, record.Item->ID(), entry, *entry, true});
      ++removed;
    }
    FStatus.SetStatusProgress(n - i, n);
    CancelCheck();
  }
  std::sort(outlookDeletions.begin(), outlookDeletions.end());
  outlookDeletions.erase(std::unique(outlookDeletions.begin(), outlookDeletions.end()), outlookDeletions.end());
  for (auto j = outlookDeletions.rbegin(); j != outlookDeletions.rend(); ++j) {
    // A live pair holds it, or a pending one sends it again.
    if (FOutlook[*j]->SI() != nullptr || FOutlookDone.contains(FOutlook[*j]) || FSendAgain.contains(FOutlook[*j]))
      continue;
    Log("Delete1 " + FOutlook[*j]->ItemIDStr());
    FOutlook.Delete(*j);
  }
  Log("SyncInfoCount " + IntToStr(n - removed));
}

template <class TSide>
void TItemPass<TSide>::ChangePass() {
  const int n = FOutlook.Count();
  for (int i = n - 1; i >= 0; --i) {
    TOutlItemInfo* outlook = FOutlook[i];
    TSyncInfo* entry = outlook->SI();
    if (entry == nullptr || FOutlookDone.contains(outlook)) continue;
    TRecord& record = *FRecordOf.at(entry->II);
    record.Info.OI = outlook;
    const TListed& listed = Listing(*record.Item);
    const TPairChange change = DecidePairChange(
        {listed.LastModified, outlook->LastModificationTime(), entry->LastChanged, listed.ETag, entry->ETag});
    if (change == TPairChange::Unchanged) {
      record.Settled = true;
      FOutlookDone.insert(outlook);
      Link(entry, record.Item);
    } else {
      if (change == TPairChange::ServerWins) {
        Log("Changed " + record.Item->ID());
        record.Info.State = isChanged;
      } else {
        record.OutlookWins = change == TPairChange::OutlookNewer ? 1 : 2;
        record.Before = *entry;
        FOutlookWins.push_back(&record);
        FOutlookDone.insert(outlook);
      }
      // Either way the resource's own text is fetched: copied to Outlook, or edited with
      // Outlook's fields and written back.
      if (record.Item->ETagOnly()) record.Item->SetGetOnNextMultiget(true);
      entry->Changed = true;
    }
    FStatus.SetStatusProgress(n - i, n);
    CancelCheck();
  }
}

// A resource to be copied or matched whose text did not arrive ends the pass: an item known only
// from the listing would overwrite its partner with nothing.
template <class TSide>
void TItemPass<TSide>::FetchChanged() {
  CancelCheck();
  FSide.SecondFetch();
  FStatus.NextStatusStep();
  CancelCheck();
  for (const auto& record : FRecords) {
    if (record->Settled || (record->Info.State == isNoChange && record->OutlookWins == 0)) continue;
    TItem* withText = FSide.WithText(*record->Item);
    if (withText == nullptr) throw Exception("Error loading items");
    if (withText != record->Item) {
      record->Item = withText;
      TSide::Bind(record->Info, withText);
      if (record->Entry) record->Entry->ItemType = FSide.StateType(*withText, false);
    }
    if (record->Info.State != isNew) continue;
    if (const std::string key = FSide.MatchKey(*withText); !key.empty()) FCandidates[key].push_back(record.get());
  }
}

template <class TSide>
void TItemPass<TSide>::CopyOutlookWins() {
  for (TRecord* record : FOutlookWins) {
    const TOutlItemInfo& outlook = *record->Info.OI;
    Log("Copy" + FSide.Noun(*record->Item) + IntToStr(record->OutlookWins) + " " + outlook.ItemIDStr() + "  " +
        record->Item->ID());
    CopyToServer(outlook, *record->Item, record->Entry, record->Before);
    FWriteGroup->CommitDue();
  }
}

template <class TSide>
void TItemPass<TSide>::CopyToServer(const TOutlItemInfo& Outlook, TItem& Item, TSyncInfo* Entry,
                                    std::optional<TSyncInfo> Before, bool Created) {
  FSide.CopyToServer(Outlook, Item);
  FWrites.push_back({&Item, Item.ID(), Entry, std::move(Before), false, Created});
}

template <class TSide>
void TItemPass<TSide>::MatchOutlookItems() {
  std::vector<TOutlItemInfo*> remaining;
  for (int i = 0; i < FOutlook.Count(); ++i)
    if (!FOutlookDone.contains(FOutlook[i])) remaining.push_back(FOutlook[i]);
  const int count = static_cast<int>(remaining.size());
  for (int index = 0; index < count; ++index) {
    TOutlItemInfo& outlook = *remaining[index];
    if (TSyncInfo* entry = outlook.SI()) {
      TRecord& record = *FRecordOf.at(entry->II);
      if (record.Info.State == isChanged) {
        Log("Copy" + FSide.Noun(*record.Item) + "5 " + record.Item->ID() + "  " + outlook.ItemIDStr());
        FSide.CopyToOutlook(*record.Item, &outlook.ItemID());
        entry->Changed = true;
        record.Settled = true;
        OutlookSaved(*entry, *record.Item);
      }
    } else {
      MatchOrAdd(outlook);
    }
    FWriteGroup->CommitDue();
    FStatus.SetStatusProgress(index + 1, count);
    CancelCheck();
  }
}

// An unpaired Outlook item pairs with the last new resource of its kind whose key fields are
// the same; it is copied the way of the later change (equal times go to the server). Without
// one it becomes a new resource.
template <class TSide>
void TItemPass<TSide>::MatchOrAdd(TOutlItemInfo& Outlook) {
  TRecord* match = nullptr;
  if (!FCandidates.empty()) {
    TCompareInfo info;
    const std::string key = FSide.ReadMatchKey(Outlook, info);
    const auto candidates = key.empty() ? FCandidates.end() : FCandidates.find(key);
    if (candidates != FCandidates.end()) {
      for (auto it = candidates->second.rbegin(); it != candidates->second.rend() && !match; ++it)
        if (!(*it)->Settled && FSide.Same(info, *(*it)->Item)) match = *it;
    }
  }
  if (match == nullptr) {
    TItem* item = FSide.NewFor(Outlook);
    if (const auto sent = FSendAgain.find(&Outlook); sent != FSendAgain.end())
      item->SetHRef(FSide.BaseURL() + sent->second);
    Log("Add" + FSide.Noun(*item) + "1 " + Outlook.ItemIDStr() + "  " + item->ID());
    const int k = FState.Add(Outlook.ItemIDStr(), item->ID(), FSide.StateType(*item, false));
    CopyToServer(Outlook, *item, FState[k], std::nullopt, true);
    return;
  }
  match->Settled = true;
  TItem& item = *match->Item;
  const int k = FState.Add(Outlook.ItemIDStr(), item.ID(), FSide.StateType(item, false));
  TDateTime serverTime = Listing(item).LastModified;
  if (serverTime == 0) serverTime = item.LastModified();
  if (MilliSecondsOf(Outlook.LastModificationTime()) > MilliSecondsOf(serverTime)) {
    Log("Copy" + FSide.Noun(item) + "3 " + Outlook.ItemIDStr() + "  " + item.ID());
    CopyToServer(Outlook, item, FState[k], std::nullopt);
  } else {
    Log("Copy" + FSide.Noun(item) + "4 " + item.ID() + "  " + Outlook.ItemIDStr());
    FSide.CopyToOutlook(item, &Outlook.ItemID());
    OutlookSaved(*FState[k], item);
  }
}

template <class TSide>
void TItemPass<TSide>::AddServerItems() {
  FStatus.NextStatusStep();
  const int count = static_cast<int>(FRecords.size());
  for (int index = 0; index < count; ++index) {
    TRecord& record = *FRecords[index];
    if (record.Info.State != isNew || record.Settled) continue;
    TItem& item = *record.Item;
    Log("Add" + FSide.Noun(item) + "2 " + item.ID());
    const std::string entryID = FSide.CopyToOutlook(item, nullptr);
    const int k = FState.Add(entryID, item.ID(), FSide.StateType(item, true));
    record.Settled = true;
    OutlookSaved(*FState[k], item);
    FWriteGroup->CommitDue();
    FStatus.SetStatusProgress(index + 1, count);
    CancelCheck();
  }
}

// A refused resource leaves its pair as it was loaded (or unpaired, when the pair is new), so
// the next run sees the same change and tries again; any other failure ends the pass before
// the state is touched.
template <class TSide>
void TItemPass<TSide>::StoreServerItems() {
  CancelCheck();
  std::unordered_map<std::string, std::string> refused;  // by resource name
  std::unordered_map<const TItem*, const TServerWrite*> writeOf;
  for (const TServerWrite& write : FWrites) writeOf[write.Item] = &write;
  const auto landed = [&](TItem& Item) {
    const auto found = writeOf.find(&Item);
    if (found == writeOf.end()) return;
    TSyncInfo entry = *found->second->Entry;
    if (!found->second->Deletion) entry.ETag = Item.ETag();
    FJournal.Landed(entry, found->second->Deletion);
  };
  std::vector<TSyncInfo> sending;
  for (const TServerWrite& write : FWrites)
    if (write.Created) sending.push_back(*write.Entry);
  FJournal.Sending(sending);
  for (const TStoreFailure& failure : FSide.Store(landed)) {
    if (!failure.Refused) throw Exception(failure.Message);
    refused[failure.ResourceName] = failure.Message;
  }
  if (FSide.Unsent()) throw Exception("Error storing items");
  for (const TServerWrite& write : FWrites) {
    const auto failure = refused.find(write.ResourceName);
    if (failure == refused.end()) {
      // A deleted item has left the client's list: only its entry is touched.
      if (write.Deletion)
        FDropped.insert(write.Entry);
      else
        Link(write.Entry, write.Item);
      continue;
    }
    TItem& item = *write.Item;
    Log("Refused " + item.ID() + "  " + failure->second);
    FRefused.push_back({CollectionNameFromURL(FSide.BaseURL()), FSide.Describe(item), item.ID(), failure->second});
    if (write.Before) {
      TSyncInfo& entry = *write.Entry;
      entry.LastChanged = write.Before->LastChanged;
      entry.ItemType = write.Before->ItemType;
      entry.ETag = write.Before->ETag;
      entry.Changed = false;
    } else {
      FDropped.insert(write.Entry);
    }
  }
  // No cancel check from here on: what the batch wrote is recorded before a cancel ends the run.
  FStatus.NextStatusStep();
}

// Every pair that stands takes the entity tag its resource has now (the one a write returned,
// or the fetched or listed one); the entries of gone pairs leave; the state is stamped and
// written back.
template <class TSide>
void TItemPass<TSide>::Commit() {
  for (const auto& [entry, item] : FLinks) {
    entry->ETag = item->ETag();
    entry->Pending = false;
  }
  for (int i = FState.Count() - 1; i >= 0; --i)
    if (FDropped.contains(FState[i])) FState.Delete(i);
  FState.StoreToStrings(FStateStrings);
  Log(std::string(TSide::kPassName) + " OK");
}

template class TItemPass<TCalendarSide>;
template class TItemPass<TAddrBookSide>;

}  // namespace qb
