#include "outlook_store/store_write_group.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "outlook_store/folders.h"
#include "tests/outlook_store/store_fixture.h"
#include "tests/platform/mapi/store_test_util.h"

namespace qb {
namespace {

using namespace mapi;

class StoreWriteGroupTest : public testing::StoreFixture {};

// Whoever records a group's saves elsewhere is told of each commit, and no save is committed
// without it: a process killed in the middle of a group keeps exactly the saves it was told
// of, however long the group stayed open after them.
TEST_F(StoreWriteGroupTest, APassKilledInsideAGroupKeepsTheSavesOfTheCommitsItWasToldOfAndNoOthers) {
  store_.reset();  // a connection must not be carried into the child
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      std::shared_ptr<IMsgStore> opened;
      if (OpenStoreFile(path_, opened) != S_OK) ::_exit(2);
      TMsgStore store(opened);
      TFolderList folders;
      folders.Load(&store, false);
      auto calendar = folders.FindDefaultFolder(olFolderCalendar)->Folder();
      TStoreWriteGroup group(store, [&] {
        if (::write(fds[1], "c", 1) != 1) ::_exit(4);
      });
      ::qb::testing::SaveMessage(calendar, "committed");
      group.CommitDue();  // not due yet
      std::this_thread::sleep_for(TStoreWriteGroup::kCommitInterval + std::chrono::milliseconds(100));
      group.CommitDue();
      std::this_thread::sleep_for(TStoreWriteGroup::kCommitInterval + std::chrono::milliseconds(100));
      ::qb::testing::SaveMessage(calendar, "pending");
      if (::write(fds[1], "x", 1) != 1) ::_exit(4);
      ::pause();
    } catch (...) {
      ::_exit(3);
    }
  }
  ::close(fds[1]);
  std::string told;
  for (char c = 0; told.find('x') == std::string::npos && ::read(fds[0], &c, 1) == 1;) told += c;
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << told;
  EXPECT_EQ(told, "cx") << "one commit, told once";

  auto store = ::qb::testing::OpenStore(path_);
  TSBinary entryId;
  TMsgStore(store).GetDefaultFolder(olFolderCalendar, entryId);
  EXPECT_EQ(::qb::testing::Subjects(::qb::testing::Open(store, entryId)), std::vector<std::string>{"committed"});
}

}  // namespace
}  // namespace qb
