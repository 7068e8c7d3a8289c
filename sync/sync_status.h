#pragma once
// TSyncStatus: how a synchronisation shows its progress and learns that the user cancelled,
// without knowing who shows it: the status window implements it for interactive runs, a
// headless command as text lines, and a run nobody watches with TQuietSyncStatus.
//
// Steps: SetStatusStepCount starts an operation of Count steps; SetStatusText begins the next
// step with a text, NextStatusStep without one; SetStatusProgress tells how far the current
// step is (Done of Total). Cancelled is read after every item; the implementation decides how
// a user sets it.

#include <atomic>
#include <string>

namespace qb {

class TSyncStatus {
 public:
  virtual ~TSyncStatus() = default;
  virtual void SetStatusText(const std::string& Text) = 0;
  virtual void SetStatusStepCount(int Count) = 0;
  virtual void NextStatusStep() = 0;
  virtual void SetStatusProgress(int Done, int Total) = 0;
  virtual bool Cancelled() const = 0;
};

// Shows nothing; Cancel sets its flag, from any thread (a shutdown, a test).
class TQuietSyncStatus : public TSyncStatus {
 public:
  void SetStatusText(const std::string&) override {}
  void SetStatusStepCount(int) override {}
  void NextStatusStep() override {}
  void SetStatusProgress(int, int) override {}
  bool Cancelled() const override { return FCancelled; }
  void Cancel() { FCancelled = true; }

 private:
  std::atomic<bool> FCancelled{false};
};

}  // namespace qb
