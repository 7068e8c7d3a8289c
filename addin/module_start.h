#pragma once
// The add-in's connection and disconnection: the global profile list with its automatic runs,
// and the private message-store session. The module's load comes before (InitParams,
// foundation/start_up.h).

#include <memory>

#include "foundation/sync_params_list.h"

namespace qb {

// The name of the private profile of the message-store session.
inline constexpr const char* kPrivateMAPIProfile = "QuillbridgeProfile";

// The global profile list, between StartSyncProfiles and StopSyncProfiles; null otherwise.
// Its automatic runs happen on the timer thread (SyncProfile without status window).
extern std::unique_ptr<TSyncParamsList> SyncParamsList;

// Starts the private session, then creates the global list and loads the profiles of the data
// folder, which with AutoRunSync plans the first automatic run. Raises when the session cannot
// be started.
void StartSyncProfiles(bool AutoRunSync = true);
// Cancels the automatic run in progress and waits for it, frees the list, stops the session
// (deleting the private profile) and stores the language chosen.
void StopSyncProfiles();

}  // namespace qb
