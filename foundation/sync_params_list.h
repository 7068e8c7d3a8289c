#pragma once
// TSyncParamsList: the profiles of one folder, sorted by name without regard to case, owning them.
// A second profile of an equal name is not added.
//
// Every change of the list (add, delete, clear, and once at the end of a Load) raises OnChange;
// a list made with AutoRunSync plans the next automatic run there, through its own OnChange.
//
// Automatic runs (sync_params_timer.cpp): one timer is armed for the profile of an interval
// above 0 that is due first (LastSync + Interval; the earlier in the list on a tie, never sooner
// than a second from now). When it fires, the profile is read again from its file and handed to
// OnTimerSync on the timer thread; then the list is loaded again from the data folder, which
// plans the next run. A run that fails, or whose profile file can't be read, is planned again
// after 1, 2, 4, ... minutes (never more than its interval), remembered in memory until a run of
// the profile completes; one that found another run of it in progress (in this process or
// another) is planned again a minute later. No failure leaves the timer thread.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/date_time.h"
#include "foundation/sync_params.h"
#include "foundation/timer_thread.h"
#include "platform/rtl/string_list.h"

namespace qb {

// How an automatic run ended; a run that raises counts as failed.
enum class TTimerSyncResult { tsCompleted, tsFailed, tsBusy };

class TSyncParamsList : public TStringList {
 public:
  explicit TSyncParamsList(bool AutoRunSync);
  // StopAutoRuns first.
  ~TSyncParamsList() override;
  TSyncParamsList(const TSyncParamsList&) = delete;
  TSyncParamsList& operator=(const TSyncParamsList&) = delete;

  bool AutoRunSync() const { return FAutoRunSync; }

  // The profile at index; EListError outside the list.
  TSyncParams* SyncParams(int index) const;
  // Lists the profile under its Name; returns its index, or that of the profile already listed
  // under an equal name (the new one is then not listed).
  int AddSyncParams(std::shared_ptr<TSyncParams> params);

  // Replaces the list by the profiles of every plain, not hidden "*.ini" file of the folder Dir
  // (ending with "/"). A missing folder gives an empty list.
  void Load(const std::string& Dir);
  // Saves every profile in list order. A profile that fails does not keep the others from being
  // saved; the first failure is raised afterwards.
  void Save();

  // The automatic run of one profile, on the timer thread; set before the first Load.
  std::function<TTimerSyncResult(TSyncParams& Params)> OnTimerSync;

  // Plans the next automatic run (the timer disabled when no profile has an interval).
  void ScheduleNextSync();
  // The timer's handler: runs the planned profile through OnTimerSync, then loads the list again.
  void TimerSync();
  // From now on nothing is planned and no automatic run starts; Stopping() tells the run in
  // progress to cancel, and the timer thread is joined once that run has returned (unless this
  // is called on the timer thread itself).
  void StopAutoRuns();
  bool Stopping() const { return FStopping; }

  // Held by the window's handlers while they use the list (a menu read, a dialog or a run
  // open): an automatic run that falls due meanwhile waits until they are done, and the list
  // is not loaded again under them. Recursive: the handlers' uses nest.
  std::recursive_mutex& UsersLock() { return FUsersLock; }

  // The timer, null before the first profile with an interval; the profile file it will run.
  TTimerThread* Timer() const { return FTimer.get(); }
  std::string TimerSyncParamsFile() const;

 private:
  // A profile whose automatic runs failed: how often in a row, and not before when.
  struct TBackOff {
    int Failures = 0;
    TDateTime NotBefore = 0;
  };
  // The planned run, recorded however it ends.
  void RunPlanned();
  void RecordRun(const std::string& Name, int32_t Interval, TTimerSyncResult Result);
  // The window uses the list: the planned run is looked at again a little later.
  void DeferTimerSync();

  bool FAutoRunSync;
  std::atomic<bool> FStopping{false};
  std::unique_ptr<TTimerThread> FTimer;
  mutable std::mutex FTimerLock;  // FTimerSyncParamsFile and FBackOff, shared with the timer thread
  std::string FTimerSyncParamsFile;
  int32_t FTimerInterval = 0;  // of the planned profile, for its back-off when its file can't be read
  std::map<std::string, TBackOff> FBackOff;  // by profile name in lower case
  std::recursive_mutex FUsersLock;
};

}  // namespace qb
