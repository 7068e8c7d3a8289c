#pragma once
// What qb-host does once the add-in is started: list the profiles, synchronise one or all of
// them, or keep doing the automatic runs until it is stopped. Each returns the exit code.

#include <ostream>
#include <string>

namespace qb::host {

// One line per profile: its name, store, server and interval.
int ListProfiles(std::ostream& Out);

// The profile of that name, or every profile in list order until one does not complete (as the
// ribbon's Sync does). Headless, the status texts and the result go to Out, failures to Err, the
// folders dialog takes its own preselection and Ctrl-C (or SIGTERM) cancels; otherwise the run
// shows the status window and the dialog, and its result in a message box.
int SyncProfiles(const std::string& Name, bool Headless, std::ostream& Out, std::ostream& Err);

// The automatic runs, until Ctrl-C or SIGTERM; the run in progress is cancelled first.
int RunUntilStopped(std::ostream& Out);

}  // namespace qb::host
