#include "foundation/timer_thread.h"

#include <chrono>
#include <memory>

#include "foundation/time_conversions.h"
#include "platform/ui/application.h"

namespace qb {
namespace {

using TTimePoint = std::chrono::system_clock::time_point;

// The moment a local time stands for, by the zone's rule in force now.
TTimePoint LocalToTimePoint(TDateTime Local) { return TimePointFromDateTime(LocalToUTCDateTime(Local)); }

// A handler posted to the user-interface thread, which the timer thread waits for; a thread
// that is terminated meanwhile stops waiting, and the handler is then skipped.
struct TSynchronized {
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  bool Abandoned = false;
};

}  // namespace

TTimerThread::TTimerThread() : FThread([this] { Execute(); }) {}

TTimerThread::~TTimerThread() { Terminate(); }

template <typename T>
void TTimerThread::Assign(T& Field, const T& Value) {
  std::lock_guard lock(FLock);
  if (Field == Value) return;
  Field = Value;
  FWoken = true;
  FWakeEvent.notify_all();
}

bool TTimerThread::Enabled() const {
  std::lock_guard lock(FLock);
  return FEnabled;
}
void TTimerThread::SetEnabled(bool Value) { Assign(FEnabled, Value); }

TDateTime TTimerThread::Time() const {
  std::lock_guard lock(FLock);
  return FTime;
}
void TTimerThread::SetTime(TDateTime Value) { Assign(FTime, Value); }

uint32_t TTimerThread::Interval() const {
  std::lock_guard lock(FLock);
  return FInterval;
}
void TTimerThread::SetInterval(uint32_t Value) { Assign(FInterval, Value); }

bool TTimerThread::SynchronizeOnTimer() const {
  std::lock_guard lock(FLock);
  return FSynchronizeOnTimer;
}
void TTimerThread::SetSynchronizeOnTimer(bool Value) {
  std::lock_guard lock(FLock);
  FSynchronizeOnTimer = Value;
}

void TTimerThread::SetOnTimer(std::function<void()> Handler) {
  std::lock_guard lock(FLock);
  FOnTimer = std::move(Handler);
}

void TTimerThread::Wake() {
  std::lock_guard lock(FLock);
  FWoken = true;
  FWakeEvent.notify_all();
}

bool TTimerThread::Terminated() const {
  std::lock_guard lock(FLock);
  return FTerminated;
}

void TTimerThread::Terminate() {
  {
    std::lock_guard lock(FLock);
    FTerminated = true;
    FEnabled = false;
    FWakeEvent.notify_all();
  }
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TTimerThread::Execute() {
  std::unique_lock lock(FLock);
  while (!FTerminated) {
    // Arm the timer with the values as they are now.
    bool armed = FEnabled;
    TTimePoint due = armed ? LocalToTimePoint(FTime) : TTimePoint{};
    FWoken = false;
    while (!FTerminated && !FWoken) {
      if (armed && std::chrono::system_clock::now() >= due) {
        due += std::chrono::milliseconds(FInterval);
        armed = FInterval > 0;
        CallOnTimer(lock);
      } else if (armed) {
        FWakeEvent.wait_until(lock, due);
      } else {
        FWakeEvent.wait(lock);
      }
    }
  }
}

// Called and returning with the lock held; the handler runs without it, so that it may change
// the timer's properties (which only wake the thread).
void TTimerThread::CallOnTimer(std::unique_lock<std::mutex>& Lock) {
  std::function<void()> handler = FOnTimer;
  if (!handler) return;
  bool synchronize = FSynchronizeOnTimer;
  Lock.unlock();
  if (!synchronize) {
    handler();
  } else {
    auto call = std::make_shared<TSynchronized>();
    ui::Application().Post([call, handler] {
      {
        std::lock_guard lock(call->Lock);
        if (call->Abandoned) return;
      }
      handler();
      std::lock_guard lock(call->Lock);
      call->Finished = true;
      call->Done.notify_all();
    });
    if (ui::TBackend* backend = ui::Application().Backend()) backend->Wake();
    std::unique_lock wait(call->Lock);
    while (!call->Finished && !Terminated()) call->Done.wait_for(wait, std::chrono::milliseconds(50));
    call->Abandoned = !call->Finished;
  }
  Lock.lock();
}

}  // namespace qb
