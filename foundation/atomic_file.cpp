#include "foundation/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"

namespace qb {
namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void Fail(const char* action, const std::string& path, int error) {
  throw Exception(Format("Cannot %s file \"%s\": %s", {action, path, std::generic_category().message(error)}));
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary file is named ".<name>.XXXXXX" beside its file, which no "*.ini" or "*.log" listing
// picks up; mkostemp fills the six characters with letters and digits.
constexpr size_t kTemporarySuffix = 6;

std::string TemporaryPrefix(const std::string& path) { return "." + BaseName(path) + "."; }

bool IsTemporaryOf(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + kTemporarySuffix || name.compare(0, prefix.size(), prefix) != 0) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The new bytes of a file in a hidden file beside it, flushed to disk. Its writer holds a lock on
// it from before the first byte until the file is renamed or removed, so a non-empty temporary
// file that nobody holds was left by a writer that died.
class Temporary {
 public:
  Temporary(const std::string& path, std::string_view bytes, mode_t mode)
      : name_(FolderOf(path) + "/" + TemporaryPrefix(path) + std::string(kTemporarySuffix, 'X')) {
    fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
    if (fd_ < 0) Fail("write", path, errno);
    int error = ::flock(fd_, LOCK_EX) == 0 && ::fchmod(fd_, mode) == 0 ? 0 : errno;
    for (size_t done = 0; error == 0 && done < bytes.size();) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n >= 0)
        done += static_cast<size_t>(n);
      else if (errno != EINTR)
        error = errno;
    }
    if (error == 0 && ::fsync(fd_) != 0) error = errno;
    if (error != 0) {
      Remove();
      ::close(fd_);
      Fail("write", path, error);
    }
  }
  ~Temporary() { ::close(fd_); }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  const std::string& name() const { return name_; }
  void Remove() const { ::unlink(name_.c_str()); }

 private:
  std::string name_;
  int fd_ = -1;
};

// Makes the new directory entry itself durable. The file is complete by now, so a folder that
// cannot be flushed is no reason to report failure.
void SyncFolder(const std::string& path) {
  int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::optional<std::string> ReadFileBytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    Fail("read", path, errno);
  }
  std::string bytes;
  // Room for the whole file at once: a profile holds hundreds of kilobytes of item states.
  struct stat status {};
  if (::fstat(fd, &status) == 0 && status.st_size > 0) bytes.reserve(static_cast<size_t>(status.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (errno != EINTR) {
      int error = errno;
      ::close(fd);
      Fail("read", path, error);
    }
  }
  ::close(fd);
  return bytes;
}

void RemoveStaleTemporaries(const std::string& path) {
  std::string folder = FolderOf(path);
  std::string prefix = TemporaryPrefix(path);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (!IsTemporaryOf(name, prefix)) continue;
    std::string temporary = folder + "/" + name;
    int fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {}, named {};
    // An empty file may be a writer's that has not taken its lock yet; it holds nothing either.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_size > 0 &&
        ::lstat(temporary.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlink(temporary.c_str());
    }
    ::close(fd);
  }
  ::closedir(dir);
}

void WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode) {
  RemoveStaleTemporaries(path);
  Temporary temporary(path, bytes, mode);
  if (::rename(temporary.name().c_str(), path.c_str()) != 0) {
    int error = errno;
    temporary.Remove();
    Fail("write", path, error);
  }
  SyncFolder(path);
}

bool CreateFileAtomic(const std::string& path, std::string_view bytes, mode_t mode) {
  RemoveStaleTemporaries(path);
  Temporary temporary(path, bytes, mode);
  // link() gives the complete file its name only when the name is free.
  int error = ::link(temporary.name().c_str(), path.c_str()) == 0 ? 0 : errno;
  temporary.Remove();
  if (error == EEXIST) return false;
  if (error != 0) Fail("write", path, error);
  SyncFolder(path);
  return true;
}

}  // namespace qb
