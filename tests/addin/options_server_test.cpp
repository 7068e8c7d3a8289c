// The options window against Radicale, driven headless: Refresh brings the mapping in line with
// the server's collections, and a profile added through the wizard stays after OK.

#include "addin/options.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "addin/wizard.h"
#include "tests/addin/profile_dialogs_fixture.h"

namespace qb {
namespace {

namespace user = ui::user;
using test::ServerKind;

class OptionsOnServer : public ProfileDialogsFixture {
 protected:
  void SetUp() override {
    ProfileDialogsFixture::SetUp();
    QB_SKIP_UNLESS_INSTALLED(ServerKind::Radicale);
    server_ = std::make_unique<TestServer>(ServerKind::Radicale);
  }
  bool Run(int index, const std::function<void(TOptionsDialog&)>& Script) {
    ui_.WhenModal([&](ui::TForm& form) { Script(dynamic_cast<TOptionsDialog&>(form)); });
    return ExecuteOptionsDialog(index);
  }
  std::vector<std::string> Mapping(const std::string& name) {
    TSyncParams params(nullptr);
    params.LoadFromFile(ProfileFile(name));
    std::vector<std::string> lines = params.CalendarsSyncInfo.ToVector();
    for (int i = 0; i < params.CalendarsSyncInfo.Count(); ++i)
      if (const auto* states = dynamic_cast<const TStringList*>(params.CalendarsSyncInfo.Objects(i).get());
          states && states->Count() > 0)
        lines[static_cast<size_t>(i)] += " [" + std::to_string(states->Count()) + "]";
    return lines;
  }

  std::unique_ptr<TestServer> server_;
};

TEST_F(OptionsOnServer, RefreshFollowsTheServerAndOnlyAChangedChoiceStoresItsResult) {
  server_->MakeCalendar("home", "Home", {"VEVENT"});
  const std::string todo = server_->MakeCalendar("todo", "To do", {"VTODO"});
  const std::string calendar = FolderKey("Calendar"), tasks = FolderKey("Tasks");
  auto params = std::make_shared<TSyncParams>(SyncParamsList.get());
  params->Name = "Home";
  params->FileName = kOutlookStore;
  params->ProfileName = kOutlookProfile;
  params->URL = server_->URL();
  params->Login = server_->Login();
  params->Password = server_->Password();
  auto states = std::make_shared<TStringList>();
  states->Add("0001A2B3,meeting.ics,3914476200250,1");
  params->CalendarsSyncInfo.AddObject(calendar + ",home,Home", states);
  params->CalendarsSyncInfo.AddObject(tasks + ",todo,To do", std::make_shared<TStringList>(*states));
  SyncParamsList->AddSyncParams(params);
  params->Save();
  const std::vector<std::string> before = Mapping("Home");

  // The task list removed on the server, a calendar added and the first one renamed.
  server_->Delete(todo);
  server_->MakeCalendar("trips", "Trips", {"VEVENT"});
  const auto refresh = [&](TOptionsDialog& o) {
    user::Press(*o.RefreshBtn);
    ASSERT_EQ(o.FoldersSG->RowCount(), 3);
    EXPECT_EQ(o.FoldersSG->Cells(0, 1), "Home");
    EXPECT_EQ(o.FoldersSG->Cells(0, 2), "Trips");
    EXPECT_EQ(o.FolderCombo(1)->Items().Strings(o.FolderCombo(1)->ItemIndex()), "Calendar");
    EXPECT_EQ(o.FolderCombo(2)->ItemIndex(), 0);
  };
  Run(0, [&](TOptionsDialog& o) {
    refresh(o);
    user::Press(*o.OKBtn);
  });
  EXPECT_EQ(Mapping("Home"), before) << "a refresh alone changes nothing stored";

  Run(0, [&](TOptionsDialog& o) {
    user::Choose(*o.FolderCombo(1), 0);  // a choice made before the refresh survives it
    user::Press(*o.RefreshBtn);
    EXPECT_EQ(o.FoldersSG->Cells(0, 1), "Home");
    EXPECT_EQ(o.FolderCombo(1)->ItemIndex(), 0);
  });  // and goes with Cancel
  Run(0, [&](TOptionsDialog& o) {
    user::Choose(*o.FolderCombo(2), o.FolderCombo(2)->Items().IndexOf("Tasks"));
    refresh(o);
    user::Press(*o.OKBtn);
  });
  EXPECT_EQ(Mapping("Home"), (std::vector<std::string>{calendar + ",home,Home [1]", ",trips,Trips"}))
      << "the task list's mapping and state are gone; Home keeps its state";
  EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(OptionsOnServer, AProfileTheWizardAddsStaysWhenTheWindowClosesWithOK) {
  server_->MakeCalendar("home", "Home", {"VEVENT"});
  EXPECT_TRUE(Run(-1, [&](TOptionsDialog& o) {
    ASSERT_TRUE(user::FocusNode(*o.ContentsVT, o.ContentsVT->RootNode(1)));
    ui_.WhenModal([&](ui::TForm& form) {
      auto& w = dynamic_cast<TWizardDialog&>(form);
      user::Type(*w.LoginEd, server_->Login());
      user::Type(*w.PasswordEd, server_->Password());
      user::Type(*w.URLEd, server_->URL());
      user::Press(*w.NextBtn);
      user::Press(*w.NextBtn);
      user::Toggle(*w.SyncNowCB);
      user::Press(*w.NextBtn);
    });
    user::Press(*o.AddSyncBtn);
    EXPECT_EQ(o.ContentsVT->RootNode(1)->ChildCount(), 0) << "the window's own list does not show it";
    user::Press(*o.OKBtn);
  }));
  ASSERT_EQ(SyncParamsList->Count(), 1);
  EXPECT_TRUE(std::filesystem::exists(ProfileFile(SyncParamsList->Strings(0))));
}

}  // namespace
}  // namespace qb
