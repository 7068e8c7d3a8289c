#include "foundation/profile_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/foundation/file_fixture.h"

namespace qb {
namespace {

class ProfileLock : public TempHome {};

// Two runs of one profile exclude each other, also within one process; a window's edit of the
// file does not wait for a run; another profile is not concerned.
TEST_F(ProfileLock, OneRunOfAProfileAtATimeWhileEditsGoOn) {
  const std::string work = Home + "Work.ini";
  std::optional<TProfileLock> run = TProfileLock::TryRun(work);
  ASSERT_TRUE(run.has_value());
  EXPECT_FALSE(TProfileLock::TryRun(work).has_value());
  EXPECT_TRUE(TProfileLock::TryRun(Home + "Home.ini").has_value());
  { const TProfileLock edit = TProfileLock::Edit(work); }
  run.reset();
  EXPECT_TRUE(TProfileLock::TryRun(work).has_value()) << "released with its holder";
  EXPECT_EQ(Mode(Home + ".Work.ini.lock"), 0600u);
}

// The lock of a process that was killed goes with it.
TEST_F(ProfileLock, AKilledHolderLeavesNoLockBehind) {
  const std::string work = Home + "Work.ini";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::optional<TProfileLock> held = TProfileLock::TryRun(work);
    const char done = held ? '1' : '0';
    (void)!::write(ready[1], &done, 1);
    for (;;) ::pause();
  }
  char done = 0;
  ASSERT_EQ(::read(ready[0], &done, 1), 1);
  ASSERT_EQ(done, '1');
  EXPECT_FALSE(TProfileLock::TryRun(work).has_value()) << "held by the other process";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(TProfileLock::TryRun(work).has_value());
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace qb
