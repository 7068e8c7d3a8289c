#include "platform/mapi/store_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "platform/mapi/mapi_entry.h"
#include "platform/mapi/mapi_error.h"
#include "platform/mapi/mapi_tags.h"
#include "tests/platform/mapi/store_test_util.h"
#include "tests/platform/mapi/temp_home.h"

namespace qb::mapi {
namespace {

using testing::AllRows;
using testing::EntryIdOf;
using testing::Open;
using testing::OpenStore;
using testing::Prop;
using testing::SaveMessage;
using testing::StandardFolder;
using testing::Subjects;

class StoreFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = home_.File("Mail.pst");
    ASSERT_EQ(CreateStoreFile(path_, "Mail"), S_OK);
    store_ = OpenStore(path_);
  }
  void TearDown() override { SetQueryRowsLimitForTesting(0); }

  testing::TempHome home_;
  std::string path_;
  std::shared_ptr<IMsgStore> store_;
};

TEST_F(StoreFileTest, NewFileHasTheStandardFoldersWithDeletedItemsFirstAndTheirDefaultEntryIds) {
  auto subtree = Open(store_, std::get<Binary>(Prop(store_, PR_IPM_SUBTREE_ENTRYID).Value));
  std::shared_ptr<IMAPITable> table;
  subtree->GetHierarchyTable(0, table);
  std::vector<std::pair<std::string, std::string>> folders;
  std::map<std::string, Binary> ids;
  for (auto& row : AllRows(table, {PR_DISPLAY_NAME_W, PR_CONTAINER_CLASS_W, PR_ENTRYID})) {
    folders.emplace_back(std::get<std::string>(row[0].Value), std::get<std::string>(row[1].Value));
    ids[folders.back().first] = std::get<Binary>(row[2].Value);
  }
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Deleted Items", "IPF.Note"}, {"Inbox", "IPF.Note"},           {"Outbox", "IPF.Note"},
      {"Sent Items", "IPF.Note"},    {"Calendar", "IPF.Appointment"}, {"Contacts", "IPF.Contact"},
      {"Journal", "IPF.Journal"},    {"Notes", "IPF.StickyNote"},     {"Tasks", "IPF.Task"},
      {"Drafts", "IPF.Note"},        {"Junk E-mail", "IPF.Note"}};
  EXPECT_EQ(folders, expected);

  EXPECT_EQ(std::get<std::string>(Prop(store_, PR_DISPLAY_NAME_W).Value), "Mail");
  EXPECT_EQ(std::get<Binary>(Prop(store_, PR_IPM_WASTEBASKET_ENTRYID).Value), ids["Deleted Items"]);
  EXPECT_EQ(std::get<Binary>(Prop(store_, PR_IPM_OUTBOX_ENTRYID).Value), ids["Outbox"]);
  EXPECT_EQ(std::get<Binary>(Prop(store_, PR_IPM_SENTMAIL_ENTRYID).Value), ids["Sent Items"]);
  Binary receive;
  std::string cls;
  ASSERT_EQ(store_->GetReceiveFolder("IPM.Note", 0, receive, cls), S_OK);
  EXPECT_EQ(receive, ids["Inbox"]);
  auto inbox = Open(store_, receive);
  EXPECT_EQ(std::get<Binary>(Prop(inbox, PR_IPM_APPOINTMENT_ENTRYID).Value), ids["Calendar"]);
  EXPECT_EQ(std::get<Binary>(Prop(inbox, PR_IPM_TASK_ENTRYID).Value), ids["Tasks"]);
  EXPECT_EQ(std::get<Binary>(Prop(inbox, PR_IPM_DRAFTS_ENTRYID).Value), ids["Drafts"]);
  EXPECT_EQ(std::get<std::vector<Binary>>(Prop(inbox, PR_ADDITIONAL_REN_ENTRYIDS).Value).at(4), ids["Junk E-mail"]);
}

TEST_F(StoreFileTest, CreatingOverAnExistingFileFailsAndLeavesNoTemporaryFile) {
  auto before = std::filesystem::file_size(path_);
  EXPECT_EQ(CreateStoreFile(path_, "Other"), MAPI_E_COLLISION);
  EXPECT_EQ(std::filesystem::file_size(path_), before);
  store_.reset();
  for (auto& entry : std::filesystem::directory_iterator(home_.dir())) {
    EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

void RunSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file refused as a store is left exactly as it was: no journal-mode switch, no database grown
// out of an empty file, no files beside it.
TEST_F(StoreFileTest, MissingAndForeignFilesAreRefusedAndLeftAsTheyWere) {
  std::shared_ptr<IMsgStore> store;
  EXPECT_EQ(OpenStoreFile(home_.File("none.pst"), store), MAPI_E_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(home_.File("none.pst")));

  std::ofstream(home_.File("text.pst")) << "not a store at all, just some text that is long enough";
  std::ofstream(home_.File("empty.pst"));
  RunSql(home_.File("other.db"), "CREATE TABLE t(x); INSERT INTO t VALUES(1)");
  std::string newer = home_.File("newer.pst");
  ASSERT_EQ(CreateStoreFile(newer, "Newer"), S_OK);
  RunSql(newer, "PRAGMA journal_mode=DELETE; UPDATE store_info SET value=2 WHERE key='format'");
  struct Case {
    std::string name;
    HRESULT result;
  } cases[] = {{"text.pst", MAPI_E_CORRUPT_STORE},
               {"empty.pst", MAPI_E_CORRUPT_STORE},
               {"other.db", MAPI_E_CORRUPT_STORE},
               {"newer.pst", MAPI_E_VERSION}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = Bytes(home_.File(c.name));
    EXPECT_EQ(OpenStoreFile(home_.File(c.name), store), c.result);
    EXPECT_EQ(Bytes(home_.File(c.name)), before);
    EXPECT_FALSE(std::filesystem::exists(home_.File(c.name + "-wal")));
    EXPECT_FALSE(std::filesystem::exists(home_.File(c.name + "-shm")));
  }
}

// A store is read through a connection that can write. A rollback journal beside a file would be
// played back (or, not being one, deleted) by such a connection's first read, and a log would be
// copied into the file when it closes: a refused file and the files beside it stay as they were
// all the same.
TEST_F(StoreFileTest, AFileWithAJournalOrALogBesideItIsRefusedAndLeftAsItWas) {
  const auto journal = [](const std::string& text) {
    return [text](const std::string& db) {
      RunSql(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1)");
      std::ofstream(db + "-journal", std::ios::binary) << text;
      return db + "-journal";
    };
  };
  const auto uncopiedLog = [](const std::string& db) {
    RunSql(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x)");
    sqlite3* writer = nullptr;
    EXPECT_EQ(sqlite3_open(db.c_str(), &writer), SQLITE_OK);
    sqlite3_db_config(writer, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    EXPECT_EQ(sqlite3_exec(writer, "INSERT INTO t VALUES(1)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    return db + "-wal";
  };
  const struct {
    const char* name;
    std::function<std::string(const std::string&)> make;  // makes the file, gives the one beside it
  } cases[] = {{"journal of text", journal(std::string(600, 'j'))},
               {"empty journal", journal("")},
               {"log not yet copied into the file", uncopiedLog}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = home_.File(std::string(c.name) + ".db");
    const std::string beside = c.make(db);
    ASSERT_TRUE(std::filesystem::exists(beside));
    const std::string before = Bytes(db), besideBefore = Bytes(beside);
    std::shared_ptr<IMsgStore> store;
    EXPECT_NE(OpenStoreFile(db, store), S_OK);
    EXPECT_EQ(Bytes(db), before);
    ASSERT_TRUE(std::filesystem::exists(beside));
    EXPECT_EQ(Bytes(beside), besideBefore);
  }
}

TEST_F(StoreFileTest, IdsAreNeverReusedAfterTheNewestItemIsDeleted) {
  auto calendar = StandardFolder(store_, "Calendar");
  SaveMessage(calendar, "a");
  Binary newest = SaveMessage(calendar, "b");
  ASSERT_EQ(calendar->DeleteMessages({newest}, 0, nullptr, 0), S_OK);
  store_.reset();
  calendar.reset();
  store_ = OpenStore(path_);
  Binary next = SaveMessage(StandardFolder(store_, "Calendar"), "c");
  EXPECT_NE(next, newest);
  EXPECT_GT(next, newest);  // big-endian ids compare as bytes
  ULONG type = 0;
  std::shared_ptr<IUnknown> gone;
  EXPECT_EQ(store_->OpenEntry(newest, nullptr, 0, type, gone), MAPI_E_NOT_FOUND);
}

TEST_F(StoreFileTest, EntryIdsStayTheSameAcrossMovesAndReopening) {
  auto calendar = StandardFolder(store_, "Calendar");
  auto deleted = StandardFolder(store_, "Deleted Items");
  Binary item = SaveMessage(calendar, "moved");
  std::shared_ptr<IMAPIFolder> sub;
  ASSERT_EQ(calendar->CreateFolder(FOLDER_GENERIC, "Sub", "", nullptr, 0, sub), S_OK);
  Binary subId = EntryIdOf(sub);
  ASSERT_EQ(calendar->CopyMessages({item}, nullptr, deleted, 0, nullptr, MESSAGE_MOVE), S_OK);
  ASSERT_EQ(calendar->CopyFolder(subId, nullptr, deleted, nullptr, 0, nullptr, FOLDER_MOVE), S_OK);
  store_.reset();
  calendar.reset();
  deleted.reset();
  sub.reset();

  store_ = OpenStore(path_);
  auto message = Open<IMessage>(store_, item);
  ASSERT_TRUE(message);
  EXPECT_EQ(EntryIdOf(message), item);
  EXPECT_EQ(std::get<std::string>(Prop(message, PR_SUBJECT_W).Value), "moved");
  EXPECT_EQ(Subjects(StandardFolder(store_, "Deleted Items")), std::vector<std::string>{"moved"});
  EXPECT_EQ(std::get<Binary>(Prop(message, PR_PARENT_ENTRYID).Value),
            EntryIdOf(StandardFolder(store_, "Deleted Items")));
  EXPECT_EQ(EntryIdOf(Open(store_, subId)), subId);
}

TEST_F(StoreFileTest, QueryRowsCappedAtSevenRowsStillListsEveryItemOldestFirst) {
  auto calendar = StandardFolder(store_, "Calendar");
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) {
    expected.push_back("item " + std::to_string(i));
    SaveMessage(calendar, expected.back());
  }
  SetQueryRowsLimitForTesting(7);
  std::shared_ptr<IMAPITable> table;
  calendar->GetContentsTable(0, table);
  table->SetColumns({PR_SUBJECT_W}, 0);
  ULONG count = 0;
  table->GetRowCount(0, count);
  EXPECT_EQ(count, 20u);
  SRowSet first;
  table->QueryRows(20, 0, first);
  EXPECT_EQ(first.size(), 7u);
  table->SeekRowBeginning();
  EXPECT_EQ(Subjects(calendar), expected);
}

TEST_F(StoreFileTest, ContentsTableAnswersTheListingColumnsAndErrorsForMissingOnes) {
  auto calendar = StandardFolder(store_, "Calendar");
  Binary id = SaveMessage(calendar, "x", "IPM.Appointment");
  std::shared_ptr<IMAPITable> table;
  calendar->GetContentsTable(0, table);
  auto rows = AllRows(table, {PR_MESSAGE_CLASS_W, PR_ENTRYID, PR_LAST_MODIFICATION_TIME, PR_BODY_W, PR_SUBJECT_A});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::get<std::string>(rows[0][0].Value), "IPM.Appointment");
  EXPECT_EQ(std::get<Binary>(rows[0][1].Value), id);
  EXPECT_EQ(PROP_TYPE(rows[0][2].ulPropTag), PT_SYSTIME);
  EXPECT_EQ(rows[0][3].ulPropTag, CHANGE_PROP_TYPE(PR_BODY_W, PT_ERROR));
  EXPECT_EQ(std::get<ErrorValue>(rows[0][3].Value).scode, MAPI_E_NOT_FOUND);
  EXPECT_EQ(rows[0][4].ulPropTag, PR_SUBJECT_A);  // a text answers in either width
}

TEST_F(StoreFileTest, NamedPropertyIdsAreStableAcrossReopenAndDifferBetweenStores) {
  MAPINAMEID start{PSETID_Appointment, MNID_ID, 0x820D, ""};
  MAPINAMEID keywords{PS_PUBLIC_STRINGS, MNID_STRING, 0, "Keywords"};
  SPropTagArray tags;
  EXPECT_EQ(store_->GetIDsFromNames({keywords}, 0, tags), MAPI_W_ERRORS_RETURNED);
  EXPECT_EQ(PROP_TYPE(tags.at(0)), PT_ERROR);
  ASSERT_EQ(store_->GetIDsFromNames({start, keywords}, MAPI_CREATE, tags), S_OK);
  EXPECT_EQ(PROP_ID(tags[0]), 0x8000u);
  EXPECT_EQ(PROP_ID(tags[1]), 0x8001u);
  SPropTagArray first = tags;

  store_.reset();
  store_ = OpenStore(path_);
  ASSERT_EQ(store_->GetIDsFromNames({keywords, start}, 0, tags), S_OK);
  EXPECT_EQ(tags, (SPropTagArray{first[1], first[0]}));
  std::vector<std::optional<MAPINAMEID>> names;
  ASSERT_EQ(store_->GetNamesFromIDs({first[1]}, 0, names), S_OK);
  EXPECT_EQ(names.at(0)->lpwstrName, "Keywords");

  std::string other = home_.File("Other.pst");
  ASSERT_EQ(CreateStoreFile(other, "Other"), S_OK);
  auto otherStore = OpenStore(other);
  ASSERT_EQ(otherStore->GetIDsFromNames({keywords, start}, MAPI_CREATE, tags), S_OK);
  EXPECT_NE(tags[1], first[0]);  // asked in another order, numbered otherwise
}

// Two processes look up a named property that is missing and both go on to create it. A third
// connection holds the write lock until both have found it missing; then they race.
TEST_F(StoreFileTest, TwoProcessesCreatingOneNamedPropertyAtOnceGetTheSameId) {
  store_.reset();
  int go[2], results[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(results), 0);
  pid_t children[2];
  for (pid_t& child : children) {
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char signal = 0;
      std::shared_ptr<IMsgStore> store;
      if (::read(go[0], &signal, 1) != 1 || OpenStoreFile(path_, store) != S_OK) ::_exit(2);
      SPropTagArray tags;
      HRESULT hr = store->GetIDsFromNames({{PS_PUBLIC_STRINGS, MNID_STRING, 0, "Keywords"}}, MAPI_CREATE, tags);
      ULONG tag = hr == S_OK ? tags.at(0) : static_cast<ULONG>(hr);
      ::_exit(::write(results[1], &tag, sizeof tag) == sizeof tag ? 0 : 3);
    }
  }
  ::close(results[1]);
  // Opened only now: a connection must not be carried into a child.
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(::write(go[1], "gg", 2), 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both wait for the lock by now
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  ULONG tags[2] = {};
  for (ULONG& tag : tags) ASSERT_EQ(::read(results[0], &tag, sizeof tag), static_cast<ssize_t>(sizeof tag));
  for (int fd : {go[0], go[1], results[0]}) ::close(fd);
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(tags[0], PROP_TAG(PT_UNSPECIFIED, 0x8000));
  EXPECT_EQ(tags[1], tags[0]);
}

// A writer child saves items one by one and reports each completed save; it is killed in the
// middle. Every reported save must be in the file, and the file must be sound.
TEST_F(StoreFileTest, WriterKilledMidSavesKeepsEveryAcknowledgedSaveAndASoundFile) {
  store_.reset();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    std::shared_ptr<IMsgStore> store;
    if (OpenStoreFile(path_, store) != S_OK) ::_exit(2);
    auto calendar = StandardFolder(store, "Calendar");
    for (int i = 0;; ++i) {
      std::shared_ptr<IMessage> message;
      calendar->CreateMessage(nullptr, 0, message);
      message->SetProps({{PR_SUBJECT_W, std::to_string(i)}, {PR_BODY_W, std::string(2000, 'x')}}, nullptr);
      if (message->SaveChanges(0) != S_OK) ::_exit(3);
      if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(4);
    }
  }
  ::close(fds[1]);
  int acknowledged = -1;
  for (int received = 0; received < 60; ++received) {
    ASSERT_EQ(::read(fds[0], &acknowledged, sizeof acknowledged), static_cast<ssize_t>(sizeof acknowledged));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(fds[0]);
  EXPECT_TRUE(WIFSIGNALED(status));

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok");
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  store_ = OpenStore(path_);
  std::set<std::string> saved;
  for (auto& s : Subjects(StandardFolder(store_, "Calendar"))) saved.insert(s);
  for (int i = 0; i <= acknowledged; ++i) EXPECT_TRUE(saved.count(std::to_string(i))) << i;
}

ULONG RowCount(const std::shared_ptr<IMAPITable>& table) {
  ULONG count = 0;
  EXPECT_EQ(table->GetRowCount(0, count), S_OK);
  return count;
}

std::shared_ptr<IMAPITable> Contents(const std::shared_ptr<IMAPIFolder>& folder, ULONG flags = 0) {
  std::shared_ptr<IMAPITable> table;
  EXPECT_EQ(folder->GetContentsTable(flags, table), S_OK);
  return table;
}

void SaveAssociated(const std::shared_ptr<IMAPIFolder>& folder, const std::string& subject) {
  std::shared_ptr<IMessage> message;
  EXPECT_EQ(folder->CreateMessage(nullptr, MAPI_ASSOCIATED, message), S_OK);
  EXPECT_EQ(message->SetProps({{PR_SUBJECT_W, subject}, {PR_MESSAGE_CLASS_W, std::string("IPM.Configuration")}},
                              nullptr),
            S_OK);
  EXPECT_EQ(message->SaveChanges(0), S_OK);
}

// Each table counts the rows it then reads: messages of its kind only (associated or not),
// neither those moved away nor those deleted, folders for a hierarchy, none for an empty folder.
TEST_F(StoreFileTest, RowCountsAreTheRowsReadForEveryKindOfListing) {
  auto calendar = StandardFolder(store_, "Calendar");
  auto deleted = StandardFolder(store_, "Deleted Items");
  std::vector<Binary> kept;
  for (const char* subject : {"a", "b", "c", "d", "e"}) kept.push_back(SaveMessage(calendar, subject));
  SaveAssociated(calendar, "view 1");
  SaveAssociated(calendar, "view 2");
  ASSERT_EQ(calendar->CopyMessages({kept[1]}, nullptr, deleted, 0, nullptr, MESSAGE_MOVE), S_OK);
  ASSERT_EQ(calendar->DeleteMessages({kept[3]}, 0, nullptr, 0), S_OK);
  std::shared_ptr<IMAPIFolder> sub;
  ASSERT_EQ(calendar->CreateFolder(FOLDER_GENERIC, "Sub", "", nullptr, 0, sub), S_OK);
  auto subtree = Open(store_, std::get<Binary>(Prop(store_, PR_IPM_SUBTREE_ENTRYID).Value));

  std::shared_ptr<IMAPITable> calendarFolders, subtreeFolders, subFolders;
  ASSERT_EQ(calendar->GetHierarchyTable(0, calendarFolders), S_OK);
  ASSERT_EQ(subtree->GetHierarchyTable(0, subtreeFolders), S_OK);
  ASSERT_EQ(sub->GetHierarchyTable(0, subFolders), S_OK);
  const struct {
    const char* name;
    std::shared_ptr<IMAPITable> table;
    ULONG rows;
  } cases[] = {
      {"contents with one moved and one deleted", Contents(calendar), 3},
      {"associated contents", Contents(calendar, MAPI_ASSOCIATED), 2},
      {"the moved message's new folder", Contents(deleted), 1},
      {"an empty folder", Contents(sub), 0},
      {"an empty folder's associated contents", Contents(sub, MAPI_ASSOCIATED), 0},
      {"the standard folders", subtreeFolders, 11},
      {"one sub-folder", calendarFolders, 1},
      {"no sub-folder", subFolders, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RowCount(c.table), c.rows);
    EXPECT_EQ(AllRows(c.table, {PR_ENTRYID}).size(), c.rows);
    EXPECT_EQ(RowCount(c.table), c.rows);  // counted once read: the rows read
    EXPECT_EQ(c.table->SeekRowBeginning(), S_OK);
    EXPECT_EQ(AllRows(c.table, {PR_ENTRYID}, 2).size(), c.rows);
  }
}

// A count reads no rows: rows saved or deleted after it are read as they are at the read. Once
// the rows are read, the table hands out that snapshot to the end, whatever changes meanwhile.
TEST_F(StoreFileTest, RowsChangedBetweenCountAndReadAreReadAsTheyAreAtTheRead) {
  auto calendar = StandardFolder(store_, "Calendar");
  SaveMessage(calendar, "first");
  const Binary second = SaveMessage(calendar, "second");
  auto table = Contents(calendar);
  ASSERT_EQ(table->SetColumns({PR_SUBJECT_W}, 0), S_OK);
  EXPECT_EQ(RowCount(table), 2u);
  SaveMessage(calendar, "third");
  ASSERT_EQ(calendar->DeleteMessages({second}, 0, nullptr, 0), S_OK);
  SetQueryRowsLimitForTesting(1);
  SRowSet rows;
  ASSERT_EQ(table->QueryRows(10, 0, rows), S_OK);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::get<std::string>(rows[0][0].Value), "first");
  EXPECT_EQ(RowCount(table), 2u);

  SaveMessage(calendar, "fourth");  // after the read began: not in this reading
  ASSERT_EQ(table->QueryRows(10, 0, rows), S_OK);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::get<std::string>(rows[0][0].Value), "third");
  ASSERT_EQ(table->QueryRows(10, 0, rows), S_OK);
  EXPECT_TRUE(rows.empty());

  SetQueryRowsLimitForTesting(0);
  EXPECT_EQ(table->SeekRowBeginning(), S_OK);
  EXPECT_EQ(RowCount(table), 3u);
  EXPECT_EQ(Subjects(calendar), (std::vector<std::string>{"first", "third", "fourth"}));
}

// A listing reads only the columns of the objects row that its columns need. Whatever the set of
// columns, each row answers what the message itself answers for them, in the same order.
TEST_F(StoreFileTest, ListedValuesAreTheMessagesOwnForEverySetOfColumns) {
  auto calendar = StandardFolder(store_, "Calendar");
  SaveMessage(calendar, "plain");
  SaveMessage(calendar, "other class", "IPM.Task");
  {
    std::shared_ptr<IMessage> bare;  // neither subject nor class
    ASSERT_EQ(calendar->CreateMessage(nullptr, 0, bare), S_OK);
    ASSERT_EQ(bare->SaveChanges(0), S_OK);
  }
  {
    std::shared_ptr<IMessage> dated;
    ASSERT_EQ(calendar->CreateMessage(nullptr, 0, dated), S_OK);
    ASSERT_EQ(dated->SetProps({{PR_SUBJECT_W, std::string("dated")},
                               {PR_LAST_MODIFICATION_TIME, FILETIME{130000000000000000ULL}},
                               {PR_CREATION_TIME, FILETIME{120000000000000000ULL}}},
                              nullptr),
              S_OK);
    ASSERT_EQ(dated->SaveChanges(0), S_OK);
    ULONG num = 0;
    std::shared_ptr<IAttachment> attach;
    ASSERT_EQ(dated->CreateAttach(nullptr, 0, num, attach), S_OK);
    ASSERT_EQ(attach->SaveChanges(0), S_OK);
    ASSERT_EQ(dated->SaveChanges(0), S_OK);
  }
  const SPropTagArray columnSets[] = {
      {PR_MESSAGE_CLASS_W, PR_ENTRYID, PR_LAST_MODIFICATION_TIME},
      {PR_ENTRYID},
      {PR_MESSAGE_CLASS_A},
      {PR_CREATION_TIME, PR_LAST_MODIFICATION_TIME},
      {PR_SUBJECT_W, PR_PARENT_ENTRYID, PR_HASATTACH},
      {PR_OBJECT_TYPE, PR_ATTACH_NUM, PR_STORE_RECORD_KEY, PR_RECORD_KEY},
      {PR_LAST_MODIFICATION_TIME, PR_SUBJECT_A, PR_MESSAGE_CLASS_W, PR_CREATION_TIME, PR_ENTRYID, PR_BODY_W},
  };
  std::vector<std::shared_ptr<IMessage>> messages;
  for (const SRow& row : AllRows(Contents(calendar), {PR_ENTRYID}))
    messages.push_back(Open<IMessage>(store_, std::get<Binary>(row[0].Value)));
  auto table = Contents(calendar);
  for (const SPropTagArray& columns : columnSets) {
    SCOPED_TRACE(::testing::PrintToString(columns));
    const SRowSet rows = AllRows(table, columns);
    ASSERT_EQ(rows.size(), messages.size());
    for (size_t m = 0; m < rows.size(); ++m) {
      SCOPED_TRACE(m);
      std::vector<SPropValue> own;
      SPropTagArray tags = columns;
      messages[m]->GetProps(&tags, 0, own);
      ASSERT_EQ(rows[m].size(), own.size());
      for (size_t i = 0; i < own.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[m][i].ulPropTag, own[i].ulPropTag);
        EXPECT_TRUE(rows[m][i].Value == own[i].Value);
      }
    }
  }
}

}  // namespace
}  // namespace qb::mapi
