#pragma once
// TSyncInfo: one pair of an Outlook item and a server resource that a pass brought into
// agreement; TSyncInfoList: the pairs of one collection, kept in the profile as one item state
// line per pair (the format is quoted in sync_info.cpp above its reader).
//
// Look-ups by key take constant time: the list keeps an index of both keys that follows its
// own changes (Add, Delete, Clear, LoadFromStrings); a key changed in place on an entry is not
// seen by it. With duplicate keys the last entry wins.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/date_time.h"
#include "platform/rtl/string_list.h"

namespace qb {

class TItemInfo;

class TSyncInfo : public TObject {
 public:
  // When the pair was last brought into agreement, UTC; 0 = never recorded.
  TDateTime LastChanged = 0;
  // The Outlook key: the last 8 hexadecimal digits of the item's entry ID (an entry made by the
  // add pass holds the whole text until it is stored); in a collection mapping, the folder key.
  std::string idOutlRecord;
  // The server key: the last path segment of the resource; in a collection mapping, the
  // collection key.
  std::string idCDRecord;
  // The kind of the server item: 1 event, 2 task, 0 not recorded (contacts: 0 or 1, unread).
  int32_t ItemType = 0;
  // The entity tag the resource had when the pair last agreed; '' when not known. Servers that
  // list no last-modified time are checked for changes by it.
  std::string ETag;
  // The resource was sent as a new one and the server's answer never read (the run ended
  // first), so only a listing tells whether it landed: one that holds it confirms the pair, one
  // that lacks it leaves the Outlook item alone, to be sent again under the same name.
  bool Pending = false;
  // The server item of the current pass paired with this entry; not owned.
  TItemInfo* II = nullptr;
  // The pair was made or copied in the current pass: storing stamps it with the time.
  bool Changed = false;
};

class TSyncInfoList : public TObject {
 public:
  TSyncInfoList() = default;
  TSyncInfoList(const TSyncInfoList&) = delete;
  TSyncInfoList& operator=(const TSyncInfoList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // EListError outside the list.
  TSyncInfo* Get(int Index) const;
  TSyncInfo* operator[](int Index) const { return Get(Index); }

  // Appends a new entry with Changed set; its index.
  int Add(const std::string& idOutlRecord, const std::string& idCDRecord, int32_t ItemType);
  // The index of the last entry whose Outlook key (Outlook) or server key equals idRecord; -1
  // when none. Server keys are compared as resource names: "," and "%2C" name the same
  // resource, since the state line writes the one as the other.
  int IndexOfSyncInfo(const std::string& idRecord, bool Outlook) const;
  // Removes the entry (freeing it); EListError outside the list.
  void Delete(int Index);
  void Clear();

  // Replaces the entries by one per line of Strings, in line order; never raises.
  virtual void LoadFromStrings(const TStringList& Strings);
  // Replaces Strings by one line per entry, in list order; entries with Changed set get the
  // current time as LastChanged first. Times are written in UTC, whatever form they were read in.
  virtual void StoreToStrings(TStringList& Strings);

 protected:
  int Append(std::unique_ptr<TSyncInfo> Entry);

 private:
  void Index(int Position) const;
  void BuildIndex() const;

  std::vector<std::unique_ptr<TSyncInfo>> FItems;
  mutable std::unordered_map<std::string, int> FByOutlook;
  mutable std::unordered_map<std::string, int> FByServer;
  mutable bool FIndexed = true;
};

// The entry's item state line (quoted in sync_info.cpp), its LastChanged as it stands.
std::string StateLineOf(const TSyncInfo& Entry);

// The key under which the state compares resource names: a resource name with "," written as
// "%2C" (hex digits in either case), the one form the state line can hold.
std::string ServerKeyOf(std::string_view ResourceName);

// The time a pass stamps on the pairs it stores, UTC: the next whole millisecond after now. The
// state line keeps whole milliseconds, so a stamp rounded from now could fall before the
// pass's own last write to Outlook, and the item would look edited on the next run.
TDateTime SyncStampTime();

}  // namespace qb
