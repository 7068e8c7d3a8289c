#pragma once
// The "Sync" log of the current run: the first line written creates it, the end of the run
// closes it, so that every run writes a log file of its own.

#include <string>

namespace qb {

class TLog;

// Writes one line (with the calling thread's identifier, TLog::Add) to the run's "Sync" log,
// creating it when there is none. Never raises: a log that cannot be created loses the line.
void SyncLog(const std::string& Str);
// The same, but the line stays in the file's buffer until the next SyncLog or FlushSyncLog: for
// the lines of a request's traffic, which are written out together when the request ends.
void SyncLogBuffered(const std::string& Str);
void FlushSyncLog();
// The run's log, or null before its first line.
TLog* SyncLogFile();
// Ends the run's log; the next line starts a new file.
void FreeSyncLog();

}  // namespace qb
