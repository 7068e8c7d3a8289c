#include "platform/win/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/win/folders.h"
#include "platform/win/ini_file.h"

namespace qb::win {
namespace {

// Readers and writers in this process take turns, so a read-modify-write loses nothing.
std::mutex& FileMutex() {
  static std::mutex mutex;
  return mutex;
}

const char* RootName(TRootKey root) {
  return root == TRootKey::HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// "a\\b\\" -> "a\b": no separators at either end, none doubled.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithName(const std::string& name, const std::string& prefix) {
  if (name.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(name[i]) != Lower(prefix[i])) return false;
  return true;
}

std::string NormalizeKey(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

const char kHex[] = "0123456789ABCDEF";

void AppendHex(std::string& out, unsigned char c) {
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

std::string Escape(const std::string& text, bool isName) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    bool edgeBlank = c == ' ' && (i == 0 || i + 1 == text.size());
    if (c == '\\') out += "\\\\";
    else if (c < 0x20 || c == 0x7F || edgeBlank || (isName && (c == '=' || c == '[' || c == ';'))) AppendHex(out, c);
    else out += static_cast<char>(c);
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexValue(text[i + 2]) >= 0 &&
               HexValue(text[i + 3]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The file's contents; nothing when it exists but cannot be read. A missing file is empty.
std::optional<TMemIniFile> Read() {
  std::error_code ec;
  if (!std::filesystem::exists(RegistryFileName(), ec) && !ec) return TMemIniFile();
  std::ifstream in(RegistryFileName(), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return TMemIniFile(text.str());
}

// Which file a path names, and its state: a save puts a new file in place of the old one, an edit
// in place changes the size or the times.
struct TFileState {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};

  bool operator==(const TFileState& other) const {
    const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return path == other.path && device == other.device && inode == other.inode && size == other.size &&
           same(modified, other.modified) && same(changed, other.changed);
  }
};

std::optional<TFileState> StateOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return TFileState{path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// Reading a value reads the file only when it changed since it was last read: a run reads values
// by the dozen. Changes read the file afresh.
std::shared_ptr<const TMemIniFile> Load() {
  struct TCache {
    TFileState state;
    std::shared_ptr<const TMemIniFile> ini;
  };
  static TCache cache;
  const std::optional<TFileState> before = StateOf(RegistryFileName());
  if (before && cache.ini && cache.state == *before) return cache.ini;
  std::optional<TMemIniFile> ini = Read();
  if (!ini) return nullptr;
  auto read = std::make_shared<const TMemIniFile>(std::move(*ini));
  // Kept only when the file is still the one whose state was taken before it was read.
  if (before && StateOf(RegistryFileName()) == before) cache = {*before, read};
  return read;
}

// Temporary file, fsync, rename: a reader sees the old file or the new one, never half of one.
bool Save(const TMemIniFile& ini) {
  std::string dir = UserConfigDir();
  if (!ForceDirectories(dir)) return false;
  std::string target = RegistryFileName();
  std::string temp = target + ".tmp" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string text = "; Settings of Quillbridge, kept in the manner of registry keys.\n" + ini.Text();
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

// A key exists also when only keys below it were written, as its parents do on Windows.
bool HasKey(const TMemIniFile& ini, const std::string& section) {
  for (const std::string& name : ini.Sections())
    if (StartsWithName(name, section) && (name.size() == section.size() || name[section.size()] == '\\')) return true;
  return false;
}

}  // namespace

std::string RegistryFileName() { return UserConfigDir() + "registry.ini"; }

void TRegistry::SetRootKey(TRootKey root) {
  CloseKey();
  root_ = root;
}

std::string TRegistry::Section(const std::string& path) const {
  return path.empty() ? RootName(root_) : std::string(RootName(root_)) + "\\" + path;
}

std::string TRegistry::Resolve(const std::string& key) const {
  if (!key.empty() && key[0] == '\\') return NormalizeKey(key);
  return NormalizeKey(open_ && !path_.empty() ? path_ + "\\" + key : key);
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  std::string path = Resolve(key);
  std::lock_guard lock(FileMutex());
  const auto ini = Load();
  if (!ini) return false;
  if (!HasKey(*ini, Section(path))) {
    if (!canCreate) return false;
    auto changed = Read();
    if (!changed) return false;
    changed->AddSection(Section(path));
    if (!Save(*changed)) return false;
  }
  path_ = path;
  open_ = true;
  readOnly_ = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  if (!OpenKey(key, false)) return false;
  readOnly_ = true;
  return true;
}

void TRegistry::CloseKey() {
  path_.clear();
  open_ = false;
  readOnly_ = false;
}

bool TRegistry::KeyExists(const std::string& key) const {
  std::string section = Section(Resolve(key));
  std::lock_guard lock(FileMutex());
  auto ini = Load();
  return ini && HasKey(*ini, section);
}

std::vector<std::string> TRegistry::GetKeyNames() const {
  std::vector<std::string> names;
  if (!open_) return names;
  const std::string prefix = Section(path_) + "\\";
  std::lock_guard lock(FileMutex());
  auto ini = Load();
  if (!ini) return names;
  for (const std::string& section : ini->Sections()) {
    if (section.size() <= prefix.size() || !StartsWithName(section, prefix)) continue;
    std::string name = section.substr(prefix.size(), section.find('\\', prefix.size()) - prefix.size());
    bool known = false;
    for (const std::string& n : names) known = known || (n.size() == name.size() && StartsWithName(n, name));
    if (!known) names.push_back(name);
  }
  return names;
}

bool TRegistry::ValueExists(const std::string& name) const {
  if (!open_) return false;
  std::lock_guard lock(FileMutex());
  auto ini = Load();
  return ini && ini->ValueExists(Section(path_), Escape(name, true));
}

std::string TRegistry::ReadString(const std::string& name) const {
  if (!open_) return {};
  std::lock_guard lock(FileMutex());
  auto ini = Load();
  return ini ? Unescape(ini->ReadString(Section(path_), Escape(name, true), "")) : std::string();
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  if (!open_ || readOnly_) throw ERegistryException("Failed to set data for '" + name + "'");
  std::lock_guard lock(FileMutex());
  auto ini = Read();
  if (!ini) throw ERegistryException("Failed to set data for '" + name + "'");
  const std::string section = Section(path_), key = Escape(name, true), stored = Escape(value, false);
  // The value the file holds already is not written again.
  if (ini->ValueExists(section, key) && ini->ReadString(section, key, "") == stored) return;
  ini->WriteString(section, key, stored);
  if (!Save(*ini)) throw ERegistryException("Failed to set data for '" + name + "'");
}

bool TRegistry::DeleteValue(const std::string& name) {
  if (!open_ || readOnly_) return false;
  std::lock_guard lock(FileMutex());
  auto ini = Read();
  if (!ini || !ini->DeleteKey(Section(path_), Escape(name, true))) return false;
  return Save(*ini);
}

}  // namespace qb::win
