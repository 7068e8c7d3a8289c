#pragma once
// The runs of a profile as the add-in starts them (the run itself: sync/sync_run.h).

#include "foundation/sync_params.h"

namespace qb {

// With ShowStatus, a run the user started: in the status window, whose Cancel button cancels
// it; new collections are asked about in the folders dialog; the items the server refused are
// listed in a message once the run completed. Without, an automatic run: nothing is shown, new
// collections are left for a run the user starts, and it is cancelled when the automatic runs
// stop. The result and failures are SyncProfile's (sync/sync_run.h).
bool SyncProfile(TSyncParams& Params, bool ShowStatus);

}  // namespace qb
