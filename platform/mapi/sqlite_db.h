#pragma once
// A small owner of one SQLite connection with cached prepared statements. Every value reaches
// SQL through a bound parameter.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qb::mapi {

class SqliteError : public std::exception {
 public:
  SqliteError(int code, std::string message) : code_(code), message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  int code() const { return code_; }

 private:
  int code_;
  std::string message_;
};

class SqliteDb;

// A prepared statement in use: reset and unbound when it goes out of scope.
class Statement {
 public:
  Statement(SqliteDb& db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, double value);
  Statement& Bind(int index, std::string_view bytesAsText);
  Statement& BindBlob(int index, std::string_view bytes);
  // The same without a copy: the bytes must stay as they are until this Statement ends.
  Statement& BindTextInPlace(int index, std::string_view bytesAsText);
  Statement& BindBlobInPlace(int index, std::string_view bytes);
  Statement& BindNull(int index);
  // True while a row is there.
  bool Step();
  void Run();  // steps to the end

  int ColumnType(int col) const { return sqlite3_column_type(stmt_, col); }
  bool IsNull(int col) const { return ColumnType(col) == SQLITE_NULL; }
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  double Real(int col) const { return sqlite3_column_double(stmt_, col); }
  std::string Bytes(int col) const;
  std::string_view BytesView(int col) const;

 private:
  SqliteDb& db_;
  sqlite3_stmt* stmt_;
};

class SqliteDb {
 public:
  enum class OpenMode { kReadOnly, kReadWrite, kCreate };

  // Opens the file (kCreate: creating it when missing) with a busy wait for other writers.
  // Opening writes nothing.
  SqliteDb(const std::string& path, OpenMode mode);
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;
  ~SqliteDb();

  // When a commit waits for the disk: at once (a commit survives a power cut), or only at the next
  // checkpoint (a commit survives a killed process at once, a power cut once checkpointed).
  enum class Sync { kEveryCommit, kAtCheckpoint };

  // Write-ahead logging.
  void UseWal(Sync sync);
  // Copies every committed change of the log into the database file and waits for the disk
  // (the log first, then the file). Raises SqliteError when other connections keep it from
  // copying everything within the busy wait.
  void Checkpoint();
  void Exec(const char* sql);
  // Whether closing the file's last connection copies the log into the file (it does unless told).
  void CheckpointOnClose(bool on);

  // A write group: the transactions between BeginGroup and EndGroup share one, so that many small
  // saves cost one commit. Groups nest; the outermost EndGroup commits, and nothing before it:
  // the owner of a long group ends and begins it again now and then, so that other processes
  // never wait long for the store, and so knows which of its saves are committed. A transaction
  // that fails inside a group undoes its own changes only.
  void BeginGroup();
  void EndGroup();
  bool InGroup() const { return groupDepth_ > 0; }
  Statement Prepare(const std::string& sql);
  int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
  // The rows the last INSERT, UPDATE or DELETE changed.
  int64_t Changes() const { return sqlite3_changes64(db_); }
  [[noreturn]] void Fail(int code) const;

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
  int groupDepth_ = 0;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left by an exception; inside a write group, a
// savepoint of the group's transaction, likewise.
class Transaction {
 public:
  explicit Transaction(SqliteDb& db);
  ~Transaction();
  void Commit();

 private:
  SqliteDb& db_;
  bool grouped_;
  bool done_ = false;
};

}  // namespace qb::mapi
