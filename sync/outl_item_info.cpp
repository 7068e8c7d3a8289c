/*
 * Builds the per-pass list of an Outlook folder's items from its contents table and keeps a lookup
 * from each item's short key to its index. The lookup is extended while items are appended and
 * rebuilt at the next lookup after a removal; Delete moves or deletes the Outlook item before
 * dropping its entry.
 */
#include "sync/outl_item_info.h"

#include <algorithm>
#include <span>

#include "outlook_store/mapi_props.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"

namespace qb {

using namespace mapi;

std::string OutlookItemKey(const std::string& EntryIDHex) {
  return EntryIDHex.size() <= 8 ? EntryIDHex : EntryIDHex.substr(EntryIDHex.size() - 8);
}

namespace {

// OutlookItemKey of the entry ID's text, written from its last four bytes alone.
std::string OutlookItemKeyOf(const TSBinary& EntryID) {
  // Taking at most the last four bytes yields the same 8 hex digits OutlookItemKey takes from the
  // full text; an ID shorter than four bytes keeps all its bytes.
  return BytesToHex(std::span(EntryID).last(std::min<size_t>(EntryID.size(), 4)));
}

}  // namespace

TOutlItemInfo::TOutlItemInfo(TSBinary EntryID, TOutlookItemType ItemType, TDateTime LastModificationTime)
    : FItemID(std::move(EntryID)),
      FItemIDStr(OutlookItemKeyOf(FItemID)),
      FItemType(ItemType),
      FLastModificationTime(LastModificationTime) {}

TOutlItemInfo* TOutlItemInfoList::Get(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[Index].get();
}

int TOutlItemInfoList::IndexOfItemInfo(const std::string& ItemIDStr) const {
  if (!FIndexed) {
    FByKey.clear();
    // The rebuild after a removal costs one walk over the list; later lookups are constant time
    // until the next removal.
    for (int i = 0; i < Count(); ++i) FByKey[FItems[i]->ItemIDStr()] = i;  // the last wins
    FIndexed = true;
  }
  const auto found = FByKey.find(ItemIDStr);
  return found == FByKey.end() ? -1 : found->second;
}

void TOutlItemInfoList::LoadFromFolder(TMsgStore* MsgStore, TFolder* Folder, TOutlookItemTypes LoadItems) {
  FFolder = Folder;
  std::shared_ptr<IMAPITable> table;
  CheckMAPIResult(Folder->Folder()->GetContentsTable(0, table), Folder->Folder());
  SRowSet rows = QueryAllRows(table, {PR_MESSAGE_CLASS_W, PR_ENTRYID, PR_LAST_MODIFICATION_TIME});
  FItems.reserve(FItems.size() + rows.size());
  // Only a current index is extended; a stale one is rebuilt whole at the next lookup.
  if (FIndexed) FByKey.reserve(FByKey.size() + rows.size());
  for (SRow& row : rows) {
    const TOutlookItemType type = MessageClassToItemType(PropValueToAnsi(row[0]));
    // Rows of types outside LoadItems, or without a binary entry ID, are skipped rather than
    // raising.
    if ((LoadItems & ItemTypeBit(type)) == 0 || PropTagType(row[1].ulPropTag) != PT_BINARY) continue;
    FItems.push_back(
        std::make_unique<TOutlItemInfo>(std::move(std::get<Binary>(row[1].Value)), type, PropValueToUTCTime(row[2])));
    if (FIndexed) FByKey[FItems.back()->ItemIDStr()] = Count() - 1;
  }
}

void TOutlItemInfoList::Delete(int Index) {
  const TOutlItemInfo& entry = *Get(Index);
  const ENTRYLIST entries = {entry.ItemID()};
  const std::shared_ptr<IMAPIFolder>& folder = FFolder->Folder();
  const std::shared_ptr<IMAPIFolder>& deletedItems = FFolder->Folders()->DeletedItems();
  if (deletedItems)
    CheckMAPIResult(folder->CopyMessages(entries, &IID_IMAPIFolder, deletedItems, 0, nullptr, MESSAGE_MOVE), folder);
  else
    CheckMAPIResult(folder->DeleteMessages(entries, 0, nullptr, 0), folder);
  Remove(Index);
}

void TOutlItemInfoList::Remove(int Index) {
  // Called for its bounds check, so a bad index raises before anything is erased.
  Get(Index);
  FItems.erase(FItems.begin() + Index);
  FIndexed = false;
}

}  // namespace qb
