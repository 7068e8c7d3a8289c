#include "platform/win/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qb::win {
namespace {

std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string XdgDir(const char* variable, const char* fallback) {
  std::string base = Env(variable);
  if (base.empty() || base[0] != '/') base = Env("HOME") + fallback;
  return WithSlash(base) + "Quillbridge/";
}

}  // namespace

std::string UserDataDir() {
  std::string home = Env("QUILLBRIDGE_HOME");
  return home.empty() ? XdgDir("XDG_DATA_HOME", "/.local/share") : WithSlash(home);
}

std::string UserConfigDir() {
  std::string home = Env("QUILLBRIDGE_HOME");
  return home.empty() ? XdgDir("XDG_CONFIG_HOME", "/.config") : WithSlash(home) + "config/";
}

bool ForceDirectories(const std::string& dir) {
  std::error_code ec;
  if (dir.empty() || std::filesystem::is_directory(dir, ec)) return !dir.empty();
  std::filesystem::path path = std::filesystem::path(dir).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();  // "a/b/" names "a/b"
  // Every folder made here is the user's own, the parents made on the way included.
  if (path.has_parent_path() && path.parent_path() != path) ForceDirectories(path.parent_path().string());
  ::mkdir(path.c_str(), 0700);
  return std::filesystem::is_directory(path, ec);
}

bool IsWritableDir(const std::string& dir) {
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

}  // namespace qb::win
