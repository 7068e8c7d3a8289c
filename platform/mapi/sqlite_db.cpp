#include "platform/mapi/sqlite_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::mapi {

namespace {

constexpr int kBusyTimeoutMs = 30000;

// The database reads its pages one at a time, each a wait for the disk when the system has let
// the file's cached pages go since the last use. A small file is therefore asked of the kernel
// whole, in large reads made while the opening goes on; a large one is read as it is used.
void ReadAhead(int fd) {
  constexpr off_t kWholeFileBytes = 16 << 20;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kWholeFileBytes)
    ::posix_fadvise(fd, 0, st.st_size, POSIX_FADV_WILLNEED);
}

}  // namespace

Statement::~Statement() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

Statement& Statement::Bind(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::Bind(int index, double value) {
  sqlite3_bind_double(stmt_, index, value);
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
  sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindTextInPlace(int index, std::string_view text) {
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  return *this;
}

Statement& Statement::BindBlobInPlace(int index, std::string_view bytes) {
  sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
  return *this;
}

Statement& Statement::BindNull(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  db_.Fail(rc);
}

void Statement::Run() {
  while (Step()) {
  }
}

std::string_view Statement::BytesView(int col) const {
  const void* p = sqlite3_column_blob(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
  if (!p || n <= 0) return {};
  return {static_cast<const char*>(p), static_cast<size_t>(n)};
}

std::string Statement::Bytes(int col) const { return std::string(BytesView(col)); }

SqliteDb::SqliteDb(const std::string& path, OpenMode mode) {
  int flags = SQLITE_OPEN_NOMUTEX;
  if (mode == OpenMode::kReadOnly) flags |= SQLITE_OPEN_READONLY;
  if (mode == OpenMode::kReadWrite) flags |= SQLITE_OPEN_READWRITE;
  if (mode == OpenMode::kCreate) flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  // The file is opened here to be read ahead, and made here in create mode: a new file, and the
  // log files SQLite gives the same mode, are readable by the user only, as they hold the user's
  // items; an existing file keeps its mode.
  const int fd = mode == OpenMode::kCreate
                     ? ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)
                     : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0) {
    ReadAhead(fd);
    ::close(fd);
  }
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw SqliteError(rc, message + ": " + path);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

void SqliteDb::UseWal(Sync sync) {
  Exec("PRAGMA journal_mode=WAL");
  Exec(sync == Sync::kEveryCommit ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
}

void SqliteDb::Checkpoint() {
  int logFrames = 0, copiedFrames = 0;
  int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, &logFrames, &copiedFrames);
  if (rc != SQLITE_OK) Fail(rc);
  if (copiedFrames < logFrames) throw SqliteError(SQLITE_BUSY, "Not every change could be copied into the database file");
}

SqliteDb::~SqliteDb() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

void SqliteDb::Fail(int code) const { throw SqliteError(code, sqlite3_errmsg(db_)); }

void SqliteDb::CheckpointOnClose(bool on) {
  int rc = sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, on ? 0 : 1, nullptr);
  if (rc != SQLITE_OK) Fail(rc);
}

void SqliteDb::Exec(const char* sql) {
  char* error = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw SqliteError(rc, message);
  }
}

Statement SqliteDb::Prepare(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    it = cache_.emplace(sql, stmt).first;
  }
  return Statement(*this, it->second);
}

void SqliteDb::BeginGroup() {
  if (groupDepth_ == 0) Exec("BEGIN IMMEDIATE");
  ++groupDepth_;
}

void SqliteDb::EndGroup() {
  if (groupDepth_ == 0 || --groupDepth_ > 0) return;
  if (sqlite3_get_autocommit(db_)) return;  // an error that rolled the whole group back ended it
  try {
    Exec("COMMIT");
  } catch (...) {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Transactions run by the thousand in a run, so their statements are prepared once, as others.
Transaction::Transaction(SqliteDb& db) : db_(db), grouped_(db.InGroup()) {
  db_.Prepare(grouped_ ? "SAVEPOINT grouped" : "BEGIN IMMEDIATE").Run();
}

Transaction::~Transaction() {
  if (done_) return;
  try {
    if (grouped_) {
      db_.Exec("ROLLBACK TO grouped");
      db_.Exec("RELEASE grouped");
    } else {
      db_.Exec("ROLLBACK");
    }
  } catch (...) {
  }
}

void Transaction::Commit() {
  if (!grouped_) {
    db_.Prepare("COMMIT").Run();
    done_ = true;
    return;
  }
  db_.Prepare("RELEASE grouped").Run();
  done_ = true;
}

}  // namespace qb::mapi
