#include "outlook_store/store_write_group.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
  const std::string told = RunAndKill([](TMsgStore& Store, const std::shared_ptr<IMAPIFolder>& Calendar, int Pipe) {
    TStoreWriteGroup group(Store, [Pipe] {
      if (::write(Pipe, "c", 1) != 1) ::_exit(4);
    });
    ::qb::testing::SaveMessage(Calendar, "committed");
    group.CommitDue();  // not due yet
    std::this_thread::sleep_for(TStoreWriteGroup::kCommitInterval + std::chrono::milliseconds(100));
    group.CommitDue();
    std::this_thread::sleep_for(TStoreWriteGroup::kCommitInterval + std::chrono::milliseconds(100));
    ::qb::testing::SaveMessage(Calendar, "pending");
    AwaitKill(Pipe);  // inside the group
  });
  EXPECT_EQ(told, "c") << "one commit, told once";

  auto store = ::qb::testing::OpenStore(path_);
  TSBinary entryId;
  TMsgStore(store).GetDefaultFolder(olFolderCalendar, entryId);
  EXPECT_EQ(::qb::testing::Subjects(::qb::testing::Open(store, entryId)), std::vector<std::string>{"committed"});
}

}  // namespace
}  // namespace qb
