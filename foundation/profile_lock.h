#pragma once
// TProfileLock: the locks of one profile file, shared by every process of the user, held on a
// hidden file beside it (".<name>.ini.lock", mode 0600) and released by the system when their
// holder closes them or dies, so that a killed process never leaves one behind:
//   - the run lock, held for the whole run of the profile: one run of a profile at a time on
//     the machine; a second one is not waited for but refused;
//   - the edit lock, held while a writer reads the file, puts its own lines onto it and
//     replaces it (foundation/sync_params.h): short, so it is waited for.
// The two are separate byte ranges of the lock file, so that a window saves a profile while it
// runs. Locks of one open file description: two threads of one process exclude each other too.

#include <optional>
#include <string>

namespace qb {

class TProfileLock {
 public:
  // The run lock of the profile file at ProfileFile; nothing when another run holds it.
  // Raises qb::Exception when the lock file can't be made.
  static std::optional<TProfileLock> TryRun(const std::string& ProfileFile);
  // The edit lock of the profile file at ProfileFile, waiting for the writer that holds it.
  static TProfileLock Edit(const std::string& ProfileFile);

  ~TProfileLock();
  TProfileLock(TProfileLock&& Other) noexcept;
  TProfileLock& operator=(TProfileLock&&) = delete;
  TProfileLock(const TProfileLock&) = delete;
  TProfileLock& operator=(const TProfileLock&) = delete;

 private:
  explicit TProfileLock(int Fd) : FFd(Fd) {}
  int FFd;
};

}  // namespace qb
