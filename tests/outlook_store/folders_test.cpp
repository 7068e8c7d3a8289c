#include "outlook_store/folders.h"

#include <gtest/gtest.h>

#include "platform/mapi/mapi_entry.h"
#include "tests/outlook_store/store_fixture.h"
#include "tests/platform/mapi/store_test_util.h"

namespace qb {
namespace {

using namespace mapi;

class FoldersTest : public testing::StoreFixture {
 protected:
  std::vector<std::string> Paths(const TFolderList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i)->Path());
    return out;
  }
  void TearDown() override {
    SetQueryRowsLimitForTesting(0);
    testing::StoreFixture::TearDown();
  }
  TFolderList folders_;
};

TEST_F(FoldersTest, LoadListsTheTreeDepthFirstWithOrWithoutDeletedItems) {
  folders_.Load(store_.get(), true);
  folders_.FindDefaultFolder(olFolderDeletedItems)->CreateFolder("Old", itAppointment);
  folders_.FindDefaultFolder(olFolderCalendar)->CreateFolder("Work", itAppointment);
  SetQueryRowsLimitForTesting(7);  // the root has 11 folders: read in two calls at least

  folders_.Load(store_.get(), true);
  EXPECT_EQ(Paths(folders_),
            (std::vector<std::string>{"\\", "\\Deleted Items\\", "\\Deleted Items\\Old\\", "\\Inbox\\", "\\Outbox\\",
                                      "\\Sent Items\\", "\\Calendar\\", "\\Calendar\\Work\\", "\\Contacts\\",
                                      "\\Journal\\", "\\Notes\\", "\\Tasks\\", "\\Drafts\\", "\\Junk E-mail\\"}));
  EXPECT_EQ(folders_.Get(0)->Name(), "Personal folders");
  EXPECT_EQ(folders_.Get(0)->DefaultItemType(), itMail);
  EXPECT_EQ(folders_.Get(7)->Parent(), folders_.Get(6));
  EXPECT_EQ(folders_.Get(7)->DefaultItemType(), itAppointment);
  EXPECT_EQ(folders_.Get(7)->FullName(), "\\\"Personal folders\"\\\"Calendar\"\\\"Work\"");

  folders_.Load(store_.get(), false);
  EXPECT_EQ(folders_.Get(1)->Path(), "\\Inbox\\");
  EXPECT_EQ(folders_.IndexOfDefaultFolder(olFolderDeletedItems), -1);
  EXPECT_THROW(folders_.Get(folders_.Count()), EListError);
}

TEST_F(FoldersTest, HiddenFoldersAndTheirSubFoldersAreNotListed) {
  folders_.Load(store_.get(), true);
  TFolder* inbox = folders_.FindDefaultFolder(olFolderInbox);
  TFolder* hidden = inbox->CreateFolder("Hidden", itMail);
  hidden->CreateFolder("Below", itMail);
  TMAPIProps props(hidden->Folder());
  props.SetProp(PR_ATTR_HIDDEN, true);
  props.Save();
  folders_.Load(store_.get(), true);
  for (const auto& path : Paths(folders_)) EXPECT_EQ(path.find("Hidden"), std::string::npos) << path;
}

TEST_F(FoldersTest, FoldersAreFoundByEitherEntryIdTextButNotByAnEmptyOne) {
  folders_.Load(store_.get(), true);
  TFolder* calendar = folders_.FindDefaultFolder(olFolderCalendar);
  TSBinary shortTerm = calendar->FolderID();
  shortTerm[0] = 0x80;  // the listed ID may differ from the one the opened folder reports
  auto* listed = new TFolder(&folders_, shortTerm, "Calendar", itAppointment, 0, folders_.Get(0));
  EXPECT_EQ(listed->FolderIDStr2(), calendar->FolderIDStr());
  EXPECT_EQ(calendar->FolderIDStr2(), "");
  delete listed;

  EXPECT_EQ(folders_.IndexOfFolder(""), -1);
  EXPECT_EQ(folders_.FindFolder(""), nullptr);
  EXPECT_EQ(folders_.FindFolder(calendar->FolderIDStr()), calendar);
  EXPECT_EQ(folders_.FindSubFolder(folders_.Get(0), "CALENDAR"), calendar);
}

TEST_F(FoldersTest, DeletionMovesIntoDeletedItemsRenamingOnACollision) {
  folders_.Load(store_.get(), true);
  folders_.SetDeletedItems(folders_.FindDefaultFolder(olFolderDeletedItems)->Folder());
  TFolder* calendar = folders_.FindDefaultFolder(olFolderCalendar);
  for (int round = 0; round < 3; ++round) {
    TFolder* work = calendar->CreateFolder("Work", itAppointment);
    work->CreateFolder("Sub", itAppointment);
    testing::SaveMessage(work->Folder(), "meeting");
    folders_.Delete(folders_.IndexOfFolder(work->FolderIDStr()));
  }
  folders_.Load(store_.get(), true);
  std::vector<std::string> deleted;
  for (const auto& p : Paths(folders_)) {
    if (p.rfind("\\Deleted Items\\", 0) == 0) deleted.push_back(p);
  }
  EXPECT_EQ(deleted, (std::vector<std::string>{"\\Deleted Items\\", "\\Deleted Items\\Work\\",
                                               "\\Deleted Items\\Work\\Sub\\", "\\Deleted Items\\Work (2)\\",
                                               "\\Deleted Items\\Work (2)\\Sub\\", "\\Deleted Items\\Work (3)\\",
                                               "\\Deleted Items\\Work (3)\\Sub\\"}));
  EXPECT_EQ(folders_.FindSubFolder(folders_.FindDefaultFolder(olFolderDeletedItems), "Work (3)")->ItemCount(), 1);
}

TEST_F(FoldersTest, WithoutDeletedItemsAFolderIsEmptiedAndDeletedForGood) {
  folders_.Load(store_.get(), true);
  TFolder* work = folders_.FindDefaultFolder(olFolderCalendar)->CreateFolder("Work", itAppointment);
  TFolder* sub = work->CreateFolder("Sub", itAppointment);
  testing::SaveMessage(work->Folder(), "meeting");
  std::string subKey = sub->FolderIDStr();
  int count = folders_.Count();
  folders_.Delete(folders_.IndexOfFolder(work->FolderIDStr()));
  EXPECT_EQ(folders_.Count(), count - 1);
  EXPECT_EQ(folders_.FindFolder(subKey)->Parent(), nullptr);  // its parent left the list
  folders_.Load(store_.get(), true);
  EXPECT_EQ(folders_.FindFolder(subKey), nullptr);
  EXPECT_EQ(folders_.FindSubFolder(folders_.FindDefaultFolder(olFolderCalendar), "Work"), nullptr);
}

TEST_F(FoldersTest, DeletedItemsIsNeitherMovedNorEmptiedNorDeleted) {
  for (bool intoDeletedItems : {true, false}) {
    SCOPED_TRACE(intoDeletedItems ? "into Deleted Items" : "for good");
    folders_.Load(store_.get(), true);
    TFolder* deleted = folders_.FindDefaultFolder(olFolderDeletedItems);
    testing::SaveMessage(deleted->Folder(), "kept");
    if (intoDeletedItems) folders_.SetDeletedItems(deleted->Folder());
    EXPECT_THROW(folders_.Delete(folders_.IndexOfFolder(deleted->FolderIDStr())), Exception);
    EXPECT_EQ(folders_.Get(1), deleted);
  }
  folders_.Load(store_.get(), true);
  EXPECT_EQ(folders_.Get(1)->Path(), "\\Deleted Items\\");
  EXPECT_EQ(testing::Subjects(folders_.Get(1)->Folder()), (std::vector<std::string>{"kept", "kept"}));
  folders_.Load(store_.get(), false);
  EXPECT_EQ(folders_.Get(1)->Path(), "\\Inbox\\");
}

TEST_F(FoldersTest, CreatedFoldersGoToTheEndAndFindItemMirrorsATree) {
  folders_.Load(store_.get(), true);
  TFolder* created = folders_.FindDefaultFolder(olFolderCalendar)->CreateFolder("Family", itAppointment);
  EXPECT_EQ(folders_.Get(folders_.Count() - 1), created);
  EXPECT_THROW(folders_.FindDefaultFolder(olFolderCalendar)->CreateFolder("family", itTask), EMAPIError);
  created->CreateFolder("Kids", itTask);

  TMsgStore other(MAPISession, home_.File("Other.pst"), true, "", false);
  TFolderList mirror;
  mirror.Load(&other, true);
  int kids = folders_.Count() - 1;
  EXPECT_EQ(folders_.FindItem(kids, &mirror, false), nullptr);
  TFolder* made = folders_.FindItem(kids, &mirror, true);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->Path(), "\\Calendar\\Family\\Kids\\");
  EXPECT_EQ(made->DefaultItemType(), itTask);
  std::string madeKey = made->FolderIDStr();
  mirror.Load(&other, true);
  EXPECT_EQ(folders_.FindItem(kids, &mirror, false)->FolderIDStr(), madeKey);
}

TEST_F(FoldersTest, TheLastEntryIdIsTheNewestItemEvenWithCappedQueries) {
  folders_.Load(store_.get(), true);
  TFolder* calendar = folders_.FindDefaultFolder(olFolderCalendar);
  EXPECT_EQ(calendar->GetLastIDStr(), "");
  mapi::Binary last;
  for (int i = 0; i < 10; ++i) last = testing::SaveMessage(calendar->Folder(), "item");
  SetQueryRowsLimitForTesting(7);
  EXPECT_EQ(calendar->GetLastIDStr(), SBinaryToHex(last));
}

}  // namespace
}  // namespace qb
