#include "platform/win/stop_signals.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>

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

TStopWatcher::TStopWatcher(std::function<void(int Signal)> OnStop)
    : FThread([this, OnStop = std::move(OnStop)] {
        while (!FDone) {
          const int signal = WaitForStopSignal(kWatchPeriod);
          if (signal != 0 && !FDone) OnStop(signal);
        }
      }) {}

// The watcher is woken by a stop signal sent to its own thread, which it takes for its end, so
// that the program does not wait out a watch period as it exits.
TStopWatcher::~TStopWatcher() {
  FDone = true;
  pthread_kill(FThread.native_handle(), SIGTERM);
  FThread.join();
}

}  // namespace qb::win
