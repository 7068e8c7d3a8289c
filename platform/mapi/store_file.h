#pragma once
// One opened personal-folders file: its one database connection (guarded by `mutex`, so the
// user-interface thread and the timer thread may share it), its entry IDs, its named properties,
// and every SQL statement the store objects need.
//
// The file is an SQLite database in write-ahead-log mode. A commit (a save) lands in the log and
// survives a killed process at once; it waits for the disk only at a checkpoint, which copies the
// log into the file (IMsgStore::Flush, and SQLite's own when the log grows large).

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mapi/mapi_interfaces.h"
#include "platform/mapi/prop_codec.h"
#include "platform/mapi/sqlite_db.h"

namespace qb::mapi {

class StoreFile {
 public:
  struct Object {
    int64_t id = 0;
    ULONG kind = 0;  // MAPI_STORE, MAPI_FOLDER, MAPI_MESSAGE, MAPI_ATTACH
    int64_t parent = 0;
    int64_t flags = 0;  // messages: MAPI_ASSOCIATED
    int64_t num = 0;    // attachments: the attachment number
  };
  // Which objects a query lists: one object, or the children of a kind (and flags) of a parent,
  // oldest first.
  struct Filter {
    int64_t id = 0;
    int64_t parent = 0;
    ULONG kind = 0;
    int64_t flags = 0;
  };

  // MapiError MAPI_E_NOT_FOUND for a missing file, MAPI_E_CORRUPT_STORE for one that is not a
  // personal-folders file.
  static std::shared_ptr<StoreFile> Open(const std::string& path);
  // The same through a connection that cannot write, for reading the file only.
  static std::shared_ptr<StoreFile> OpenReadOnly(const std::string& path);
  // Builds a complete new file in a temporary file and renames it into place; MAPI_E_COLLISION
  // when the path exists.
  static void Create(const std::string& path, const std::string& displayName);

  StoreFile(const StoreFile&) = delete;
  StoreFile& operator=(const StoreFile&) = delete;

  std::recursive_mutex mutex;
  SqliteDb& db() { return *db_; }
  const std::string& path() const { return path_; }

  // Object entry ID: flags (4 bytes, 0) + the file's UID (16) + the object id (4, big-endian).
  Binary EntryId(int64_t id) const;
  // MapiError MAPI_E_INVALID_ENTRYID when the entry ID is not one of this file's.
  int64_t ObjectIdOf(const Binary& entryId) const;
  // The object an entry ID names; MAPI_E_NOT_FOUND when it no longer exists.
  Object RequireObject(const Binary& entryId);
  std::optional<Object> FindObject(int64_t id);

  Binary Uid() const { return Binary(uid_.begin(), uid_.end()); }
  int64_t StoreObjectId() const { return storeId_; }
  int64_t RootFolderId() const { return rootId_; }
  int64_t SubtreeId() const { return subtreeId_; }
  int64_t ReceiveFolderId() const { return receiveId_; }
  // The folder the store names as its Deleted Items; 0 when it names none of its own.
  int64_t DeletedItemsId();

  void Query(const Filter& filter, const SPropTagArray& columns, SRowSet& rows);
  // The objects Query lists for a filter of children, counted without reading them.
  ULONG CountListed(const Filter& children);
  ULONG Count(int64_t parent, ULONG kind);
  // The stored properties of an object, with the class and times of a message among them.
  PropBag LoadBag(int64_t id);

  // Writing; the caller holds `mutex` and a Transaction.
  int64_t InsertObject(ULONG kind, int64_t parent, int64_t flags, int64_t num);
  // A new message with its class and times (taken from bag) in its row at once; MapiError
  // MAPI_E_OBJECT_DELETED when the folder no longer exists.
  int64_t InsertMessage(int64_t folder, int64_t flags, const PropBag& bag);
  // A message's class and times; MapiError MAPI_E_OBJECT_DELETED when it no longer exists.
  void WriteMessageColumns(int64_t id, const PropBag& bag);
  void WriteProp(int64_t id, const SPropValue& value);
  // The same for several values of one object, many rows to a statement.
  void WriteProps(int64_t id, std::span<const SPropValue* const> values);
  void DeleteProp(int64_t id, ULONG propId);
  void DeleteAllProps(int64_t id);
  void DeleteTree(int64_t id);
  void MoveObject(int64_t id, int64_t parent);
  std::vector<std::pair<int64_t, std::string>> ChildFolderNames(int64_t parent);
  std::vector<int64_t> Children(int64_t parent, ULONG kind);

  // Named properties: ids from 0x8000 on, stable within the file.
  SPropTagArray GetIDsFromNames(const std::vector<MAPINAMEID>& names, bool create);
  std::vector<std::optional<MAPINAMEID>> GetNamesFromIDs(const SPropTagArray& tags);

  // Object-created notifications of this connection.
  ULONG Advise(const std::shared_ptr<IMAPIAdviseSink>& sink);
  void Unadvise(ULONG connection);
  void NotifyCreated(int64_t id, ULONG kind, int64_t parent);

  static FILETIME Now();

 private:
  StoreFile() = default;
  // The file through a connection of that mode, its layout read.
  static std::shared_ptr<StoreFile> OpenConnection(const std::string& path, SqliteDb::OpenMode mode);
  // The file's format, UID and top objects; MapiError for a file that is not a store.
  void ReadLayout(SqliteDb& db);
  std::optional<int64_t> OwnObjectIdOf(std::string_view entryId) const;
  void LoadNames();
  const std::string& PropsInsertSql(size_t rows);

  std::unique_ptr<SqliteDb> db_;
  std::string path_;
  std::string uid_;
  int64_t storeId_ = 0, rootId_ = 0, subtreeId_ = 0, receiveId_ = 0;
  std::map<std::string, ULONG> namedIds_;
  std::map<ULONG, std::shared_ptr<IMAPIAdviseSink>> sinks_;
  std::vector<std::string> propsInsertSql_;  // by row count
  ULONG nextConnection_ = 1;
};

// Column-backed properties of a message.
constexpr ULONG kMessageClassId = 0x001A;
constexpr ULONG kCreationTimeId = 0x3007;
constexpr ULONG kModificationTimeId = 0x3008;

}  // namespace qb::mapi
