#include "platform/win/stop_signals.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

namespace qb::win {
namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// How often a watcher looks whether it should end, should its wake-up go astray.
constexpr std::chrono::milliseconds kWatchPeriod{1000};

// A thread started before its work is known: it waits for the work, then does it. Handed work
// that does nothing, it ends.
class TThreadAhead {
 public:
  TThreadAhead() : FThread([work = FWork.get_future()]() mutable { work.get()(); }) {}
  ~TThreadAhead() {
    if (!FThread.joinable()) return;
    FWork.set_value([] {});
    FThread.join();
  }
  TThreadAhead(const TThreadAhead&) = delete;
  TThreadAhead& operator=(const TThreadAhead&) = delete;

  // The thread, now doing Work.
  std::thread Take(std::function<void()> Work) {
    FWork.set_value(std::move(Work));
    return std::move(FThread);
  }

 private:
  std::promise<std::function<void()>> FWork;
  std::thread FThread;
};

std::mutex gAheadLock;
std::unique_ptr<TThreadAhead> gAhead;

// The thread started ahead, now running Work, when there is one; else a new thread.
std::thread StartThread(std::function<void()> Work) {
  std::unique_ptr<TThreadAhead> ahead;
  {
    std::lock_guard guard(gAheadLock);
    ahead = std::move(gAhead);
  }
  return ahead ? ahead->Take(std::move(Work)) : std::thread(std::move(Work));
}

}  // namespace

void BlockStopSignals() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int WaitForStopSignal(std::chrono::milliseconds Timeout) {
  const sigset_t set = StopSignals();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Timeout);
  timespec wait{static_cast<time_t>(seconds.count()),
                static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(Timeout - seconds).count())};
  const int signal = sigtimedwait(&set, nullptr, &wait);
  return signal > 0 ? signal : 0;
}

void StartWatcherThreadAhead() {
  std::lock_guard guard(gAheadLock);
  try {
    if (!gAhead) gAhead = std::make_unique<TThreadAhead>();
  } catch (const std::system_error&) {
    // No thread to spare now: the watcher starts its own when it is made.
  }
}

TStopWatcher::TStopWatcher(std::function<void(int Signal)> OnStop)
    : FThread(StartThread([this, OnStop = std::move(OnStop)] {
        while (!FDone) {
          const int signal = WaitForStopSignal(kWatchPeriod);
          if (signal != 0 && !FDone) OnStop(signal);
        }
      })) {}

// The watcher is woken by a stop signal sent to its own thread, which it takes for its end, so
// that the program does not wait out a watch period as it exits.
TStopWatcher::~TStopWatcher() {
  FDone = true;
  pthread_kill(FThread.native_handle(), SIGTERM);
  FThread.join();
}

}  // namespace qb::win
