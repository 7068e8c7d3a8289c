#pragma once
// What the add-in does for its host's command line (qb-host --sync, --list, and the automatic
// runs of a host without windows), once it is connected. Each returns the exit code: 0 done,
// 1 a run failed or did not complete, 2 arguments the add-in does not know.

#include <ostream>
#include <string>
#include <vector>

namespace qb {

// "--list"; "--sync" with an optional profile name; nothing: the automatic runs until Ctrl-C or
// SIGTERM; with windows, "--wizard" (0 when it created a profile) and "--options" with an optional
// profile name whose page it opens (0 when it closed with OK), either closed as Cancel by Ctrl-C
// or SIGTERM. Headless, status texts, results and messages go to Out and Err; otherwise the runs
// show the status window and the folders dialog, and their result in a message box.
int RunCommandLine(const std::vector<std::string>& Arguments, bool Headless, std::ostream& Out, std::ostream& Err);

// One line per profile: its name, store, server and interval.
int ListProfiles(std::ostream& Out);

// The profile of that name (any case), or every profile in list order until one does not
// complete (as the ribbon's Sync does). Headless, the status texts and the result go to Out,
// failures to Err, the folders dialog takes its own preselection and Ctrl-C (or SIGTERM)
// cancels; otherwise the run shows the status window and the dialog, and its result in a
// message box.
int SyncProfiles(const std::string& Name, bool Headless, std::ostream& Out, std::ostream& Err);

// The automatic runs, until Ctrl-C or SIGTERM; the run in progress is cancelled first.
int RunUntilStopped(std::ostream& Out);

}  // namespace qb
