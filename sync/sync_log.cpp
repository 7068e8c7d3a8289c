#include "sync/sync_log.h"

#include <memory>
#include <mutex>

#include "foundation/log.h"

namespace qb {

namespace {

std::mutex logLock;  // guards the pointer only; the log orders its own entries
std::shared_ptr<TLog> syncLog;

// The run's log, created when there is none; null when it cannot be created. A writer keeps the
// log it got even when the run's end frees it meanwhile.
std::shared_ptr<TLog> CurrentLog(bool Create) {
  std::lock_guard lock(logLock);
  if (!syncLog && Create) {
    try {
      syncLog = std::make_shared<TLog>("Sync");
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  return syncLog;
}

}  // namespace

void SyncLog(const std::string& Str) {
  if (const std::shared_ptr<TLog> log = CurrentLog(true)) log->Add(Str);
}

void SyncLogBuffered(const std::string& Str) {
  if (const std::shared_ptr<TLog> log = CurrentLog(true)) log->AddBuffered(Str);
}

void FlushSyncLog() {
  if (const std::shared_ptr<TLog> log = CurrentLog(false)) log->Flush();
}

TLog* SyncLogFile() {
  std::lock_guard lock(logLock);
  return syncLog.get();
}

void FreeSyncLog() {
  std::shared_ptr<TLog> ended;
  std::lock_guard lock(logLock);
  ended = std::move(syncLog);
}

}  // namespace qb
