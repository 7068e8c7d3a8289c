#include "addin/module_start.h"

#include "addin/sync_commands.h"
#include "foundation/data_dir.h"
#include "foundation/lang.h"
#include "outlook_store/mapi_session.h"
#include "sync/sync_run.h"

namespace qb {

std::unique_ptr<TSyncParamsList> SyncParamsList;

namespace {

TTimerSyncResult RunAutomatically(TSyncParams& Params) {
  try {
    return SyncProfile(Params, false) ? TTimerSyncResult::tsCompleted : TTimerSyncResult::tsFailed;
  } catch (const ESyncRunning&) {
    return TTimerSyncResult::tsBusy;
  }
}

}  // namespace

void StartSyncProfiles(bool AutoRunSync) {
  // The session first: an automatic run may start a second after the list is loaded.
  StartMAPISession(kPrivateMAPIProfile);
  SyncParamsList = std::make_unique<TSyncParamsList>(AutoRunSync);
  SyncParamsList->OnTimerSync = RunAutomatically;
  SyncParamsList->Load(DataDir());
}

void StopSyncProfiles() {
  if (SyncParamsList) {
    // The list stays while the run in progress winds down: its cancel reads it.
    SyncParamsList->StopAutoRuns();
    SyncParamsList.reset();
  }
  StopMAPISession(true);
  WriteLanguageFileToRegistry();
}

}  // namespace qb
