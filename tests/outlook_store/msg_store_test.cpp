#include "outlook_store/msg_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "outlook_store/folders.h"
#include "platform/mapi/mapi_entry.h"
#include "tests/outlook_store/store_fixture.h"
#include "tests/platform/mapi/store_test_util.h"

namespace qb {
namespace {

using namespace mapi;

class MsgStoreTest : public testing::StoreFixture {
 protected:
  int ServiceCount() {
    std::shared_ptr<IMAPITable> table;
    MAPISession->GetMsgStoresTable(0, table);
    return static_cast<int>(QueryAllRows(table, {PR_ENTRYID}).size());
  }
  // The file of each store row; '' for a service that has none.
  std::vector<std::string> StoreFiles() {
    std::shared_ptr<IMAPITable> table;
    MAPISession->GetMsgStoresTable(0, table);
    std::vector<std::string> files;
    for (const auto& row : QueryAllRows(table, {PR_ENTRYID}))
      files.push_back(StoreEntryIDToFileName(SBinaryToHex(std::get<Binary>(row[0].Value))));
    return files;
  }
};

TEST_F(MsgStoreTest, AMissingFileIsCreatedAndSaysSoWhileAnAttachedOneIsOpenedAgain) {
  EXPECT_TRUE(store_->FileCreated());
  EXPECT_TRUE(std::filesystem::exists(path_));
  EXPECT_EQ(std::get<std::string>(::qb::testing::Prop(store_->MsgStore(), PR_DISPLAY_NAME_W).Value),
            "Personal folders");
  TMsgStore again(MAPISession, path_, true, "", false);
  EXPECT_FALSE(again.FileCreated());
  EXPECT_EQ(ServiceCount(), 1);
  // The same file by another spelling of its path.
  TMsgStore dotted(MAPISession, home_.dir() + "/./Mail.pst", true, "", false);
  EXPECT_EQ(ServiceCount(), 1);
}

TEST_F(MsgStoreTest, AnExistingFileNotYetAttachedKeepsItsOwnDisplayName) {
  std::string other = home_.File("Archive.pst");
  ASSERT_EQ(CreateStoreFile(other, "Archive"), S_OK);
  TMsgStore archive(MAPISession, other, false, "", false);
  EXPECT_FALSE(archive.FileCreated());
  EXPECT_EQ(ServiceCount(), 2);
  TStringList names;
  int defaultIndex = 0;
  GetProfileStores("QuillbridgeProfile", names, defaultIndex);
  EXPECT_EQ(names.CommaText(), "\"Personal folders\",Archive");
}

// Each file has one service: a failed attachment leaves none behind (the next file attached would
// take it over, leaving an empty one), and a file whose attached file is gone is made again by its
// own service.
TEST_F(MsgStoreTest, EveryFileKeepsOneServiceAfterAFailedAttachmentOrALostFile) {
  std::ofstream(home_.File("text.pst")) << "not a store at all";
  EXPECT_THROW(TMsgStore(MAPISession, home_.File("text.pst"), true, "", false), Exception);
  EXPECT_EQ(StoreFiles(), std::vector<std::string>{path_});

  std::string archive = home_.File("Archive.pst");
  EXPECT_TRUE(TMsgStore(MAPISession, archive, true, "", false).FileCreated());
  std::filesystem::remove(archive);
  EXPECT_THROW(TMsgStore(MAPISession, archive, false, "", false), EFileNotFound);
  TMsgStore again(MAPISession, archive, true, "", false);
  EXPECT_TRUE(again.FileCreated());
  EXPECT_TRUE(std::filesystem::exists(archive));
  EXPECT_EQ(StoreFiles(), (std::vector<std::string>{path_, archive}));
}

// A path is Unicode text in the profile: one holding a byte that is no UTF-8 is refused before a
// file or a service is made, however often it is tried.
TEST_F(MsgStoreTest, APathThatIsNotUTF8IsRefusedWithoutLeavingAFileOrAService) {
  const std::string latin1 = home_.File("M\xFCller.pst");  // "Müller" in Latin-1
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      TMsgStore store(MAPISession, latin1, true, "", false);
      ADD_FAILURE() << "opened";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("not UTF-8"), std::string::npos) << e.Message();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(latin1));
  EXPECT_EQ(StoreFiles(), std::vector<std::string>{path_});
}

TEST_F(MsgStoreTest, BadPathsPasswordsMissingFilesAndAMissingSessionAreRefusedClearly) {
  struct Case {
    std::string path;
    std::string password;
    std::string message;
  } cases[] = {
      {"Mail.pst", "", "The store file must be given by an absolute path: Mail.pst"},
      {"C:\\Mail\\Calendar.pst", "", "The store file must be given by an absolute path: C:\\Mail\\Calendar.pst"},
      {"\\\\server\\share\\a.pst", "", "The store file must be given by an absolute path: \\\\server\\share\\a.pst"},
      {home_.File("b.pst"), "secret", "Passwords on personal-folders files are not supported"},
  };
  for (const auto& c : cases) {
    try {
      TMsgStore store(MAPISession, c.path, true, c.password, false);
      ADD_FAILURE() << c.path;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(home_.File("b.pst")));
  EXPECT_THROW(TMsgStore(MAPISession, home_.File("none.pst"), false, "", false), EFileNotFound);
  try {
    TMsgStore store(nullptr, path_, true, "", false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "The MAPI session is not started, so no message store can be opened");
  }
  EXPECT_TRUE(IsStoreFilePath("/home/a.pst"));
  EXPECT_TRUE(IsStoreFilePath("C:\\Mail\\a.pst"));
  EXPECT_FALSE(IsStoreFilePath("Mailbox"));
  EXPECT_FALSE(IsStoreFilePath("Work/Archive")) << "a store name may hold a slash";
}

TEST_F(MsgStoreTest, AStoreOfAProfileIsFoundByDisplayNameOrAsTheDefault) {
  std::shared_ptr<IMAPITable> table;
  MAPISession->GetMsgStoresTable(0, table);
  MAPISession->SetDefaultStore(0, std::get<Binary>(QueryAllRows(table, {PR_ENTRYID})[0][0].Value));
  TMsgStore byName(MAPISession, "Personal folders");
  TMsgStore byDefault(MAPISession, "");
  EXPECT_EQ(std::get<Binary>(::qb::testing::Prop(byDefault.MsgStore(), PR_ENTRYID).Value),
            std::get<Binary>(::qb::testing::Prop(byName.MsgStore(), PR_ENTRYID).Value));
  EXPECT_THROW(TMsgStore(MAPISession, "Mailbox"), EAddStoreError);
}

TEST_F(MsgStoreTest, NamedPropertyTagsAreCachedStableAcrossReopenAndPerStore) {
  uint32_t categories = store_->GetPropertyID(npCategories);
  uint32_t start = store_->GetPropertyID(npAppointmentStart);
  EXPECT_EQ(PropTagType(categories), PT_MV_UNICODE);
  EXPECT_EQ(PropTagType(start), PT_SYSTIME);
  EXPECT_EQ(store_->GetPropertyID(npCategories), categories);
  store_.reset();
  store_ = std::make_unique<TMsgStore>(MAPISession, path_, true, "", false);
  EXPECT_EQ(store_->GetPropertyID(npAppointmentStart), start);
  TMsgStore other(MAPISession, home_.File("Other.pst"), true, "", false);
  EXPECT_NE(other.GetPropertyID(npAppointmentStart), start);
}

TEST(ItemTypeTest, ContainerAndMessageClasses) {
  struct {
    const char* cls;
    TOutlookItemType type;
  } messages[] = {
      {"IPM", itMail},
      {"IPM.Note", itMail},
      {"REPORT.IPM.Note.NDR", itMail},
      {"IPM.Appointment.Custom", itAppointment},
      {"IPM.Schedule.Meeting.Request", itUnknown},
      {"IPM.Contact", itContact},
      {"IPM.Task", itTask},
      {"IPM.Activity", itJournal},
      {"IPM.StickyNote", itNote},
      {"IPM.Post", itPost},
      {"IPM.DistList", itDistList},
      {"ipm.appointment", itUnknown},
      {"", itUnknown},
  };
  for (auto& m : messages) EXPECT_EQ(MessageClassToItemType(m.cls), m.type) << m.cls;
  EXPECT_EQ(ContainerClassToItemType("IPF.Appointment"), itAppointment);
  EXPECT_EQ(ContainerClassToItemType("IPF.StickyNote"), itNote);
  EXPECT_EQ(ContainerClassToItemType("ipf.task"), itUnknown);
  EXPECT_EQ(ItemTypeToContainerClass(itTask), "IPF.Task");
  EXPECT_EQ(ItemTypeToContainerClass(itDistList), "");
  EXPECT_EQ(NamedProperties[npContactIM].ID, 0x8062);
  EXPECT_STREQ(NamedProperties[npCategories].Name, "Keywords");
}

TEST_F(MsgStoreTest, DefaultFoldersAndTheCalendarFoundByClassWhenItsEntryIsGone) {
  TFolderList folders;
  folders.Load(store_.get(), true);
  struct {
    TOutlookDefFolder type;
    const char* path;
  } defaults[] = {
      {olFolderInbox, "\\Inbox\\"},       {olFolderOutbox, "\\Outbox\\"},     {olFolderSentMail, "\\Sent Items\\"},
      {olFolderDeletedItems, "\\Deleted Items\\"}, {olFolderDrafts, "\\Drafts\\"}, {olFolderJunk, "\\Junk E-mail\\"},
      {olFolderCalendar, "\\Calendar\\"}, {olFolderContacts, "\\Contacts\\"}, {olFolderJournal, "\\Journal\\"},
      {olFolderNotes, "\\Notes\\"},       {olFolderTasks, "\\Tasks\\"},
  };
  for (auto& d : defaults) {
    TFolder* folder = folders.FindDefaultFolder(d.type);
    ASSERT_TRUE(folder) << d.path;
    EXPECT_EQ(folder->Path(), d.path);
  }

  TFolder* tasks = folders.FindDefaultFolder(olFolderTasks);
  tasks->CreateFolder("Family", itAppointment);
  TFolder* calendar = folders.FindDefaultFolder(olFolderCalendar);
  folders.Delete(folders.IndexOfFolder(calendar->FolderIDStr()));  // no Deleted Items set: for good
  TSBinary entryId;
  store_->GetDefaultFolder(olFolderCalendar, entryId);
  folders.Load(store_.get(), true);
  EXPECT_EQ(folders.FindFolder(SBinaryToHex(entryId))->Path(), "\\Tasks\\Family\\");
  store_->GetDefaultFolder(olFolderCalendar, entryId);
  EXPECT_FALSE(entryId.empty());
}

// A child saves an item and flushes the store, saves another and is killed. The flushed item is
// in the database file itself (a copy of the file without its log has it); the other one is only
// in the log, and survives the kill there.
TEST_F(MsgStoreTest, AFlushedSaveIsInTheFileItselfAndNoSaveIsLostToAKill) {
  RunAndKill([](TMsgStore& Store, const std::shared_ptr<IMAPIFolder>& Calendar, int Pipe) {
    ::qb::testing::SaveMessage(Calendar, "flushed");
    Store.Flush();
    ::qb::testing::SaveMessage(Calendar, "saved");
    AwaitKill(Pipe);  // with the store open
  });

  std::string copy = home_.File("copy.pst");
  std::filesystem::copy_file(path_, copy);
  auto calendarOf = [](const std::string& path) {
    auto store = ::qb::testing::OpenStore(path);
    TSBinary entryId;
    TMsgStore(store).GetDefaultFolder(olFolderCalendar, entryId);
    return ::qb::testing::Subjects(::qb::testing::Open(store, entryId));
  };
  EXPECT_EQ(calendarOf(copy), std::vector<std::string>{"flushed"});
  EXPECT_EQ(calendarOf(path_), (std::vector<std::string>{"flushed", "saved"}));
}

TEST_F(MsgStoreTest, ObjectCreatedNotificationsGiveTheLastNewMessage) {
  store_->SetStoreCopyID(true);
  TFolderList folders;
  folders.Load(store_.get(), false);
  auto calendar = folders.FindDefaultFolder(olFolderCalendar)->Folder();
  mapi::Binary id = ::qb::testing::SaveMessage(calendar, "new");
  EXPECT_EQ(store_->LastCopyIDStr(), SBinaryToHex(id));
  store_->SetStoreCopyID(false);
  ::qb::testing::SaveMessage(calendar, "unseen");
  EXPECT_EQ(store_->LastCopyIDStr(), SBinaryToHex(id));
}

}  // namespace
}  // namespace qb
