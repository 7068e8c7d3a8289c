// The wizard against the reference servers, driven headless: the folders it proposes for the
// collections it lists, the drop-down lists of page 1, connecting again after going back (with
// the same or another account), the names it refuses, a profile created and run at once, and a
// second Finish after that run failed.

#include "addin/wizard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "foundation/sync_params.h"
#include "platform/rtl/text.h"
#include "tests/addin/profile_dialogs_fixture.h"

namespace qb {
namespace {

namespace user = ui::user;
using test::ServerKind;

const char* const kNotSynchronised = "(do not synchronise)";

class WizardOnServer : public ProfileDialogsFixture {
 protected:
  bool Run(const std::function<void(TWizardDialog&)>& Script) {
    ui_.WhenModal([&](ui::TForm& form) { Script(dynamic_cast<TWizardDialog&>(form)); });
    return ExecuteWizard();
  }
  // Fills the first page with the server's account and presses Next.
  static void Connect(TWizardDialog& w, const TestServer& server) {
    user::Type(*w.LoginEd, server.Login());
    user::Type(*w.PasswordEd, server.Password());
    user::Type(*w.URLEd, server.URL());
    user::Press(*w.NextBtn);
  }
  // The rows of page 1: each collection's name and the folder chosen for it.
  static std::vector<std::pair<std::string, std::string>> Rows(const TWizardDialog& w) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int r = 1; r <= w.FolderRowCount(); ++r) {
      const ui::TComboBox* combo = w.FolderCombo(r);
      rows.emplace_back(w.FoldersSG->Cells(0, r),
                        combo->ItemIndex() < 0 ? std::string("?") : Trim(combo->Items().Strings(combo->ItemIndex())));
    }
    return rows;
  }
  static std::vector<std::string> Choices(const TWizardDialog& w) {
    std::vector<std::string> choices;
    for (const auto& row : Rows(w)) choices.push_back(row.second);
    return choices;
  }
  int RowOf(const TWizardDialog& w, const std::string& name) {
    for (int r = 1; r <= w.FolderRowCount(); ++r)
      if (w.FoldersSG->Cells(0, r) == name) return r;
    ADD_FAILURE() << "no row " << name;
    return 1;
  }
};

const std::vector<std::string> kEvents = {"VEVENT"}, kTasks = {"VTODO"}, kBoth = {"VEVENT", "VTODO"};

TEST_F(WizardOnServer, ProposesTheDefaultFoldersByWhatTheCollectionsHoldInRowOrder) {
  QB_SKIP_UNLESS_INSTALLED(ServerKind::Radicale);
  TestServer server(ServerKind::Radicale);
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> calendars;  // identical collections, so that the order the
    int addressBooks;                                  // server lists them in does not matter
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"events to Calendar", {kEvents}, 0, {"Calendar"}},
      {"tasks only to Tasks", {kTasks}, 0, {"Tasks"}},
      {"a second events-and-tasks collection to Tasks, a third to none", {kBoth, kBoth, kBoth}, 0,
       {"Calendar", "Tasks", kNotSynchronised}},
      {"a second events-only collection to none", {kEvents, kEvents}, 0, {"Calendar", kNotSynchronised}},
      {"only the first address book to Contacts", {}, 2, {"Contacts", kNotSynchronised}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> made;
    for (size_t i = 0; i < c.calendars.size(); ++i)
      made.push_back(server.MakeCalendar("cal" + std::to_string(i), "Calendar " + std::to_string(i), c.calendars[i]));
    for (int i = 0; i < c.addressBooks; ++i)
      made.push_back(server.MakeAddressBook("book" + std::to_string(i), "Book " + std::to_string(i)));
    EXPECT_FALSE(Run([&](TWizardDialog& w) {
      Connect(w, server);
      ASSERT_EQ(w.PageControl1->ActivePage(), w.Page1);
      EXPECT_EQ(Choices(w), c.expected);
      // The page proposes the profile's name from the URL: the host and its port.
      EXPECT_EQ(w.NameEd->Text(), "127.0.0.1:" + std::to_string(server.Port()));
      user::Press(*w.CancelBtn);
    }));
    for (const std::string& url : made) server.Delete(url);
  }

  SCOPED_TRACE("a default folder the store lacks");
  WithOutlookStore([](TMsgStore&, TFolderList& folders) {
    folders.SetDeletedItems(nullptr);  // deleted for good
    folders.Delete(folders.IndexOfDefaultFolder(olFolderTasks));
  });
  server.MakeCalendar("todo", "To do", kTasks);
  Run([&](TWizardDialog& w) {
    Connect(w, server);
    EXPECT_EQ(Choices(w), std::vector<std::string>{kNotSynchronised});
    user::Press(*w.CancelBtn);
  });
  EXPECT_EQ(SyncParamsList->Count(), 0);
}

TEST_F(WizardOnServer, EachFolderGoesToOneRowAndConnectingAgainKeepsTheRowsChoices) {
  QB_SKIP_UNLESS_INSTALLED(ServerKind::Radicale);
  TestServer server(ServerKind::Radicale);
  server.MakeCalendar("work", "Work", kEvents);
  const std::string gone = server.MakeCalendar("old", "Old", kEvents);
  server.MakeAddressBook("family", "Family");
  server.MakeAddressBook("clients", "Clients");
  WithOutlookStore([](TMsgStore&, TFolderList& folders) {
    folders.FindDefaultFolder(olFolderCalendar)->CreateFolder("Team", itAppointment);
  });

  Run([&](TWizardDialog& w) {
    Connect(w, server);
    ASSERT_EQ(w.FolderRowCount(), 4);
    const int family = RowOf(w, "Family"), clients = RowOf(w, "Clients");
    ui::TComboBox& first = *w.FolderCombo(std::min(family, clients));
    ui::TComboBox& second = *w.FolderCombo(std::max(family, clients));
    EXPECT_EQ(Trim(first.Items().Strings(first.ItemIndex())), "Contacts");
    // Opening the second list: every contact folder but the one the first row chose.
    user::Choose(second, 0);
    EXPECT_EQ(second.Items().IndexOf("Contacts"), -1);
    EXPECT_EQ(second.Items().Count(), 1);
    // The first row's own list keeps its own choice.
    first.DropDown();
    EXPECT_EQ(Trim(first.Items().Strings(first.ItemIndex())), "Contacts");

    // The Work calendar to the sub-folder Team; the Old one to none.
    ui::TComboBox& work = *w.FolderCombo(RowOf(w, "Work"));
    user::Choose(work, work.Items().IndexOf("    Team"));
    user::Choose(*w.FolderCombo(RowOf(w, "Old")), 0);

    // Back, a collection gone and a new one on the server, and Next again: the folder tree is
    // loaded anew and the lists are made anew from it.
    user::Press(*w.PrevBtn);
    server.Delete(gone);
    server.MakeCalendar("new", "New", kEvents);
    user::Press(*w.NextBtn);
    ASSERT_EQ(w.PageControl1->ActivePage(), w.Page1);
    std::map<std::string, std::string> rows;
    for (const auto& [name, folder] : Rows(w)) rows[name] = folder;
    EXPECT_EQ(rows, (std::map<std::string, std::string>{
                        {"Work", "Team"}, {"New", "Calendar"}, {"Family", "Contacts"}, {"Clients", kNotSynchronised}}))
        << "the kept choices come back; the new calendar gets the Calendar folder no row has";
    // The lists hold the folders of the tree loaded now.
    ui::TComboBox& again = *w.FolderCombo(RowOf(w, "Work"));
    again.DropDown();
    EXPECT_EQ(Trim(again.Items().Strings(again.ItemIndex())), "Team");
    EXPECT_EQ(again.Items().IndexOf("Calendar"), -1) << "the New calendar's row has it";
    user::Press(*w.CancelBtn);
  });
}

TEST_F(WizardOnServer, ANameThatCannotNameAProfileFileIsRefusedAndTheWizardStaysOpen) {
  QB_SKIP_UNLESS_INSTALLED(ServerKind::Radicale);
  TestServer server(ServerKind::Radicale);
  auto taken = std::make_shared<TSyncParams>(SyncParamsList.get());
  taken->Name = "Work";
  SyncParamsList->AddSyncParams(taken);
  taken->Save();

  EXPECT_TRUE(Run([&](TWizardDialog& w) {
    Connect(w, server);
    user::Press(*w.NextBtn);
    ASSERT_EQ(w.PageControl1->ActivePage(), w.Page2);
    EXPECT_EQ(w.NextBtn->Caption(), "Finish");
    user::Toggle(*w.SyncNowCB);
    for (const char* name : {".", "..", "a/b", "a\\b", "new\nline", "WORK"}) {
      SCOPED_TRACE(name);
      ui_.ClearMessages();
      user::Type(*w.NameEd, name);
      user::Press(*w.NextBtn);
      ASSERT_EQ(ui_.Messages().size(), 1u);
      EXPECT_EQ(w.ModalResult(), ui::mrNone);
      EXPECT_EQ(SyncParamsList->Count(), 1);
    }
    EXPECT_EQ(ui_.Messages()[0].Text, "A synchronisation named \"WORK\" exists already. Please choose another name.");
    user::Type(*w.NameEd, "");
    EXPECT_FALSE(w.NextBtn->Enabled());
    user::Type(*w.NameEd, "Private");
    user::Press(*w.NextBtn);
  }));
  EXPECT_EQ(SyncParamsList->Count(), 2);
  EXPECT_TRUE(std::filesystem::exists(ProfileFile("Private")));
}

// Back, another login or another server, and Next: the page lists the collections of the account
// typed now, and the profile is saved with that account and its collections.
TEST_F(WizardOnServer, ConnectingAgainWithAnotherAccountOrServerListsThatAccountsCollections) {
  QB_SKIP_UNLESS_INSTALLED(ServerKind::Radicale);
  TestServer server(ServerKind::Radicale), other(ServerKind::Radicale);
  server.MakeCalendar("work", "Work", kEvents);
  const std::string annaLogin = server.Login(), annaPassword = server.Password();
  server.AddUser("ben", "ben-secret");
  server.MakeCalendar("home", "Home", kEvents);
  server.MakeAddressBook("friends", "Friends");
  other.MakeCalendar("club", "Club", kEvents);
  struct Account {
    const char* what;
    std::string url, login, password;
    std::vector<std::string> rows;
  };
  const std::vector<Account> accounts = {
      {"the first user", server.URL(), annaLogin, annaPassword, {"Work"}},
      {"another user of the server", server.URL(), server.Login(), server.Password(), {"Home", "Friends"}},
      {"another server", other.URL(), other.Login(), other.Password(), {"Club"}},
      {"the other user again", server.URL(), server.Login(), server.Password(), {"Home", "Friends"}},
  };

  EXPECT_TRUE(Run([&](TWizardDialog& w) {
    for (const Account& account : accounts) {
      SCOPED_TRACE(account.what);
      if (w.PageControl1->ActivePage() != w.Page0) user::Press(*w.PrevBtn);
      user::Type(*w.LoginEd, account.login);
      user::Type(*w.PasswordEd, account.password);
      user::Type(*w.URLEd, account.url);
      user::Press(*w.NextBtn);
      ASSERT_EQ(w.PageControl1->ActivePage(), w.Page1) << (ui_.Messages().empty() ? "" : ui_.Messages()[0].Text);
      std::vector<std::string> names;
      for (const auto& row : Rows(w)) names.push_back(row.first);
      EXPECT_EQ(names, account.rows);
    }
    user::Press(*w.NextBtn);
    user::Type(*w.NameEd, "Ben");
    user::Press(*w.NextBtn);  // and the run at once, as ben
  }));
  EXPECT_TRUE(ui_.Messages().empty()) << ui_.Messages()[0].Text;
  TSyncParams saved(nullptr);
  saved.LoadFromFile(ProfileFile("Ben"));
  EXPECT_EQ(saved.Login, "ben");
  EXPECT_EQ(saved.URL, server.URL());
  ASSERT_EQ(saved.CalendarsSyncInfo.Count(), 1);
  EXPECT_TRUE(StartsWith(saved.CalendarsSyncInfo.Strings(0), FolderKey("Calendar") + ",home,")) << saved.CalendarsSyncInfo.Strings(0);
  ASSERT_EQ(saved.AddrBooksSyncInfo.Count(), 1);
  EXPECT_TRUE(StartsWith(saved.AddrBooksSyncInfo.Strings(0), FolderKey("Contacts") + ",friends,"));
}

// The run at once fails once the profile is saved (its server went away): the wizard stays open,
// and a second Finish, under another name, updates the profile the first one saved instead of
// making a second profile of the same account and folders. What a run recorded in the profile
// stays while the mapping does; a changed mapping starts anew.
TEST_F(WizardOnServer, FinishAfterAFailedRunUpdatesTheProfileItSaved) {
  QB_SKIP_UNLESS_INSTALLED(ServerKind::Radicale);
  auto server = std::make_unique<TestServer>(ServerKind::Radicale);
  server->MakeCalendar("work", "Work", kEvents);
  const std::string stateLine = "45000.5,0000ABCD,meeting.ics,1";
  EXPECT_TRUE(Run([&](TWizardDialog& w) {
    Connect(w, *server);
    ASSERT_EQ(w.PageControl1->ActivePage(), w.Page1);
    server.reset();
    user::Press(*w.NextBtn);
    user::Type(*w.NameEd, "Work");
    user::Press(*w.NextBtn);
    ASSERT_EQ(ui_.Messages().size(), 1u) << "the run failed";
    EXPECT_EQ(w.ModalResult(), ui::mrNone);
    ASSERT_TRUE(std::filesystem::exists(ProfileFile("Work")));

    // What a run that completed the calendar's pass would have recorded.
    TSyncParams recorded(nullptr);
    recorded.LoadFromFile(ProfileFile("Work"));
    auto items = std::make_shared<TStringList>();
    items->Add(stateLine);
    recorded.CalendarsSyncInfo.SetObject(0, items);
    recorded.SaveToFile(ProfileFile("Work"));

    user::Type(*w.NameEd, "Office");
    user::Press(*w.NextBtn);
    EXPECT_EQ(ui_.Messages().size(), 2u) << "the run failed again";
    EXPECT_EQ(SyncParamsList->Count(), 1);
    EXPECT_FALSE(std::filesystem::exists(ProfileFile("Work")));
    TSyncParams renamed(nullptr);
    renamed.LoadFromFile(ProfileFile("Office"));
    ASSERT_EQ(renamed.CalendarsSyncInfo.Count(), 1);
    ASSERT_NE(renamed.CalendarsSyncInfo.ObjectAs<TStringList>(0), nullptr);
    EXPECT_EQ(renamed.CalendarsSyncInfo.ObjectAs<TStringList>(0)->ToVector(), std::vector<std::string>{stateLine});

    // The calendar to no folder: the mapping is new, and so is its state.
    user::Press(*w.PrevBtn);
    user::Choose(*w.FolderCombo(1), 0);
    user::Press(*w.NextBtn);
    user::Type(*w.NameEd, "Office");  // page 1 proposed the host again
    user::Toggle(*w.SyncNowCB);
    user::Press(*w.NextBtn);
  }));
  ASSERT_EQ(SyncParamsList->Count(), 1);
  EXPECT_EQ(SyncParamsList->Strings(0), "Office");
  TSyncParams remapped(nullptr);
  remapped.LoadFromFile(ProfileFile("Office"));
  ASSERT_EQ(remapped.CalendarsSyncInfo.Count(), 1);
  EXPECT_TRUE(StartsWith(remapped.CalendarsSyncInfo.Strings(0), ",work,"));
  EXPECT_EQ(remapped.CalendarsSyncInfo.ObjectAs<TStringList>(0)->Count(), 0);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(home_.dir()))
    if (entry.path().extension() == ".ini") files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"Office.ini"});
}

class WizardRun : public WizardOnServer, public ::testing::WithParamInterface<ServerKind> {};

TEST_P(WizardRun, CreatesTheProfileWithTheProposedMappingAndItsFirstRunCompletes) {
  QB_SKIP_UNLESS_INSTALLED(GetParam());
  TestServer server(GetParam());
  std::string calendar = server.Home() + "calendar/", book = server.ContactsHome() + "addressbook/";
  if (GetParam() == ServerKind::Radicale) {
    server.MakeCalendar("calendar", "Calendar", kBoth);
    server.MakeAddressBook("addressbook", "Contacts");
  }
  server.Put(calendar + "meeting.ics", "text/calendar",
             "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:meeting-1\r\n"
             "DTSTAMP:20240301T090000Z\r\nDTSTART:20240305T100000Z\r\nDTEND:20240305T110000Z\r\n"
             "SUMMARY:Meeting\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  server.Put(book + "jo.vcf", "text/vcard",
             "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:jo-1\r\nFN:Jo Doe\r\nN:Doe;Jo;;;\r\nEND:VCARD\r\n");

  EXPECT_TRUE(Run([&](TWizardDialog& w) {
    Connect(w, server);
    ASSERT_EQ(w.PageControl1->ActivePage(), w.Page1);
    EXPECT_EQ(Choices(w), (std::vector<std::string>{"Calendar", "Contacts"}));
    user::Press(*w.NextBtn);
    user::Type(*w.NameEd, "Server");
    user::Choose(*w.IntervalCB, 3);
    EXPECT_TRUE(w.SyncNowCB->Checked());
    user::Press(*w.NextBtn);
  }));

  ASSERT_EQ(SyncParamsList->Count(), 1);
  TSyncParams loaded(nullptr);
  loaded.LoadFromFile(ProfileFile("Server"));
  EXPECT_EQ(loaded.FileName, kOutlookStore);
  EXPECT_EQ(loaded.ProfileName, kOutlookProfile);
  EXPECT_EQ(loaded.URL, server.URL());
  EXPECT_EQ(loaded.Login, server.Login());
  EXPECT_EQ(loaded.Password, server.Password());
  EXPECT_EQ(loaded.Interval, 15);
  ASSERT_EQ(loaded.CalendarsSyncInfo.Count(), 1);
  EXPECT_TRUE(StartsWith(loaded.CalendarsSyncInfo.Strings(0), FolderKey("Calendar") + ",calendar,"));
  ASSERT_EQ(loaded.AddrBooksSyncInfo.Count(), 1);
  EXPECT_TRUE(StartsWith(loaded.AddrBooksSyncInfo.Strings(0), FolderKey("Contacts") + ",addressbook,"));
  // The run completed: both items are in Outlook and their pairs in the profile.
  WithOutlookStore([](TMsgStore&, TFolderList& folders) {
    EXPECT_EQ(folders.FindDefaultFolder(olFolderCalendar)->ItemCount(), 1);
    EXPECT_EQ(folders.FindDefaultFolder(olFolderContacts)->ItemCount(), 1);
  });
  ASSERT_NE(loaded.CalendarsSyncInfo.Objects(0), nullptr);
  EXPECT_EQ(static_cast<TStringList*>(loaded.CalendarsSyncInfo.Objects(0).get())->Count(), 1);
  EXPECT_TRUE(ui_.Messages().empty()) << ui_.Messages()[0].Text;
}

INSTANTIATE_TEST_SUITE_P(Servers, WizardRun, ::testing::Values(ServerKind::Radicale, ServerKind::Xandikos),
                         test::ServerTestName);

}  // namespace
}  // namespace qb
