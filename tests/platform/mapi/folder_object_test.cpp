#include "platform/mapi/folder_object.h"

#include <gtest/gtest.h>

#include "platform/mapi/mapi_entry.h"
#include "platform/mapi/mapi_tags.h"
#include "tests/platform/mapi/store_test_util.h"
#include "tests/platform/mapi/temp_home.h"

namespace qb::mapi {
namespace {

using testing::EntryIdOf;
using testing::Open;
using testing::Prop;
using testing::SaveMessage;
using testing::StandardFolder;
using testing::Subjects;

class FolderObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateStoreFile(home_.File("Mail.pst"), "Mail"), S_OK);
    store_ = testing::OpenStore(home_.File("Mail.pst"));
    calendar_ = StandardFolder(store_, "Calendar");
    deleted_ = StandardFolder(store_, "Deleted Items");
  }
  std::shared_ptr<IMAPIFolder> Create(const std::shared_ptr<IMAPIFolder>& parent, const std::string& name) {
    std::shared_ptr<IMAPIFolder> folder;
    EXPECT_EQ(parent->CreateFolder(FOLDER_GENERIC, name, "", nullptr, 0, folder), S_OK);
    return folder;
  }

  testing::TempHome home_;
  std::shared_ptr<IMsgStore> store_;
  std::shared_ptr<IMAPIFolder> calendar_;
  std::shared_ptr<IMAPIFolder> deleted_;
};

TEST_F(FolderObjectTest, NamesCollideIgnoringCaseForCreationMovesAndRenames) {
  auto work = Create(calendar_, "Work");
  std::shared_ptr<IMAPIFolder> again;
  EXPECT_EQ(calendar_->CreateFolder(FOLDER_GENERIC, "WORK", "", nullptr, 0, again), MAPI_E_COLLISION);
  ASSERT_EQ(calendar_->CreateFolder(FOLDER_GENERIC, "work", "", nullptr, OPEN_IF_EXISTS, again), S_OK);
  EXPECT_EQ(EntryIdOf(again), EntryIdOf(work));

  Create(deleted_, "Work");
  Binary workId = EntryIdOf(work);
  EXPECT_EQ(calendar_->CopyFolder(workId, nullptr, deleted_, nullptr, 0, nullptr, FOLDER_MOVE), MAPI_E_COLLISION);
  std::string renamed = "Work (2)";
  EXPECT_EQ(calendar_->CopyFolder(workId, nullptr, deleted_, &renamed, 0, nullptr, FOLDER_MOVE), S_OK);
  EXPECT_EQ(std::get<std::string>(Prop(Open(store_, workId), PR_DISPLAY_NAME_W).Value), "Work (2)");

  auto home = Create(calendar_, "Home");
  EXPECT_EQ(home->SetProps({{PR_DISPLAY_NAME_W, std::string("Private")}}, nullptr), S_OK);
  Create(calendar_, "Other");
  EXPECT_EQ(home->SetProps({{PR_DISPLAY_NAME_W, std::string("other")}}, nullptr), MAPI_E_COLLISION);
  EXPECT_EQ(std::get<std::string>(Prop(home, PR_DISPLAY_NAME_W).Value), "Private");
}

TEST_F(FolderObjectTest, AFolderCannotMoveIntoItsOwnSubtreeAndTheTopFoldersStay) {
  auto outer = Create(calendar_, "Outer");
  auto inner = Create(outer, "Inner");
  EXPECT_EQ(calendar_->CopyFolder(EntryIdOf(outer), nullptr, inner, nullptr, 0, nullptr, FOLDER_MOVE),
            MAPI_E_FOLDER_CYCLE);
  ULONG type = 0;
  std::shared_ptr<IUnknown> root;
  ASSERT_EQ(store_->OpenEntry({}, nullptr, 0, type, root), S_OK);
  auto rootFolder = std::dynamic_pointer_cast<IMAPIFolder>(root);
  Binary subtree = std::get<Binary>(Prop(store_, PR_IPM_SUBTREE_ENTRYID).Value);
  EXPECT_EQ(rootFolder->DeleteFolder(subtree, 0, nullptr, DEL_FOLDERS | DEL_MESSAGES), MAPI_E_NO_ACCESS);

  // Deleted Items, which the tree finds by its place, stays where it is with what it holds.
  SaveMessage(deleted_, "kept");
  auto top = Open(store_, subtree);
  Binary deletedId = EntryIdOf(deleted_);
  EXPECT_EQ(top->DeleteFolder(deletedId, 0, nullptr, DEL_FOLDERS | DEL_MESSAGES), MAPI_E_NO_ACCESS);
  EXPECT_EQ(top->CopyFolder(deletedId, nullptr, calendar_, nullptr, 0, nullptr, FOLDER_MOVE), MAPI_E_NO_ACCESS);
  std::shared_ptr<IMAPITable> children;
  top->GetHierarchyTable(0, children);
  EXPECT_EQ(std::get<Binary>(testing::AllRows(children, {PR_ENTRYID}).at(0)[0].Value), deletedId);
  EXPECT_EQ(Subjects(deleted_), std::vector<std::string>{"kept"});
}

TEST_F(FolderObjectTest, DeletionNeedsItsFlagsOrAnEmptiedFolder) {
  auto work = Create(calendar_, "Work");
  Create(work, "Sub");
  SaveMessage(work, "item");
  Binary id = EntryIdOf(work);
  EXPECT_EQ(calendar_->DeleteFolder(id, 0, nullptr, 0), MAPI_E_HAS_FOLDERS);
  EXPECT_EQ(calendar_->DeleteFolder(id, 0, nullptr, DEL_FOLDERS), MAPI_E_HAS_MESSAGES);
  ASSERT_EQ(work->EmptyFolder(0, nullptr, DEL_ASSOCIATED), S_OK);
  EXPECT_EQ(Prop(work, PR_CONTENT_COUNT).Value, PropValue(int32_t{0}));
  EXPECT_FALSE(std::get<bool>(Prop(work, PR_SUBFOLDERS).Value));
  EXPECT_EQ(calendar_->DeleteFolder(id, 0, nullptr, 0), S_OK);
  ULONG type = 0;
  std::shared_ptr<IUnknown> gone;
  EXPECT_EQ(store_->OpenEntry(id, nullptr, 0, type, gone), MAPI_E_NOT_FOUND);
}

TEST_F(FolderObjectTest, MessagesMoveOnlyFromTheirOwnFolderAndNotBetweenStores) {
  Binary here = SaveMessage(calendar_, "here");
  auto tasks = StandardFolder(store_, "Tasks");
  Binary there = SaveMessage(tasks, "there");
  EXPECT_EQ(calendar_->CopyMessages({here, there}, nullptr, deleted_, 0, nullptr, MESSAGE_MOVE),
            MAPI_W_PARTIAL_COMPLETION);
  EXPECT_EQ(Subjects(deleted_), std::vector<std::string>{"here"});
  EXPECT_EQ(Subjects(tasks), std::vector<std::string>{"there"});
  EXPECT_EQ(calendar_->CopyMessages({here}, nullptr, deleted_, 0, nullptr, 0), MAPI_E_NO_SUPPORT);

  ASSERT_EQ(CreateStoreFile(home_.File("Other.pst"), "Other"), S_OK);
  auto other = StandardFolder(testing::OpenStore(home_.File("Other.pst")), "Calendar");
  EXPECT_EQ(tasks->CopyMessages({there}, nullptr, other, 0, nullptr, MESSAGE_MOVE), MAPI_E_NO_SUPPORT);
  ULONG type = 0;
  std::shared_ptr<IUnknown> foreign;
  EXPECT_EQ(store_->OpenEntry(EntryIdOf(other), nullptr, 0, type, foreign), MAPI_E_INVALID_ENTRYID);
}

}  // namespace
}  // namespace qb::mapi
