#include "sync/sync_log.h"

#include <memory>
#include <mutex>

#include "foundation/log.h"

namespace qb {

namespace {

std::mutex logLock;
std::unique_ptr<TLog> syncLog;

}  // namespace

void SyncLog(const std::string& Str) {
  std::lock_guard lock(logLock);
  if (!syncLog) {
    try {
      syncLog = std::make_unique<TLog>("Sync");
    } catch (const std::exception&) {
      return;
    }
  }
  syncLog->Add(Str);
}

TLog* SyncLogFile() {
  std::lock_guard lock(logLock);
  return syncLog.get();
}

void FreeSyncLog() {
  std::lock_guard lock(logLock);
  syncLog.reset();
}

}  // namespace qb
