#pragma once
// The passes that bring one server collection and one Outlook folder into agreement, both
// ways: SyncCalendar for a calendar (events and tasks) and SyncAddrBook for an address book.
// The run calls them once per mapped collection with the client's BaseURL set to the
// collection, the mapped folder and the mapping's item state lines (the profile's string list
// for it). How a pass works: sync/item_pass.h.
//
// Both raise what the client, the store or the field mapping raise, leaving the state lines as
// they were with the pairs of the writes that landed put onto them. They return normally when
// Status says the user cancelled before the server writes began, leaving the state lines so
// too; a cancel once they began lets the pass complete. The state lines are rewritten whole
// only when the pass completes.

#include <functional>
#include <string>
#include <vector>

#include "outlook_store/folders.h"
#include "platform/rtl/string_list.h"
#include "sync/pass_journal.h"
#include "sync/sync_status.h"

namespace qb {

class TCDAddressbook;
class TCDCalendar;
class TListingAhead;

// A resource the server refused for its content (a status of 400, 403 or 415): its pair was
// left as it was, so the next run tries it again. The run tells the user about each one. A
// collection whose deletion the server refused is told the same way (its mapping stays).
struct TRefusedItem {
  std::string Collection;  // the collection key
  std::string Name;        // the item's title, or the contact's name; '' for a refused deletion
                           // (its text is not fetched); a refused collection's display name
  std::string ResourceName;  // '' for a collection
  std::string Message;  // the server's status line

  // What the user knows the item by: its title, or the resource's name for a refused deletion.
  const std::string& ShownName() const { return Name.empty() ? ResourceName : Name; }
};

// What a pass shares with the run's reading ahead (sync/collection_mapping.h).
struct TPassReading {
  // The collection's listing, asked for while the pass before worked; none: the pass asks.
  TListingAhead* Listing = nullptr;
  // Called once the pass needs the server only for the few resources that changed and for its
  // writes: as soon as its listing is in when its state knows the collection, else once it has
  // fetched every resource.
  std::function<void()> StartReadingAhead = nullptr;
};

// Journal: where the pass's writes are recorded as they land (sync/pass_journal.h).
std::vector<TRefusedItem> SyncCalendar(TCDCalendar& Calendar, TFolder& Folder, TStringList& StateStrings,
                                       TSyncStatus& Status, TJournalScope Journal = {}, TPassReading Reading = {});
std::vector<TRefusedItem> SyncAddrBook(TCDAddressbook& AddrBook, TFolder& Folder, TStringList& StateStrings,
                                       TSyncStatus& Status, TJournalScope Journal = {}, TPassReading Reading = {});

}  // namespace qb
