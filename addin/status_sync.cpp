/*
 * Forwards each status call of a synchronisation pass to the status window's free functions of the
 * same name; Cancelled reports the window's StatusCancelled flag.
 */
#include "addin/status_sync.h"

#include "addin/status.h"

namespace qb {

void TStatusWindowSyncStatus::SetStatusText(const std::string& Text) { qb::SetStatusText(Text); }
void TStatusWindowSyncStatus::SetStatusStepCount(int Count) { qb::SetStatusStepCount(Count); }
void TStatusWindowSyncStatus::NextStatusStep() { qb::NextStatusStep(); }
void TStatusWindowSyncStatus::SetStatusProgress(int Done, int Total) { qb::SetStatusProgress(Done, Total); }
bool TStatusWindowSyncStatus::Cancelled() const { return StatusCancelled; }

}  // namespace qb
