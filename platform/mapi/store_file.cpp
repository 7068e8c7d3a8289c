#include "platform/mapi/store_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/mapi/mapi_error.h"
#include "platform/mapi/mapi_tags.h"
#include "platform/mapi/store_entry_id.h"
#include "platform/win/clock.h"

namespace qb::mapi {

namespace {

constexpr int kFormatVersion = 1;

// The layout of a personal-folders file.
constexpr const char* kSchema = R"sql(
CREATE TABLE store_info(key TEXT PRIMARY KEY, value) WITHOUT ROWID;
CREATE TABLE objects(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind INTEGER NOT NULL,
  parent INTEGER,
  flags INTEGER NOT NULL DEFAULT 0,
  num INTEGER NOT NULL DEFAULT 0,
  message_class TEXT,
  created INTEGER,
  modified INTEGER);
CREATE INDEX objects_by_parent ON objects(parent, kind, flags, id);
CREATE TABLE props(
  object INTEGER NOT NULL,
  tag_id INTEGER NOT NULL,
  type INTEGER NOT NULL,
  value,
  PRIMARY KEY(object, tag_id)) WITHOUT ROWID;
CREATE TABLE named_props(
  id INTEGER PRIMARY KEY,
  guid BLOB NOT NULL,
  kind INTEGER NOT NULL,
  lid INTEGER NOT NULL,
  name TEXT NOT NULL,
  UNIQUE(guid, kind, lid, name));
)sql";

// A save writes its properties up to this many rows to a statement: one statement per message
// mostly, and few prepared statements (one per row count).
constexpr size_t kPropRowsPerInsert = 32;

constexpr ULONG kFirstNamedId = 0x8000;
constexpr ULONG kLastNamedId = 0xFFFE;
constexpr uint64_t kUnixEpochTicks = 116444736000000000ULL;

std::string RandomBytes(size_t n) {
  std::random_device rd;
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(rd() & 0xFF);
  return out;
}

std::string NameKey(const MAPINAMEID& n) {
  return GuidToBytes(n.lpguid) + (n.ulKind == MNID_STRING ? "S" + n.lpwstrName : "I" + std::to_string(n.lID));
}

int64_t InfoInt(SqliteDb& db, const char* key) {
  auto stmt = db.Prepare("SELECT value FROM store_info WHERE key=?1");
  stmt.Bind(1, std::string_view(key));
  if (!stmt.Step()) Fail(MAPI_E_CORRUPT_STORE, "The store file lacks its " + std::string(key));
  return stmt.Int(0);
}

void SetInfo(SqliteDb& db, const char* key, int64_t value) {
  db.Prepare("INSERT OR REPLACE INTO store_info(key, value) VALUES(?1, ?2)")
      .Bind(1, std::string_view(key))
      .Bind(2, value)
      .Run();
}

void SyncDirectoryOf(const std::string& path) {
  int fd = ::open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

struct StandardFolder {
  const char* name;
  const char* containerClass;
};

// The subtree's folders in creation order; Deleted Items comes first.
constexpr StandardFolder kStandardFolders[] = {
    {"Deleted Items", "IPF.Note"}, {"Inbox", "IPF.Note"},           {"Outbox", "IPF.Note"},
    {"Sent Items", "IPF.Note"},    {"Calendar", "IPF.Appointment"}, {"Contacts", "IPF.Contact"},
    {"Journal", "IPF.Journal"},    {"Notes", "IPF.StickyNote"},     {"Tasks", "IPF.Task"},
    {"Drafts", "IPF.Note"},        {"Junk E-mail", "IPF.Note"},
};

}  // namespace

FILETIME StoreFile::Now() {
  auto since = win::SystemNow().time_since_epoch();
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
  return FILETIME{kUnixEpochTicks + static_cast<uint64_t>(ticks)};
}

void StoreFile::Create(const std::string& path, const std::string& displayName) {
  if (std::filesystem::exists(path)) Fail(MAPI_E_COLLISION, "The store file exists already: " + path);
  std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}());
  try {
    std::shared_ptr<StoreFile> file(new StoreFile());
    file->db_ = std::make_unique<SqliteDb>(tmp, SqliteDb::OpenMode::kCreate);
    file->db_->UseWal(SqliteDb::Sync::kAtCheckpoint);
    file->uid_ = RandomBytes(16);
    SqliteDb& db = *file->db_;
    db.Exec(kSchema);
    Transaction t(db);
    db.Prepare("INSERT INTO store_info(key, value) VALUES('format', ?1)").Bind(1, int64_t{kFormatVersion}).Run();
    db.Prepare("INSERT INTO store_info(key, value) VALUES('uid', ?1)").BindBlob(1, file->uid_).Run();
    int64_t store = file->InsertObject(MAPI_STORE, 0, 0, 0);
    int64_t root = file->InsertObject(MAPI_FOLDER, 0, 0, 0);
    int64_t subtree = file->InsertObject(MAPI_FOLDER, root, 0, 0);
    file->WriteProp(root, {PR_DISPLAY_NAME_W, std::string()});
    file->WriteProp(subtree, {PR_DISPLAY_NAME_W, std::string("Top of Personal Folders")});
    std::vector<int64_t> ids;
    for (const auto& f : kStandardFolders) {
      int64_t id = file->InsertObject(MAPI_FOLDER, subtree, 0, 0);
      file->WriteProp(id, {PR_DISPLAY_NAME_W, std::string(f.name)});
      file->WriteProp(id, {PR_CONTAINER_CLASS_W, std::string(f.containerClass)});
      ids.push_back(id);
    }
    enum { kDeleted, kInbox, kOutbox, kSent, kCalendar, kContacts, kJournal, kNotes, kTasks, kDrafts, kJunk };
    file->WriteProp(store, {PR_DISPLAY_NAME_W, displayName});
    file->WriteProp(store, {PR_IPM_SUBTREE_ENTRYID, file->EntryId(subtree)});
    file->WriteProp(store, {PR_IPM_OUTBOX_ENTRYID, file->EntryId(ids[kOutbox])});
    file->WriteProp(store, {PR_IPM_SENTMAIL_ENTRYID, file->EntryId(ids[kSent])});
    file->WriteProp(store, {PR_IPM_WASTEBASKET_ENTRYID, file->EntryId(ids[kDeleted])});
    int64_t inbox = ids[kInbox];
    file->WriteProp(inbox, {PR_IPM_APPOINTMENT_ENTRYID, file->EntryId(ids[kCalendar])});
    file->WriteProp(inbox, {PR_IPM_CONTACT_ENTRYID, file->EntryId(ids[kContacts])});
    file->WriteProp(inbox, {PR_IPM_JOURNAL_ENTRYID, file->EntryId(ids[kJournal])});
    file->WriteProp(inbox, {PR_IPM_NOTE_ENTRYID, file->EntryId(ids[kNotes])});
    file->WriteProp(inbox, {PR_IPM_TASK_ENTRYID, file->EntryId(ids[kTasks])});
    file->WriteProp(inbox, {PR_IPM_DRAFTS_ENTRYID, file->EntryId(ids[kDrafts])});
    // Conflicts, Sync Issues, Local Failures and Server Failures do not exist here; Junk is the
    // fifth element.
    std::vector<Binary> ren(4);
    ren.push_back(file->EntryId(ids[kJunk]));
    file->WriteProp(inbox, {PR_ADDITIONAL_REN_ENTRYIDS, ren});
    SetInfo(db, "store", store);
    SetInfo(db, "root", root);
    SetInfo(db, "subtree", subtree);
    SetInfo(db, "receive_folder", inbox);
    t.Commit();
    db.Checkpoint();  // the file is complete on disk before it gets its name
  } catch (...) {
    std::filesystem::remove(tmp);
    throw;
  }
  // link() refuses to replace: a file that appeared meanwhile is kept.
  if (::link(tmp.c_str(), path.c_str()) != 0) {
    int error = errno;
    std::filesystem::remove(tmp);
    if (error == EEXIST) Fail(MAPI_E_COLLISION, "The store file exists already: " + path);
    Fail(MAPI_E_DISK_ERROR, "Cannot create the store file " + path + ": " + std::strerror(error));
  }
  std::filesystem::remove(tmp);
  SyncDirectoryOf(path);
}

std::shared_ptr<StoreFile> StoreFile::Open(const std::string& path) {
  // A rollback journal beside the file is played back by the first read of a connection that can
  // write: such a file is read first through one that cannot.
  if (std::filesystem::exists(path + "-journal")) OpenReadOnly(path);
  std::shared_ptr<StoreFile> file = OpenConnection(path, SqliteDb::OpenMode::kReadWrite);
  file->db_->UseWal(SqliteDb::Sync::kAtCheckpoint);
  file->LoadNames();
  return file;
}

std::shared_ptr<StoreFile> StoreFile::OpenReadOnly(const std::string& path) {
  return OpenConnection(path, SqliteDb::OpenMode::kReadOnly);
}

// Reading writes nothing, and until the layout is known closing the connection copies no log into
// the file: a file refused here stays exactly as it was.
std::shared_ptr<StoreFile> StoreFile::OpenConnection(const std::string& path, SqliteDb::OpenMode mode) {
  if (!std::filesystem::is_regular_file(path)) Fail(MAPI_E_NOT_FOUND, "The store file does not exist: " + path);
  std::shared_ptr<StoreFile> file(new StoreFile());
  file->path_ = path;
  file->db_ = std::make_unique<SqliteDb>(path, mode);
  file->db_->CheckpointOnClose(false);
  file->ReadLayout(*file->db_);
  file->db_->CheckpointOnClose(true);
  return file;
}

void StoreFile::ReadLayout(SqliteDb& db) {
  {
    auto stmt = db.Prepare("SELECT count(*) FROM sqlite_master WHERE name='store_info'");
    if (!stmt.Step() || stmt.Int(0) == 0) Fail(MAPI_E_CORRUPT_STORE, "Not a personal-folders file: " + path_);
  }
  if (InfoInt(db, "format") != kFormatVersion) Fail(MAPI_E_VERSION, "Unknown personal-folders file format: " + path_);
  {
    auto stmt = db.Prepare("SELECT value FROM store_info WHERE key='uid'");
    if (!stmt.Step() || stmt.BytesView(0).size() != 16) Fail(MAPI_E_CORRUPT_STORE, "The store file lacks its UID");
    uid_ = stmt.Bytes(0);
  }
  storeId_ = InfoInt(db, "store");
  rootId_ = InfoInt(db, "root");
  subtreeId_ = InfoInt(db, "subtree");
  receiveId_ = InfoInt(db, "receive_folder");
}

Binary StoreFile::EntryId(int64_t id) const {
  Binary eid(24, 0);
  std::memcpy(eid.data() + 4, uid_.data(), 16);
  for (int i = 0; i < 4; ++i) eid[20 + i] = static_cast<uint8_t>((static_cast<uint64_t>(id) >> (8 * (3 - i))) & 0xFF);
  return eid;
}

std::optional<int64_t> StoreFile::OwnObjectIdOf(std::string_view eid) const {
  if (eid.size() != 24 || eid.substr(4, 16) != uid_) return std::nullopt;
  int64_t id = 0;
  for (size_t i = 20; i < 24; ++i) id = (id << 8) | static_cast<uint8_t>(eid[i]);
  return id;
}

int64_t StoreFile::ObjectIdOf(const Binary& eid) const {
  auto id = OwnObjectIdOf({reinterpret_cast<const char*>(eid.data()), eid.size()});
  if (!id) Fail(MAPI_E_INVALID_ENTRYID, "The entry ID does not belong to this store");
  return *id;
}

int64_t StoreFile::DeletedItemsId() {
  auto stmt = db_->Prepare("SELECT value FROM props WHERE object=?1 AND tag_id=?2");
  stmt.Bind(1, storeId_).Bind(2, static_cast<int64_t>(PROP_ID(PR_IPM_WASTEBASKET_ENTRYID)));
  return stmt.Step() ? OwnObjectIdOf(stmt.BytesView(0)).value_or(0) : 0;
}

std::optional<StoreFile::Object> StoreFile::FindObject(int64_t id) {
  auto stmt = db_->Prepare("SELECT kind, parent, flags, num FROM objects WHERE id=?1");
  stmt.Bind(1, id);
  if (!stmt.Step()) return std::nullopt;
  return Object{id, static_cast<ULONG>(stmt.Int(0)), stmt.Int(1), stmt.Int(2), stmt.Int(3)};
}

StoreFile::Object StoreFile::RequireObject(const Binary& eid) {
  auto object = FindObject(ObjectIdOf(eid));
  if (!object) Fail(MAPI_E_NOT_FOUND, "The object no longer exists");
  return *object;
}

void StoreFile::Query(const Filter& filter, const SPropTagArray& columns, SRowSet& rows) {
  // Columns 0-6 come from the objects row: id, kind and parent, which a listing reads from the
  // index; num, class and times only when asked for (NULL else: each costs a read of the row).
  // Then the computed counts asked for; then one (type, value) pair per stored property, by a left
  // join on its ID.
  auto asked = [&columns](ULONG pid) {
    return std::any_of(columns.begin(), columns.end(), [pid](ULONG tag) { return PROP_ID(tag) == pid; });
  };
  std::string select = "SELECT o.id, o.kind, o.parent";
  for (auto [pid, column] : {std::pair{PROP_ID(PR_ATTACH_NUM), "o.num"}, std::pair{kMessageClassId, "o.message_class"},
                             std::pair{kCreationTimeId, "o.created"}, std::pair{kModificationTimeId, "o.modified"}}) {
    select += ", ";
    select += asked(pid) ? column : "NULL";
  }
  std::string joins;
  std::vector<int> sourceCol(columns.size(), -1);
  std::vector<ULONG> joinIds;
  int col = 7;
  for (size_t i = 0; i < columns.size(); ++i) {
    ULONG tag = columns[i];
    switch (PROP_ID(tag)) {
      case PROP_ID(PR_CONTENT_COUNT):
        select += ", (SELECT count(*) FROM objects c WHERE c.parent=o.id AND c.kind=5 AND c.flags=0)";
        sourceCol[i] = col++;
        break;
      case PROP_ID(PR_SUBFOLDERS):
        select += ", EXISTS(SELECT 1 FROM objects c WHERE c.parent=o.id AND c.kind=3)";
        sourceCol[i] = col++;
        break;
      case PROP_ID(PR_HASATTACH):
        select += ", EXISTS(SELECT 1 FROM objects c WHERE c.parent=o.id AND c.kind=7)";
        sourceCol[i] = col++;
        break;
      default:
        break;
    }
  }
  int firstJoinCol = col;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (sourceCol[i] >= 0) continue;
    ULONG id = PROP_ID(columns[i]);
    bool computed = id == PROP_ID(PR_ENTRYID) || id == PROP_ID(PR_OBJECT_TYPE) ||
                    id == PROP_ID(PR_PARENT_ENTRYID) || id == PROP_ID(PR_RECORD_KEY) ||
                    id == PROP_ID(PR_STORE_RECORD_KEY) || id == PROP_ID(PR_ATTACH_NUM);
    // A message keeps its class and times in its objects row, not among its properties.
    bool messageColumn = filter.kind == MAPI_MESSAGE &&
                         (id == kMessageClassId || id == kCreationTimeId || id == kModificationTimeId);
    if (computed || messageColumn) continue;
    std::string alias = "p" + std::to_string(joinIds.size());
    select += ", " + alias + ".type, " + alias + ".value";
    joins += " LEFT JOIN props " + alias + " ON " + alias + ".object=o.id AND " + alias +
             ".tag_id=?" + std::to_string(joinIds.size() + 5);
    sourceCol[i] = firstJoinCol + 2 * static_cast<int>(joinIds.size());
    joinIds.push_back(id);
  }
  std::string sql = select + " FROM objects o" + joins +
                    (filter.id ? " WHERE o.id=?1" : " WHERE o.parent=?2 AND o.kind=?3 AND o.flags=?4 ORDER BY o.id");
  auto stmt = db_->Prepare(sql);
  if (filter.id) {
    stmt.Bind(1, filter.id);
  } else {
    stmt.Bind(2, filter.parent).Bind(3, static_cast<int64_t>(filter.kind)).Bind(4, filter.flags);
  }
  for (size_t k = 0; k < joinIds.size(); ++k) stmt.Bind(static_cast<int>(k + 5), static_cast<int64_t>(joinIds[k]));

  while (stmt.Step()) {
    int64_t id = stmt.Int(0);
    ULONG kind = static_cast<ULONG>(stmt.Int(1));
    SRow row;
    row.reserve(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
      ULONG tag = columns[i];
      ULONG pid = PROP_ID(tag);
      std::optional<SPropValue> have;
      if (pid == PROP_ID(PR_ENTRYID) || pid == PROP_ID(PR_RECORD_KEY)) {
        if (kind == MAPI_STORE) {
          have = SPropValue{PROP_TAG(PT_BINARY, pid), StoreEntryIdFor(path_)};
        } else if (kind != MAPI_ATTACH) {
          have = SPropValue{PROP_TAG(PT_BINARY, pid), EntryId(id)};
        }
      } else if (pid == PROP_ID(PR_OBJECT_TYPE)) {
        have = SPropValue{PR_OBJECT_TYPE, static_cast<int32_t>(kind)};
      } else if (pid == PROP_ID(PR_PARENT_ENTRYID)) {
        if (!stmt.IsNull(2) && stmt.Int(2) != 0) have = SPropValue{PR_PARENT_ENTRYID, EntryId(stmt.Int(2))};
      } else if (pid == PROP_ID(PR_STORE_RECORD_KEY)) {
        have = SPropValue{PR_STORE_RECORD_KEY, Binary(uid_.begin(), uid_.end())};
      } else if (pid == PROP_ID(PR_ATTACH_NUM)) {
        if (kind == MAPI_ATTACH) have = SPropValue{PR_ATTACH_NUM, static_cast<int32_t>(stmt.Int(3))};
      } else if (pid == PROP_ID(PR_CONTENT_COUNT)) {
        if (kind == MAPI_FOLDER) have = SPropValue{PR_CONTENT_COUNT, static_cast<int32_t>(stmt.Int(sourceCol[i]))};
      } else if (pid == PROP_ID(PR_SUBFOLDERS)) {
        if (kind == MAPI_FOLDER) have = SPropValue{PR_SUBFOLDERS, stmt.Int(sourceCol[i]) != 0};
      } else if (pid == PROP_ID(PR_HASATTACH)) {
        if (kind == MAPI_MESSAGE) have = SPropValue{PR_HASATTACH, stmt.Int(sourceCol[i]) != 0};
      } else if (pid == kMessageClassId && !stmt.IsNull(4)) {
        have = SPropValue{PR_MESSAGE_CLASS_W, stmt.Bytes(4)};
      } else if (pid == kCreationTimeId && !stmt.IsNull(5)) {
        have = SPropValue{PR_CREATION_TIME, FILETIME{static_cast<uint64_t>(stmt.Int(5))}};
      } else if (pid == kModificationTimeId && !stmt.IsNull(6)) {
        have = SPropValue{PR_LAST_MODIFICATION_TIME, FILETIME{static_cast<uint64_t>(stmt.Int(6))}};
      } else if (sourceCol[i] >= firstJoinCol && !stmt.IsNull(sourceCol[i])) {
        have = ReadStoredValue(stmt, sourceCol[i], sourceCol[i] + 1, pid);
      }
      row.push_back(ValueForTag(std::move(have), tag, false));
    }
    rows.push_back(std::move(row));
  }
}

ULONG StoreFile::CountListed(const Filter& children) {
  auto stmt = db_->Prepare("SELECT count(*) FROM objects WHERE parent=?1 AND kind=?2 AND flags=?3");
  stmt.Bind(1, children.parent).Bind(2, static_cast<int64_t>(children.kind)).Bind(3, children.flags);
  stmt.Step();
  return static_cast<ULONG>(stmt.Int(0));
}

ULONG StoreFile::Count(int64_t parent, ULONG kind) {
  auto stmt = db_->Prepare("SELECT count(*) FROM objects WHERE parent=?1 AND kind=?2");
  stmt.Bind(1, parent).Bind(2, static_cast<int64_t>(kind));
  stmt.Step();
  return static_cast<ULONG>(stmt.Int(0));
}

PropBag StoreFile::LoadBag(int64_t id) {
  PropBag bag;
  {
    auto stmt = db_->Prepare("SELECT tag_id, type, value FROM props WHERE object=?1");
    stmt.Bind(1, id);
    while (stmt.Step()) {
      ULONG pid = static_cast<ULONG>(stmt.Int(0));
      bag[pid] = ReadStoredValue(stmt, 1, 2, pid);
    }
  }
  auto stmt = db_->Prepare("SELECT message_class, created, modified FROM objects WHERE id=?1");
  stmt.Bind(1, id);
  if (stmt.Step()) {
    if (!stmt.IsNull(0)) bag[kMessageClassId] = {PR_MESSAGE_CLASS_W, stmt.Bytes(0)};
    if (!stmt.IsNull(1)) bag[kCreationTimeId] = {PR_CREATION_TIME, FILETIME{static_cast<uint64_t>(stmt.Int(1))}};
    if (!stmt.IsNull(2)) bag[kModificationTimeId] = {PR_LAST_MODIFICATION_TIME, FILETIME{static_cast<uint64_t>(stmt.Int(2))}};
  }
  return bag;
}

namespace {

// The last four bytes of an entry ID carry the id.
int64_t CheckedObjectId(int64_t id) {
  if (id > 0xFFFFFFFFLL) Fail(MAPI_E_NOT_ENOUGH_RESOURCES, "The store has run out of object ids");
  return id;
}

// A message's class and times from bag, as parameters first, first + 1 and first + 2.
void BindMessageColumns(Statement& stmt, int first, const PropBag& bag) {
  auto text = bag.find(kMessageClassId);
  if (text != bag.end() && std::holds_alternative<std::string>(text->second.Value)) {
    stmt.Bind(first, std::string_view(std::get<std::string>(text->second.Value)));
  } else {
    stmt.BindNull(first);
  }
  int index = first + 1;
  for (ULONG pid : {kCreationTimeId, kModificationTimeId}) {
    auto it = bag.find(pid);
    if (it != bag.end() && std::holds_alternative<FILETIME>(it->second.Value)) {
      stmt.Bind(index, static_cast<int64_t>(std::get<FILETIME>(it->second.Value).ticks));
    } else {
      stmt.BindNull(index);
    }
    ++index;
  }
}

}  // namespace

int64_t StoreFile::InsertObject(ULONG kind, int64_t parent, int64_t flags, int64_t num) {
  auto stmt = db_->Prepare("INSERT INTO objects(kind, parent, flags, num) VALUES(?1, ?2, ?3, ?4)");
  stmt.Bind(1, static_cast<int64_t>(kind)).Bind(3, flags).Bind(4, num);
  if (parent) {
    stmt.Bind(2, parent);
  } else {
    stmt.BindNull(2);
  }
  stmt.Run();
  return CheckedObjectId(db_->LastInsertId());
}

int64_t StoreFile::InsertMessage(int64_t folder, int64_t flags, const PropBag& bag) {
  auto parent = FindObject(folder);
  if (!parent || parent->kind != MAPI_FOLDER) Fail(MAPI_E_OBJECT_DELETED, "The message's folder no longer exists");
  auto stmt = db_->Prepare(
      "INSERT INTO objects(kind, parent, flags, num, message_class, created, modified) "
      "VALUES(?1, ?2, ?3, 0, ?4, ?5, ?6)");
  stmt.Bind(1, static_cast<int64_t>(MAPI_MESSAGE)).Bind(2, folder).Bind(3, flags);
  BindMessageColumns(stmt, 4, bag);
  stmt.Run();
  return CheckedObjectId(db_->LastInsertId());
}

void StoreFile::WriteMessageColumns(int64_t id, const PropBag& bag) {
  auto stmt = db_->Prepare("UPDATE objects SET message_class=?2, created=?3, modified=?4 WHERE id=?1");
  stmt.Bind(1, id);
  BindMessageColumns(stmt, 2, bag);
  stmt.Run();
  if (db_->Changes() == 0) Fail(MAPI_E_OBJECT_DELETED, "The message no longer exists");
}

void StoreFile::WriteProp(int64_t id, const SPropValue& value) {
  const SPropValue* one[] = {&value};
  WriteProps(id, one);
}

// "INSERT OR REPLACE INTO props(object, tag_id, type, value) VALUES(?1,?2,?3,?4),(?1,?5,?6,?7),…":
// the object once, then tag ID, type and value of each row.
const std::string& StoreFile::PropsInsertSql(size_t rows) {
  if (propsInsertSql_.size() <= rows) propsInsertSql_.resize(rows + 1);
  std::string& sql = propsInsertSql_[rows];
  if (sql.empty()) {
    sql = "INSERT OR REPLACE INTO props(object, tag_id, type, value) VALUES";
    for (size_t r = 0; r < rows; ++r) {
      size_t first = 2 + 3 * r;
      sql += (r ? ",(?1,?" : "(?1,?") + std::to_string(first) + ",?" + std::to_string(first + 1) + ",?" +
             std::to_string(first + 2) + ")";
    }
  }
  return sql;
}

void StoreFile::WriteProps(int64_t id, std::span<const SPropValue* const> values) {
  while (!values.empty()) {
    size_t rows = std::min(values.size(), kPropRowsPerInsert);
    auto stmt = db_->Prepare(PropsInsertSql(rows));
    stmt.Bind(1, id);
    for (size_t r = 0; r < rows; ++r) {
      const SPropValue& value = *values[r];
      int first = static_cast<int>(2 + 3 * r);
      stmt.Bind(first, static_cast<int64_t>(PROP_ID(value.ulPropTag)))
          .Bind(first + 1, static_cast<int64_t>(PROP_TYPE(value.ulPropTag)));
      BindValue(stmt, first + 2, value);
    }
    stmt.Run();
    values = values.subspan(rows);
  }
}

void StoreFile::DeleteProp(int64_t id, ULONG propId) {
  db_->Prepare("DELETE FROM props WHERE object=?1 AND tag_id=?2").Bind(1, id).Bind(2, static_cast<int64_t>(propId)).Run();
}

void StoreFile::DeleteAllProps(int64_t id) {
  db_->Prepare("DELETE FROM props WHERE object=?1").Bind(1, id).Run();
}

void StoreFile::DeleteTree(int64_t id) {
  const char* tree = "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT o.id FROM objects o JOIN tree ON o.parent=tree.id) ";
  db_->Prepare(std::string(tree) + "DELETE FROM props WHERE object IN tree").Bind(1, id).Run();
  db_->Prepare(std::string(tree) + "DELETE FROM objects WHERE id IN tree").Bind(1, id).Run();
}

void StoreFile::MoveObject(int64_t id, int64_t parent) {
  db_->Prepare("UPDATE objects SET parent=?2 WHERE id=?1").Bind(1, id).Bind(2, parent).Run();
}

std::vector<std::pair<int64_t, std::string>> StoreFile::ChildFolderNames(int64_t parent) {
  std::vector<std::pair<int64_t, std::string>> out;
  auto stmt = db_->Prepare(
      "SELECT o.id, p.value FROM objects o LEFT JOIN props p ON p.object=o.id AND p.tag_id=?2 "
      "WHERE o.parent=?1 AND o.kind=3 ORDER BY o.id");
  stmt.Bind(1, parent).Bind(2, static_cast<int64_t>(PROP_ID(PR_DISPLAY_NAME_W)));
  while (stmt.Step()) out.emplace_back(stmt.Int(0), stmt.Bytes(1));
  return out;
}

std::vector<int64_t> StoreFile::Children(int64_t parent, ULONG kind) {
  std::vector<int64_t> out;
  auto stmt = db_->Prepare("SELECT id FROM objects WHERE parent=?1 AND kind=?2 ORDER BY id");
  stmt.Bind(1, parent).Bind(2, static_cast<int64_t>(kind));
  while (stmt.Step()) out.push_back(stmt.Int(0));
  return out;
}

void StoreFile::LoadNames() {
  namedIds_.clear();
  auto stmt = db_->Prepare("SELECT id, guid, kind, lid, name FROM named_props");
  while (stmt.Step()) {
    MAPINAMEID n;
    n.lpguid = GuidFromBytes(stmt.BytesView(1));
    n.ulKind = static_cast<ULONG>(stmt.Int(2));
    n.lID = static_cast<LONG>(stmt.Int(3));
    n.lpwstrName = stmt.Bytes(4);
    namedIds_[NameKey(n)] = static_cast<ULONG>(stmt.Int(0));
  }
}

SPropTagArray StoreFile::GetIDsFromNames(const std::vector<MAPINAMEID>& names, bool create) {
  SPropTagArray tags;
  for (const auto& name : names) {
    std::string key = NameKey(name);
    auto it = namedIds_.find(key);
    if (it == namedIds_.end()) {
      LoadNames();  // another connection may have added it
      it = namedIds_.find(key);
    }
    if (it == namedIds_.end() && create) {
      Transaction t(*db_);
      // Another process may have added it since the names were read; inside the write
      // transaction nobody else can.
      LoadNames();
      if (namedIds_.count(key) == 0) {
        auto next = db_->Prepare("SELECT coalesce(max(id) + 1, ?1) FROM named_props");
        next.Bind(1, static_cast<int64_t>(kFirstNamedId));
        next.Step();
        int64_t id = next.Int(0);
        if (id > kLastNamedId) Fail(MAPI_E_NOT_ENOUGH_RESOURCES, "The store has no named-property ids left");
        db_->Prepare("INSERT INTO named_props(id, guid, kind, lid, name) VALUES(?1, ?2, ?3, ?4, ?5)")
            .Bind(1, id)
            .BindBlob(2, GuidToBytes(name.lpguid))
            .Bind(3, static_cast<int64_t>(name.ulKind))
            .Bind(4, static_cast<int64_t>(name.ulKind == MNID_ID ? name.lID : 0))
            .Bind(5, std::string_view(name.ulKind == MNID_STRING ? name.lpwstrName : std::string()))
            .Run();
        t.Commit();
        namedIds_.emplace(key, static_cast<ULONG>(id));
      }
      it = namedIds_.find(key);
    }
    tags.push_back(it == namedIds_.end() ? PROP_TAG(PT_ERROR, 0) : PROP_TAG(PT_UNSPECIFIED, it->second));
  }
  return tags;
}

std::vector<std::optional<MAPINAMEID>> StoreFile::GetNamesFromIDs(const SPropTagArray& tags) {
  std::vector<std::optional<MAPINAMEID>> out;
  for (ULONG tag : tags) {
    auto stmt = db_->Prepare("SELECT guid, kind, lid, name FROM named_props WHERE id=?1");
    stmt.Bind(1, static_cast<int64_t>(PROP_ID(tag)));
    if (!stmt.Step()) {
      out.emplace_back();
      continue;
    }
    MAPINAMEID n;
    n.lpguid = GuidFromBytes(stmt.BytesView(0));
    n.ulKind = static_cast<ULONG>(stmt.Int(1));
    n.lID = static_cast<LONG>(stmt.Int(2));
    n.lpwstrName = stmt.Bytes(3);
    out.emplace_back(std::move(n));
  }
  return out;
}

ULONG StoreFile::Advise(const std::shared_ptr<IMAPIAdviseSink>& sink) {
  ULONG connection = nextConnection_++;
  sinks_[connection] = sink;
  return connection;
}

void StoreFile::Unadvise(ULONG connection) {
  if (sinks_.erase(connection) == 0) Fail(MAPI_E_NOT_FOUND, "No such advise connection");
}

void StoreFile::NotifyCreated(int64_t id, ULONG kind, int64_t parent) {
  NOTIFICATION n;
  n.ulEventType = fnevObjectCreated;
  n.lpEntryID = EntryId(id);
  n.ulObjType = kind;
  n.lpParentID = EntryId(parent);
  auto sinks = sinks_;
  for (auto& [connection, sink] : sinks) sink->OnNotify(1, &n);
}

}  // namespace qb::mapi
