#pragma once
// TTimerThread: a thread that sleeps until a set local time and then calls OnTimer, once, or
// every Interval milliseconds after that. It stands in for a thread waiting on a waitable timer:
// changing Enabled, Time or Interval wakes it, and it arms itself again with the new values
// (a handler that changes them re-arms the timer when it returns).
//
// OnTimer runs on the timer thread, or, with SynchronizeOnTimer, on the user-interface thread
// (posted there, the timer thread waiting for it). The thread is started by the constructor and
// joined by Terminate or the destructor; a handler that is running finishes first.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "foundation/date_time.h"

namespace qb {

class TTimerThread {
 public:
  TTimerThread();
  ~TTimerThread();
  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;

  // Any thread. A setter given the value the timer has changes nothing and wakes nobody.
  bool Enabled() const;
  void SetEnabled(bool Value);
  // When the timer fires, in local time (the zone's rule in force at arming decides).
  TDateTime Time() const;
  void SetTime(TDateTime Value);
  // Milliseconds between firings after the first; 0 fires once.
  uint32_t Interval() const;
  void SetInterval(uint32_t Value);
  bool SynchronizeOnTimer() const;
  void SetSynchronizeOnTimer(bool Value);
  void SetOnTimer(std::function<void()> Handler);

  // Wakes the thread, which arms the timer again.
  void Wake();
  // Disables the timer, ends the thread and joins it (after a running handler returns). Safe to
  // call more than once, and from the handler's own thread it only asks the thread to end.
  void Terminate();
  bool Terminated() const;

 private:
  void Execute();
  void CallOnTimer(std::unique_lock<std::mutex>& Lock);
  template <typename T>
  void Assign(T& Field, const T& Value);

  mutable std::mutex FLock;
  std::condition_variable FWakeEvent;
  bool FWoken = false;
  bool FTerminated = false;
  TDateTime FTime = 0;
  uint32_t FInterval = 0;
  bool FEnabled = false;
  bool FSynchronizeOnTimer = true;
  std::function<void()> FOnTimer;
  std::thread FThread;
};

}  // namespace qb
