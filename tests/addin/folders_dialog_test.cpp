// The folders dialog driven headless as a user would: what each row proposes, OK and Cancel.

#include "addin/folders_dialog.h"

#include <gtest/gtest.h>

#include "addin/fill_folder_list.h"
#include "caldav/caldav_client.h"
#include "carddav/addressbook.h"
#include "platform/ui/headless.h"
#include "tests/addin/folders_fixture.h"
#include "tests/platform/mapi/temp_home.h"
#include "tests/support/real_server.h"

namespace qb {
namespace {

using ui::TForm;

class FoldersDialogTest : public FoldersFixture {
 protected:
  ui::THeadlessBackend backend;
};

TEST_F(FoldersDialogTest, EachRowProposesTheFolderOfItsCollectionsMapping) {
  ListAddressBooks({{"Family", "family"}, {"Skipped", "skipped"}, {"Gone", "gone"}, {"New", "new"},
                    {"Mail", "mail"}, {"Friends", "friends"}});
  SyncInfo.Add(Key("Contacts"), "family", "Family");
  SyncInfo.Add("", "skipped", "Skipped");
  SyncInfo.Add("0000DEADBEEF", "gone", "Gone");
  SyncInfo.Add(Key("Inbox"), "mail", "Mail");
  SyncInfo.Add(Key("Friends"), "friends", "Friends");
  SyncInfo.Add(Key("Tasks"), "family", "Family, later mapping");  // the first mapping counts

  const std::vector<std::string> offered = {"(do not synchronise)", "Calendar", "    Work", "Contacts", "    Friends", "Tasks"};
  struct Expected {
    const char* collection;
    int chosen;
  };
  const Expected rows[] = {{"Family", 3}, {"Skipped", 0}, {"Gone", 0}, {"New", 0}, {"Mail", -1}, {"Friends", 4}};
  backend.WhenModal([&](TForm& form) {
    auto& dialog = dynamic_cast<TFoldersDialog&>(form);
    EXPECT_EQ(dialog.Caption(), "Folders");
    EXPECT_EQ(dialog.Label1->Caption(), GetLangStr(412));
    EXPECT_GT(dialog.Label1->Lines().size(), 1u) << "the explanation wraps";
    EXPECT_EQ(dialog.FoldersSG->Cells(0, 0), "Server");
    EXPECT_EQ(dialog.FoldersSG->Cells(1, 0), "Outlook folder");
    ASSERT_EQ(dialog.FoldersSG->RowCount(), 7);
    for (int r = 1; r <= 6; ++r) {
      SCOPED_TRACE(rows[r - 1].collection);
      EXPECT_EQ(dialog.FoldersSG->Cells(0, r), rows[r - 1].collection);
      EXPECT_EQ(Row(dialog, r), std::make_pair(offered, rows[r - 1].chosen));
    }
    ui::user::Press(*dialog.CancelBtn);
  });
  EXPECT_FALSE(ExecuteFoldersDialog(nullptr, &AddrBook, Folders, SyncInfo));
  EXPECT_EQ(SyncInfo.Count(), 6) << "Cancel leaves the mappings as they were";
}

TEST_F(FoldersDialogTest, OKWritesOneMappingPerListedCollectionInTheClientsOrder) {
  ListAddressBooks({{"Work, Clients", "work"}, {"Family", "family"}, {"New", "new"}});
  SyncInfo.Add(Key("Contacts"), "family", "Family");
  SyncInfo.Add(Key("Friends"), "vanished", "Vanished");
  backend.WhenModal([&](TForm& form) {
    auto& dialog = dynamic_cast<TFoldersDialog&>(form);
    ui::user::Choose(*dialog.RowCombo(1), "    Friends");
    ui::user::Choose(*dialog.RowCombo(3), "Calendar");  // the dialog does not restrict the kind
    ui::user::Press(*dialog.OKBtn);
  });
  ASSERT_TRUE(ExecuteFoldersDialog(nullptr, &AddrBook, Folders, SyncInfo));
  TStringList lines;
  SyncInfo.StoreToStrings(lines);
  EXPECT_EQ(lines.ToVector(), (std::vector<std::string>{Key("Friends") + ",work,Work, Clients",
                                                        Key("Contacts") + ",family,Family", Key("Calendar") + ",new,New"}));
}

TEST_F(FoldersDialogTest, LeavingEveryRowAloneMapsNothingAndTheCloseBoxCancels) {
  ListAddressBooks({{"A", "a"}, {"B", "b"}});
  backend.WhenModal([](TForm& form) { ui::user::Press(*dynamic_cast<TFoldersDialog&>(form).OKBtn); });
  ASSERT_TRUE(ExecuteFoldersDialog(nullptr, &AddrBook, Folders, SyncInfo));
  TStringList lines;
  SyncInfo.StoreToStrings(lines);
  EXPECT_EQ(lines.ToVector(), (std::vector<std::string>{",a,A", ",b,B"}));

  backend.WhenModal([](TForm& form) {
    ui::user::Choose(*dynamic_cast<TFoldersDialog&>(form).RowCombo(1), "Tasks");
    ui::user::CloseWindow(form);
  });
  EXPECT_FALSE(ExecuteFoldersDialog(nullptr, &AddrBook, Folders, SyncInfo));
  SyncInfo.StoreToStrings(lines);
  EXPECT_EQ(lines.ToVector(), (std::vector<std::string>{",a,A", ",b,B"}));
}

TEST_F(FoldersDialogTest, TheCalendarsOfARadicaleAccountAreTheRows) {
  QB_SKIP_UNLESS_INSTALLED(test::ServerKind::Radicale);
  test::RealServer server(test::ServerKind::Radicale);
  TCDCalendar calendar;
  calendar.SetBaseURL(server.URL());
  calendar.SetUserName(server.User());
  calendar.SetPassword(server.Password());
  const std::string home = server.URL() + server.User() + "/";
  for (const auto& [key, name] : {std::pair{"personal", "Personal"}, std::pair{"chores", "Chores"}}) {
    TCDCalendar::SendXML(calendar.HTTP(), "MKCALENDAR", home + key + "/",
                         std::string("<C:mkcalendar xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
                                     "<D:set><D:prop><D:displayname>") + name + "</D:displayname></D:prop></D:set></C:mkcalendar>");
  }
  calendar.SetBaseURL(server.URL());
  ASSERT_EQ(calendar.GetCalendars().size(), 2u);
  SyncInfo.Add(Key("Work"), "personal", "Personal");
  backend.WhenModal([&](TForm& form) {
    auto& dialog = dynamic_cast<TFoldersDialog&>(form);
    for (int r = 1; r <= 2; ++r) {
      const bool personal = dialog.FoldersSG->Cells(0, r) == "Personal";
      EXPECT_EQ(Row(dialog, r).second, personal ? 2 : 0) << dialog.FoldersSG->Cells(0, r);
      if (!personal) ui::user::Choose(*dialog.RowCombo(r), "Tasks");
    }
    ui::user::Press(*dialog.OKBtn);
  });
  ASSERT_TRUE(ExecuteFoldersDialog(&calendar, nullptr, Folders, SyncInfo));
  ASSERT_EQ(SyncInfo.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(SyncInfo[i]->idCDRecord);
    EXPECT_EQ(SyncInfo[i]->idOutlRecord, Key(SyncInfo[i]->idCDRecord == "personal" ? "Work" : "Tasks"));
  }
}

TEST(FillFolderList, ListsTheFoldersOfTheMaskIndentedByDepthWithoutTheTopFolder) {
  qb::testing::TempHome home;
  StartMAPISession("QuillbridgeProfile");
  {
    TMsgStore store(MAPISession, home.File("Mail.pst"), true, "", false);
    TFolderList folders;
    folders.Load(&store, true);
    folders.FindFolder(folders[folders.IndexOfDefaultFolder(olFolderCalendar)]->FolderIDStr())
        ->CreateFolder("Work", itAppointment)
        ->CreateFolder("Projects", itTask);
    folders.Load(&store, true);
    TStringList list;
    FillFolderList(folders, list, kCalendarFolderMask);
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"Calendar", "    Work", "        Projects", "Tasks"}));
    EXPECT_EQ(FolderOfEntry(list, 1)->Name(), "Work");
    FillFolderList(folders, list, kContactFolderMask);
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"Contacts"}));
    EXPECT_EQ(FolderOfEntry(list, 5), nullptr);
  }
  StopMAPISession(true);
}

}  // namespace
}  // namespace qb
