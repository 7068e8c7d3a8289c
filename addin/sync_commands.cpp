/*
 * Picks the status and the dialogs a profile run gets. An automatic run gets a silent status that
 * cancels once the profile list stops. A run the user started gets the status window and the
 * folders dialog, and afterwards a warning that lists the refused items.
 */
#include "addin/sync_commands.h"

#include "addin/folders_dialog.h"
#include "addin/module_start.h"
#include "addin/status.h"
#include "addin/status_sync.h"
#include "foundation/lang.h"
#include "foundation/start_up.h"
#include "platform/win/shell.h"
#include "sync/sync_run.h"

namespace qb {
namespace {

// The status of an automatic run: shows nothing, and is cancelled when the automatic runs stop.
class TAutomaticRunStatus : public TQuietSyncStatus {
 public:
  // Without a profile list there is nothing to stop, so such a run never cancels.
  bool Cancelled() const override { return SyncParamsList && SyncParamsList->Stopping(); }
};

void ShowRefused(const std::vector<TRefusedItem>& Refused) {
  if (Refused.empty()) return;
  std::string text = GetLangStr(207);
  // One line per refused item, joined by carriage returns, in the form collection: name (message).
  for (const TRefusedItem& item : Refused) text += "\r" + item.Collection + ": " + item.ShownName() + " (" + item.Message + ")";
  ShowMessageBox(text, GetLangStr(83), win::MB_ICONWARNING);
}

}  // namespace

bool SyncProfile(TSyncParams& Params, bool ShowStatus) {
  if (!ShowStatus) {
    TAutomaticRunStatus status;
    return SyncProfile(Params, TSyncRunUI{.Status = status});
  }
  TStatusWindowSyncStatus status;
  const TSyncRunUI ui{.Status = status,
                       .FoldersDialog = ExecuteFoldersDialog,
                       .OpenStatus = [] { ShowStatusSteps("Sync", 0, false); },
                       .CloseStatus = HideStatus};
  std::vector<TRefusedItem> refused;
  // Refused items are collected only here, for the interactive run, and shown once SyncProfile
  // returns.
  const bool completed = SyncProfile(Params, ui, &refused);
  ShowRefused(refused);
  return completed;
}

}  // namespace qb
