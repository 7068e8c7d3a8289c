#include "foundation/profile_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"

namespace qb {
namespace {

// The byte of the lock file that each lock holds.
constexpr off_t kRunByte = 0;
constexpr off_t kEditByte = 1;

std::string LockFileOf(const std::string& ProfileFile) {
  const size_t slash = ProfileFile.rfind('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  return ProfileFile.substr(0, name) + "." + ProfileFile.substr(name) + ".lock";
}

[[noreturn]] void Fail(const std::string& ProfileFile, int Error) {
  throw Exception(Format("Cannot lock the profile file \"%s\": %s", {ProfileFile, std::generic_category().message(Error)}));
}

int OpenLockFile(const std::string& ProfileFile) {
  const std::string path = LockFileOf(ProfileFile);
  int fd;
  do fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) Fail(ProfileFile, errno);
  return fd;
}

// An open-file-description lock of one byte: per open file, not per process, and gone with
// the file's last descriptor.
bool LockByte(int Fd, off_t Byte, bool Wait) {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = Byte;
  range.l_len = 1;
  int result;
  do result = ::fcntl(Fd, Wait ? F_OFD_SETLKW : F_OFD_SETLK, &range);
  while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

std::optional<TProfileLock> TProfileLock::TryRun(const std::string& ProfileFile) {
  const int fd = OpenLockFile(ProfileFile);
  if (LockByte(fd, kRunByte, false)) return TProfileLock(fd);
  const int error = errno;
  ::close(fd);
  if (error == EAGAIN || error == EACCES) return std::nullopt;
  Fail(ProfileFile, error);
}

TProfileLock TProfileLock::Edit(const std::string& ProfileFile) {
  const int fd = OpenLockFile(ProfileFile);
  if (LockByte(fd, kEditByte, true)) return TProfileLock(fd);
  const int error = errno;
  ::close(fd);
  Fail(ProfileFile, error);
}

TProfileLock::~TProfileLock() {
  if (FFd >= 0) ::close(FFd);
}

TProfileLock::TProfileLock(TProfileLock&& Other) noexcept : FFd(Other.FFd) { Other.FFd = -1; }

}  // namespace qb
