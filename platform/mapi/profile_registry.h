#pragma once
// The profile registry: the profiles of this user and their message services, in one small SQLite
// file under the user's config folder. Each use has a connection of its own (the process keeps
// one idle between uses), so any thread or process may use it.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/mapi/mapi_types.h"
#include "platform/mapi/sqlite_db.h"

namespace qb::mapi {

class ProfileRegistry {
 public:
  struct Profile {
    std::string name;
    bool isDefault = false;
  };
  // A message service; a personal-folders service is configured once it has its path.
  struct Service {
    Binary uid;
    std::string service;
    std::string displayName;
    std::string path;
    bool isDefault = false;
  };

  ProfileRegistry();
  ~ProfileRegistry();
  ProfileRegistry(const ProfileRegistry&) = delete;
  ProfileRegistry& operator=(const ProfileRegistry&) = delete;

  std::vector<Profile> Profiles();
  bool Exists(const std::string& profile);
  // MapiError E_ACCESSDENIED when it exists.
  void CreateProfile(const std::string& profile);
  void DeleteProfile(const std::string& profile);
  void SetDefaultProfile(const std::string& profile);

  std::vector<Service> Services(const std::string& profile);
  Binary AddService(const std::string& profile, const std::string& service);
  void ConfigureService(const std::string& profile, const Binary& uid, const std::string& path,
                        const std::string& displayName);
  void DeleteService(const std::string& profile, const Binary& uid);
  void SetDefaultStore(const std::string& profile, const std::string& path);

 private:
  std::string path_;
  std::pair<dev_t, ino_t> file_{};  // which file the connection has open
  std::unique_ptr<SqliteDb> db_;
};

}  // namespace qb::mapi
