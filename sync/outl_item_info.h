#pragma once
// TOutlItemInfo: one item of an Outlook folder as a pass sees it (entry ID, type, last
// modification time); TOutlItemInfoList: the items of one folder for one pass.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/date_time.h"
#include "outlook_store/folders.h"
#include "outlook_store/msg_store.h"

namespace qb {

class TSyncInfo;

class TOutlItemInfo : public TObject {
 public:
  TOutlItemInfo(TSBinary EntryID, TOutlookItemType ItemType, TDateTime LastModificationTime);

  const TSBinary& ItemID() const { return FItemID; }
  // The Outlook key: the last 8 digits of the entry ID's hexadecimal text (its last four
  // bytes); the whole text when shorter.
  const std::string& ItemIDStr() const { return FItemIDStr; }
  TOutlookItemType ItemType() const { return FItemType; }
  // UTC: passes compare it with other moments, and a local time is ambiguous in the hour that
  // is repeated when daylight saving ends.
  TDateTime LastModificationTime() const { return FLastModificationTime; }
  // The state entry the delete pass paired with the item; null when none. Not owned.
  TSyncInfo* SI() const { return FSI; }
  void SetSI(TSyncInfo* Value) { FSI = Value; }

 private:
  TSBinary FItemID;
  std::string FItemIDStr;
  TOutlookItemType FItemType;
  TDateTime FLastModificationTime;
  TSyncInfo* FSI = nullptr;
};

// The Outlook key of an entry ID's hexadecimal text: its last 8 digits, or the whole text.
std::string OutlookItemKey(const std::string& EntryIDHex);

class TOutlItemInfoList {
 public:
  TOutlItemInfoList() = default;
  TOutlItemInfoList(const TOutlItemInfoList&) = delete;
  TOutlItemInfoList& operator=(const TOutlItemInfoList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // EListError outside the list.
  TOutlItemInfo* Get(int Index) const;
  TOutlItemInfo* operator[](int Index) const { return Get(Index); }
  TFolder* Folder() const { return FFolder; }

  // The index of the last entry whose ItemIDStr equals ItemIDStr; -1 when none. Constant time;
  // the index follows the list's own changes.
  int IndexOfItemInfo(const std::string& ItemIDStr) const;
  // Appends the folder's items of the types in LoadItems, in contents-table order, reading the
  // table until it returns no more rows: an item missing from the list would pass for one
  // deleted in Outlook. Raises the MAPI error of a failing call. The store is not consulted.
  void LoadFromFolder(TMsgStore* MsgStore, TFolder* Folder, TOutlookItemTypes LoadItems);
  // Moves the Outlook item to the store's Deleted Items (deletes it for good when the store has
  // none), then removes the entry. A failure raises and leaves the entry in the list.
  void Delete(int Index);
  // Removes the entry only; the Outlook item stays.
  void Remove(int Index);

 private:
  std::vector<std::unique_ptr<TOutlItemInfo>> FItems;
  TFolder* FFolder = nullptr;
  mutable std::unordered_map<std::string, int> FByKey;
  mutable bool FIndexed = true;
};

}  // namespace qb
