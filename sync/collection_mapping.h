#pragma once
// The collection mapping steps of a run: SyncCollections has the step of each kind (calendars,
// then address books) list the server's collections of that kind, ask which folder a collection
// the profile does not know yet goes to, and then, mapping by mapping from the last to the
// first, synchronise a collection with its folder or, when one side has disappeared, delete the
// other:
//
//   collection listed | folder in the store | what happens
//   yes               | yes                 | the pass (SyncCalendar, SyncAddrBook)
//   no                | yes                 | the folder moves to Deleted Items; the mapping goes
//   yes               | no                  | DELETE of the collection; the mapping goes (it
//                     |                     | stays when the server refuses, which is reported)
//   no                | no                  | the mapping goes
//   mapped to no folder (empty key)         | skipped while listed, forgotten when not
//
// A server that lists no collection of the kind is left alone. A collection is known by its key
// (CollectionNameFromURL), never by its position: each mapping's item state belongs to its pair
// of collection key and folder key, so a mapping the user pointed at another folder starts
// without state (its items are matched afresh, never deleted), and the profile's lines are
// rewritten from the mappings the step used after every mapping it worked, and however it ends.
//
// Reading ahead: once a pass needs the server only for what changed (as soon as its listing is
// in, or in a first run once it has fetched every resource), what it has left is mostly its own
// work, so the run asks the server meanwhile for what comes next: the listing of the next
// mapping's collection when that mapping is a pass of another collection, or, after the
// calendars' last pass, the address books' list and the listing of the first address book
// worked (not when a dialog will ask about a new one first). Only listings are read ahead, each
// on a connection of its own; the next pass takes its listing as if it had asked then, a failure
// included, which therefore ends the run where it would have. A listing that is not taken (the
// run failed or was cancelled meanwhile) has its request ended.

#include <functional>
#include <string>
#include <vector>

#include "foundation/sync_params.h"
#include "outlook_store/folders.h"
#include "sync/run_journal.h"
#include "sync/sync_info_text.h"
#include "sync/sync_passes.h"
#include "sync/sync_status.h"

namespace qb {

class TCDAddressbook;
class TCDCalendar;

// Asks the user which folder each listed collection goes to (the folders dialog): true when
// SyncInfo was rewritten with one mapping per listed collection, false when the user cancelled.
// Exactly one of Calendar and AddrBook is given.
using TFoldersDialogFunc = std::function<bool(TCDCalendar* Calendar, TCDAddressbook* AddrBook, TFolderList& Folders,
                                              TSyncInfoTextList& SyncInfo)>;

// What the step needs from the run.
struct TMappingContext {
  TSyncStatus& Status;
  // Empty for a run nobody watches: new collections are then logged and left unmapped, to be
  // asked about by the next run that can ask.
  TFoldersDialogFunc FoldersDialog;
  // The resources the servers refused, of every pass that completed.
  std::vector<TRefusedItem>& Refused;
  // Records the profile's mappings and item states as they stand; called after every mapping
  // the step worked (a pass, a deletion), before anything else can end the run. May be empty.
  std::function<void()> Record = nullptr;
  // Where the passes record each write as it lands (sync/run_journal.h); none for a caller that
  // keeps no journal.
  TRunJournal* Journal = nullptr;
};

// The position in the client's list of the last collection with that key; -1 when none.
int IndexOfCalendar(const TCDCalendar& Calendar, const std::string& idCDRecord);
int IndexOfAddrBook(TCDAddressbook& AddrBook, const std::string& idCDRecord);
// Whether a listed collection has no mapping.
bool HasUnmappedCalendars(const TCDCalendar& Calendar, const TSyncInfoTextList& SyncInfo);
bool HasUnmappedAddrBooks(TCDAddressbook& AddrBook, const TSyncInfoTextList& SyncInfo);

// The step for the calendars and task lists, then, unless Status says the user cancelled, the
// step for the address books. A step returns normally when the server lists no collection of
// its kind and when the user cancels its dialog; raises what the client, the store or a pass
// raise.
void SyncCollections(TFolderList& Folders, TSyncParams& Params, TMappingContext& Context);

}  // namespace qb
