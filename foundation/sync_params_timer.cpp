// TSyncParamsList: the automatic runs (the rest of the list is in sync_params_list.cpp).

#include <algorithm>
#include <exception>
#include <filesystem>

#include "foundation/data_dir.h"
#include "foundation/start_up.h"
#include "foundation/sync_params_list.h"
#include "foundation/time_conversions.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace qb {
namespace {

constexpr int64_t kMinimumDelaySeconds = 1;
// A run that falls due while the window uses the list looks again this much later.
constexpr int64_t kUsersBusyDelaySeconds = 2;
// A run that found another run in progress waits this long; it has not failed.
constexpr int64_t kBusyDelayMinutes = 1;
// The longest back-off step that is worth counting: 2^20 minutes is two years, beyond any interval.
constexpr int kMaxBackOffDoublings = 20;

// The profile name of a profile file's path.
std::string BaseNameOf(const std::string& File) {
  const std::string base = File.substr(File.rfind('/') + 1);
  return base.substr(0, base.size() >= 4 ? base.size() - 4 : 0);
}

void LogAutoRun(const std::string& Text) {
  if (TLog* log = StartLog()) log->Add(Text);
}

}  // namespace

std::string TSyncParamsList::TimerSyncParamsFile() const {
  std::lock_guard lock(FTimerLock);
  return FTimerSyncParamsFile;
}

void TSyncParamsList::StopAutoRuns() {
  FStopping = true;
  TTimerThread* timer = nullptr;
  {
    std::lock_guard lock(FTimerLock);
    timer = FTimer.get();
  }
  // Not under the lock: the handler that is finishing may still plan (and find Stopping).
  if (timer) timer->Terminate();
}

void TSyncParamsList::ScheduleNextSync() {
  std::lock_guard lock(FTimerLock);
  if (FStopping) return;
  if (FTimer) FTimer->SetEnabled(false);

  const TSyncParams* next = nullptr;
  TDateTime due = 0;
  for (int i = 0; i < Count(); ++i) {
    const TSyncParams* params = SyncParams(i);
    if (!params || params->Interval <= 0) continue;
    TDateTime when = IncMinute(params->LastSync, params->Interval);
    if (auto backOff = FBackOff.find(LowerCase(params->Name)); backOff != FBackOff.end())
      when = std::max(when, backOff->second.NotBefore);
    // On a tie the profile earlier in the list keeps its place.
    if (!next || when < due) {
      next = params;
      due = when;
    }
  }
  if (!next) return;

  if (!FTimer) {
    FTimer = std::make_unique<TTimerThread>();
    FTimer->SetSynchronizeOnTimer(false);
    FTimer->SetOnTimer([this] { TimerSync(); });
  }
  FTimerSyncParamsFile = DataDir() + next->Name + ".ini";
  FTimerInterval = next->Interval;
  const TDateTime earliest = IncSecond(Now(), kMinimumDelaySeconds);
  FTimer->SetTime(std::max(due, earliest));
  FTimer->SetEnabled(true);
}

void TSyncParamsList::DeferTimerSync() {
  std::lock_guard lock(FTimerLock);
  if (FTimer && !FStopping) FTimer->SetTime(IncSecond(Now(), kUsersBusyDelaySeconds));
}

void TSyncParamsList::TimerSync() {
  if (FStopping) return;
  if (std::unique_lock users(FUsersLock, std::try_to_lock); !users) {
    DeferTimerSync();
    return;
  }
  RunPlanned();
  if (FStopping) return;
  try {
    // Once the window's handlers are done with the list.
    std::lock_guard users(FUsersLock);
    if (FStopping) return;
    Load(DataDir());
  } catch (const std::exception& e) {
    LogAutoRun(Format("The profiles could not be loaded again: %s", {e.what()}));
  }
}

// Every failure, the reading of the profile file included, is logged and counted as a failed
// run here: nothing may leave the timer thread, where it would end the program.
void TSyncParamsList::RunPlanned() {
  std::string file;
  int32_t interval = 0;
  {
    std::lock_guard lock(FTimerLock);
    file = FTimerSyncParamsFile;
    interval = FTimerInterval;
  }
  // A fresh copy of the profile, not listed: the run sees the file as it is now, and its saves
  // never read the list, which the window may load again meanwhile.
  TSyncParams params(nullptr);
  params.Name = BaseNameOf(file);
  params.Interval = interval;
  TTimerSyncResult result = TTimerSyncResult::tsFailed;
  try {
    params.LoadFromFile(file);
    // A profile file deleted since the planning loads without a store: no run, only the reload.
    // One that names no store fails like a run, so that it is not tried again every second.
    std::error_code ec;
    if (params.FileName.empty() && !std::filesystem::exists(file, ec)) return;
    if (params.FileName.empty()) throw Exception("The profile names no Outlook store");
    if (OnTimerSync) result = OnTimerSync(params);
  } catch (const std::exception& e) {
    LogAutoRun(Format("Automatic synchronisation of %s failed: %s", {params.Name, e.what()}));
  } catch (...) {
    LogAutoRun(Format("Automatic synchronisation of %s failed", {params.Name}));
  }
  RecordRun(params.Name, params.Interval, result);
}

void TSyncParamsList::RecordRun(const std::string& Name, int32_t Interval, TTimerSyncResult Result) {
  std::lock_guard lock(FTimerLock);
  const std::string key = LowerCase(Name);
  switch (Result) {
    case TTimerSyncResult::tsCompleted:
      FBackOff.erase(key);
      break;
    case TTimerSyncResult::tsBusy:
      LogAutoRun(Format("Automatic synchronisation of %s waits for the run in progress", {Name}));
      FBackOff[key].NotBefore = IncMinute(Now(), kBusyDelayMinutes);
      break;
    case TTimerSyncResult::tsFailed: {
      // 1, 2, 4, ... minutes, never longer than the profile's own interval, so that a server or
      // an account in trouble is not asked every second.
      TBackOff& backOff = FBackOff[key];
      backOff.Failures = std::min(backOff.Failures + 1, kMaxBackOffDoublings);
      const int64_t delay = std::min<int64_t>(int64_t{1} << (backOff.Failures - 1), std::max(Interval, 1));
      backOff.NotBefore = IncMinute(Now(), delay);
      LogAutoRun(Format("Automatic synchronisation of %s planned again in %d minutes", {Name, delay}));
      break;
    }
  }
}

}  // namespace qb
