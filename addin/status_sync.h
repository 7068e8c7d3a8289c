#pragma once
// The status window as the synchronisation's status (sync/sync_status.h) for interactive runs:
// the passes' texts, steps and progress go to the window, and its Cancel button is their
// cancel. The window stays the caller's to open and close (ShowStatusSteps, HideStatus).

#include <string>

#include "sync/sync_status.h"

namespace qb {

class TStatusWindowSyncStatus : public TSyncStatus {
 public:
  void SetStatusText(const std::string& Text) override;
  void SetStatusStepCount(int Count) override;
  void NextStatusStep() override;
  void SetStatusProgress(int Done, int Total) override;
  bool Cancelled() const override;
};

}  // namespace qb
