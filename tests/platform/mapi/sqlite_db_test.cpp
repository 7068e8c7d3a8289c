#include "platform/mapi/sqlite_db.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/mapi/temp_home.h"

namespace qb::mapi {
namespace {

std::vector<int64_t> Rows(SqliteDb& db) {
  std::vector<int64_t> rows;
  Statement select = db.Prepare("SELECT n FROM t ORDER BY n");
  while (select.Step()) rows.push_back(select.Int(0));
  return rows;
}

void Insert(SqliteDb& db, int64_t n, bool commit) {
  Transaction t(db);
  db.Prepare("INSERT INTO t(n) VALUES(?)").Bind(1, n).Run();
  if (commit) t.Commit();
}

// The saves of a group reach other connections together at its end; one that fails inside the
// group takes only its own changes with it, and nested groups commit with the outermost.
TEST(SqliteDbTest, AWriteGroupCommitsAtItsEndAndAFailedTransactionInsideUndoesOnlyItself) {
  testing::TempHome home;
  const std::string path = home.File("group.db");
  SqliteDb writer(path, SqliteDb::OpenMode::kCreate);
  writer.UseWal(SqliteDb::Sync::kAtCheckpoint);
  writer.Exec("CREATE TABLE t(n INTEGER)");
  SqliteDb reader(path, SqliteDb::OpenMode::kReadOnly);

  writer.BeginGroup();
  Insert(writer, 1, true);
  writer.BeginGroup();
  Insert(writer, 2, false);  // left by an exception: undone
  Insert(writer, 3, true);
  writer.EndGroup();
  EXPECT_EQ(Rows(writer), (std::vector<int64_t>{1, 3}));
  EXPECT_TRUE(Rows(reader).empty()) << "committed before the outermost group ended";
  writer.EndGroup();
  EXPECT_EQ(Rows(reader), (std::vector<int64_t>{1, 3}));

  Insert(writer, 4, true);  // outside a group, committed at once
  EXPECT_EQ(Rows(reader), (std::vector<int64_t>{1, 3, 4}));
}

}  // namespace
}  // namespace qb::mapi
