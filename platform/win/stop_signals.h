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

// Starts now the thread that the next watcher made will run on. A thread started while another
// thread loads a library waits until the load is done (the loader holds the lock that every new
// thread's storage needs); a program that loads one in the background calls this before it
// starts the load, so that a watcher made meanwhile takes stop signals at once. A thread left
// unused ends with the program.
void StartWatcherThreadAhead();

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
