#pragma once
// SyncProfile: the run of one profile, from its file to its file. It opens the profile's Outlook
// store, loads its folder tree (Deleted Items included), has the collection mapping step
// synchronise the calendars and task lists and then the address books
// (sync/collection_mapping.h). The mappings and item states of the profile are taken from its
// file as it is when the run starts, and written back onto it after every collection worked,
// once the store's changes are durable; a failure or Cancel later on keeps them. Within a
// collection, every write is journalled as it lands (sync/run_journal.h), and the journal goes
// once the profile recorded it; a journal that a killed run left is put onto the item states
// and recorded before anything else. Only a run that completed records its time (LastSync).
// Every line of the run goes to a "Sync" log of its own.
//
// One run at a time in a process, and one run of a profile at a time on the machine (a lock
// beside its file, foundation/profile_lock.h): a second one raises ESyncRunning at once, before
// it touches anything, so that the Sync log, the status window, the cancel flag and the profile
// serve one run only. A profile whose file is gone or whose folders a window changed while it
// ran is not written again: the run ends with that failure.
//
//   failure                                         | the caller sees
//   the store file is missing and the profile maps  | text 202 with the path, raised (the file
//   folders                                         | is made only for a profile without any)
//   none of the mapped folders is in the store      | text 208, raised; nothing is deleted
//   the file cannot be attached / opened, "User     | text 200 / 201, "User Cancel", raised
//   Cancel"                                          |
//   the profile names no store (its file is empty   | text 230 with the profile file, raised
//   or damaged)                                     |
//   the store's file is damaged / cannot be written | text 231 / 232 with the store, then the
//   (its folder read-only, its disk full)           | message-store error, raised
//   an answer "500 Internal Server Error"           | a message box (text 205), result false
//   any other failure                               | its message, raised
//   Cancel (also one that ended a request in        | result false, LastSync unchanged
//   progress, which then failed)                    |
// Every failure is written to the Sync log first.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/sync_params.h"
#include "outlook_store/msg_store.h"
#include "platform/rtl/exception.h"
#include "sync/collection_mapping.h"
#include "sync/sync_passes.h"
#include "sync/sync_status.h"

namespace qb {

// Another run is in progress in this process.
class ESyncRunning : public Exception {
  using Exception::Exception;
};

// How a run meets whoever started it.
struct TSyncRunUI {
  // Progress and cancel of the run.
  TSyncStatus& Status;
  // The folders dialog; empty for a run nobody watches (new collections stay unmapped).
  TFoldersDialogFunc FoldersDialog = nullptr;
  // Open and close the status window around the run; either may be empty.
  std::function<void()> OpenStatus = nullptr;
  std::function<void()> CloseStatus = nullptr;
};

// True when the run completed and the profile was saved; false when it was cancelled or ended
// on a server's internal error shown to the user. Refused receives the resources the servers
// refused in the collections that completed (their pairs were left for the next run).
bool SyncProfile(TSyncParams& Params, const TSyncRunUI& UI, std::vector<TRefusedItem>* Refused = nullptr);

// Attaches the personal-folders file at FileName to Session (making it when CanCreate allows),
// with its failures in words the user can act on (the table above); null for an empty name.
std::unique_ptr<TMsgStore> OpenSyncStore(const std::shared_ptr<mapi::IMAPISession>& Session,
                                         const std::string& FileName, bool CanCreate);

}  // namespace qb
