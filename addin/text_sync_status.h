#pragma once
// TTextSyncStatus: a run's status as text lines, for a host without windows: the text of each
// step on a line of its own; Cancel (from any thread, Ctrl-C) cancels the run at its next check.

#include <ostream>
#include <string>

#include "sync/sync_status.h"

namespace qb {

class TTextSyncStatus : public TQuietSyncStatus {
 public:
  explicit TTextSyncStatus(std::ostream& Out) : FOut(Out) {}
  // The text on a line of its own; its line breaks (a carriage return from a "|" in a
  // language text) start new lines.
  void SetStatusText(const std::string& Text) override;

 private:
  std::ostream& FOut;
};

}  // namespace qb
