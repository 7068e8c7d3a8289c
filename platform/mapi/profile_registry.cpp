#include "platform/mapi/profile_registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <random>
#include <utility>

#include "platform/mapi/mapi_entry.h"
#include "platform/mapi/mapi_error.h"
#include "platform/win/folders.h"

namespace qb::mapi {

namespace {

std::string OpenablePath() {
  std::string dir = win::UserConfigDir();
  if (!win::ForceDirectories(dir)) Fail(MAPI_E_DISK_ERROR, "Cannot create the folder " + dir);
  return ProfileRegistryPath();
}

std::string_view Bytes(const Binary& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// Opening the registry (the file, its log, its schema) takes longer than most uses of it, and the
// last connection to the log-mode file that closes copies the log into the file and waits for the
// disk. A use therefore takes the process's idle connection when there is one and leaves it idle
// when done; the log is copied into the file when it grows or when the idle connection closes
// with the library. A connection serves one use at a time. A forked child closes the idle
// connection it inherited (which leaves the parent's own alone) and opens its own; a file that was
// replaced or deleted meanwhile is opened again.
class TIdleConnection {
 public:
  // The idle connection to that file, and which file it has open; none when there is none.
  std::unique_ptr<SqliteDb> Take(const std::string& path, std::pair<dev_t, ino_t>& file) {
    std::lock_guard guard(lock_);
    std::unique_ptr<SqliteDb> db = std::move(idle_);
    if (db && (path_ != path || owner_ != ::getpid() || FileOf(path) != file_)) db.reset();
    file = file_;
    return db;
  }

  void Leave(const std::string& path, std::pair<dev_t, ino_t> file, std::unique_ptr<SqliteDb> db) {
    std::lock_guard guard(lock_);
    idle_ = std::move(db);
    path_ = path;
    file_ = file;
    owner_ = ::getpid();
  }

  static std::pair<dev_t, ino_t> FileOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {st.st_dev, st.st_ino};
  }

 private:
  std::mutex lock_;
  std::unique_ptr<SqliteDb> idle_;
  std::string path_;
  std::pair<dev_t, ino_t> file_{};
  pid_t owner_ = 0;
};

TIdleConnection& IdleConnection() {
  static TIdleConnection idle;
  return idle;
}

}  // namespace

std::string ProfileRegistryPath() { return win::UserConfigDir() + "mapi-profiles.db"; }

ProfileRegistry::ProfileRegistry() : path_(ProfileRegistryPath()), db_(IdleConnection().Take(path_, file_)) {
  if (db_) return;
  db_ = std::make_unique<SqliteDb>(OpenablePath(), SqliteDb::OpenMode::kCreate);
  // As the system writes its registry to disk lazily, a change waits for the disk only when the
  // log is copied into the file: every process sees it at once, and a crash of the system may
  // lose the last changes but never leaves the file broken. A run adds and removes a profile of
  // its own, and each commit waited for the disk twice (the log and its folder).
  db_->UseWal(SqliteDb::Sync::kAtCheckpoint);
  db_->Exec(
      "CREATE TABLE IF NOT EXISTS profiles(name TEXT PRIMARY KEY COLLATE NOCASE, is_default INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE IF NOT EXISTS services(seq INTEGER PRIMARY KEY AUTOINCREMENT, uid BLOB NOT NULL UNIQUE,"
      " profile TEXT NOT NULL COLLATE NOCASE, service TEXT NOT NULL, display_name TEXT NOT NULL DEFAULT '',"
      " path TEXT NOT NULL DEFAULT '', is_default INTEGER NOT NULL DEFAULT 0);");
  file_ = TIdleConnection::FileOf(path_);
}

ProfileRegistry::~ProfileRegistry() {
  if (db_) IdleConnection().Leave(path_, file_, std::move(db_));
}

std::vector<ProfileRegistry::Profile> ProfileRegistry::Profiles() {
  std::vector<Profile> out;
  auto stmt = db_->Prepare("SELECT name, is_default FROM profiles ORDER BY name");
  while (stmt.Step()) out.push_back({stmt.Bytes(0), stmt.Int(1) != 0});
  return out;
}

bool ProfileRegistry::Exists(const std::string& profile) {
  auto stmt = db_->Prepare("SELECT 1 FROM profiles WHERE name=?1");
  stmt.Bind(1, std::string_view(profile));
  return stmt.Step();
}

void ProfileRegistry::CreateProfile(const std::string& profile) {
  Transaction t(*db_);
  if (Exists(profile)) Fail(E_ACCESSDENIED, "The profile exists already: " + profile);
  db_->Prepare("INSERT INTO profiles(name) VALUES(?1)").Bind(1, std::string_view(profile)).Run();
  t.Commit();
}

void ProfileRegistry::DeleteProfile(const std::string& profile) {
  Transaction t(*db_);
  if (!Exists(profile)) Fail(MAPI_E_NOT_FOUND, "No such profile: " + profile);
  db_->Prepare("DELETE FROM services WHERE profile=?1").Bind(1, std::string_view(profile)).Run();
  db_->Prepare("DELETE FROM profiles WHERE name=?1").Bind(1, std::string_view(profile)).Run();
  t.Commit();
}

void ProfileRegistry::SetDefaultProfile(const std::string& profile) {
  Transaction t(*db_);
  if (!Exists(profile)) Fail(MAPI_E_NOT_FOUND, "No such profile: " + profile);
  db_->Prepare("UPDATE profiles SET is_default=(name=?1)").Bind(1, std::string_view(profile)).Run();
  t.Commit();
}

std::vector<ProfileRegistry::Service> ProfileRegistry::Services(const std::string& profile) {
  std::vector<Service> out;
  auto stmt = db_->Prepare(
      "SELECT uid, service, display_name, path, is_default FROM services WHERE profile=?1 ORDER BY seq");
  stmt.Bind(1, std::string_view(profile));
  while (stmt.Step()) {
    std::string_view uid = stmt.BytesView(0);
    out.push_back({Binary(uid.begin(), uid.end()), stmt.Bytes(1), stmt.Bytes(2), stmt.Bytes(3), stmt.Int(4) != 0});
  }
  return out;
}

Binary ProfileRegistry::AddService(const std::string& profile, const std::string& service) {
  Binary uid(16);
  std::random_device rd;
  for (auto& b : uid) b = static_cast<uint8_t>(rd() & 0xFF);
  Transaction t(*db_);
  if (!Exists(profile)) Fail(MAPI_E_NOT_FOUND, "No such profile: " + profile);
  db_->Prepare("INSERT INTO services(uid, profile, service) VALUES(?1, ?2, ?3)")
      .BindBlob(1, Bytes(uid))
      .Bind(2, std::string_view(profile))
      .Bind(3, std::string_view(service))
      .Run();
  t.Commit();
  return uid;
}

void ProfileRegistry::ConfigureService(const std::string& profile, const Binary& uid, const std::string& path,
                                       const std::string& displayName) {
  Transaction t(*db_);
  auto stmt = db_->Prepare("UPDATE services SET path=?3, display_name=?4 WHERE uid=?1 AND profile=?2");
  stmt.BindBlob(1, Bytes(uid)).Bind(2, std::string_view(profile)).Bind(3, std::string_view(path))
      .Bind(4, std::string_view(displayName));
  stmt.Run();
  auto changes = db_->Prepare("SELECT changes()");
  changes.Step();
  if (changes.Int(0) == 0) Fail(MAPI_E_NOT_FOUND, "No such message service in the profile");
  t.Commit();
}

void ProfileRegistry::DeleteService(const std::string& profile, const Binary& uid) {
  db_->Prepare("DELETE FROM services WHERE uid=?1 AND profile=?2")
      .BindBlob(1, Bytes(uid))
      .Bind(2, std::string_view(profile))
      .Run();
}

void ProfileRegistry::SetDefaultStore(const std::string& profile, const std::string& path) {
  Transaction t(*db_);
  db_->Prepare("UPDATE services SET is_default=(path=?2) WHERE profile=?1")
      .Bind(1, std::string_view(profile))
      .Bind(2, std::string_view(path))
      .Run();
  t.Commit();
}

}  // namespace qb::mapi
