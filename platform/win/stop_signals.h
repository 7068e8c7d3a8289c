#pragma once
// Ctrl-C (SIGINT) and SIGTERM as the host takes them: blocked in every thread from the start of
// the program and taken by whoever waits for them, so that they stop the work cleanly (a run is
// cancelled as by its Cancel button) instead of ending the process in the middle of it.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace qb::win {

// First thing in main, before any thread starts: the threads inherit the mask.
void BlockStopSignals();
// The stop signal that arrived within Timeout, 0 for none.
int WaitForStopSignal(std::chrono::milliseconds Timeout);

// While it lives, a thread of its own calls OnStop for every stop signal.
class TStopWatcher {
 public:
  explicit TStopWatcher(std::function<void(int Signal)> OnStop);
  ~TStopWatcher();
  TStopWatcher(const TStopWatcher&) = delete;
  TStopWatcher& operator=(const TStopWatcher&) = delete;

 private:
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

}  // namespace qb::win
