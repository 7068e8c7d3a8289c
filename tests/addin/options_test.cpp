// The options window driven headless as a user drives it: the page it opens on, the tree,
// renaming, deleting, folder choices and their item state, names it refuses, the language, the
// links, and a profile whose store cannot be opened.

#include "addin/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/lang.h"
#include "platform/rtl/text.h"
#include "platform/win/shell.h"
#include "tests/addin/profile_dialogs_fixture.h"

namespace qb {
namespace {

namespace user = ui::user;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An item state list of one pair.
std::shared_ptr<TStringList> States(const std::string& line) {
  auto states = std::make_shared<TStringList>();
  states->Add(line);
  return states;
}

// Two profiles on the Outlook profile's store: "Home" maps a calendar to the Calendar folder and
// a task list to the Tasks folder, each with the state of one pair; "Work" maps nothing.
class Options : public ProfileDialogsFixture {
 protected:
  void SetUp() override {
    ProfileDialogsFixture::SetUp();
    calendarKey_ = FolderKey("Calendar");
    tasksKey_ = FolderKey("Tasks");
    Add("Home", 45, [&](TSyncParams& p) {
      p.CalendarsSyncInfo.AddObject(calendarKey_ + ",home,Home", States("0001A2B3,meeting.ics,3914476200250,1"));
      p.CalendarsSyncInfo.AddObject(tasksKey_ + ",todo,To do", States("0001A2B4,task.ics,3914476200250,2"));
    });
    Add("Work", 60, [](TSyncParams&) {});
  }
  void TearDown() override {
    SetLanguageChangedHandler(nullptr);
    ProfileDialogsFixture::TearDown();
  }

  void Add(const std::string& name, int interval, const std::function<void(TSyncParams&)>& fill) {
    auto params = std::make_shared<TSyncParams>(SyncParamsList.get());
    params->Name = name;
    params->FileName = kOutlookStore;
    params->ProfileName = kOutlookProfile;
    params->URL = "http://127.0.0.1:1/";
    params->Login = "anna";
    params->Password = "secret";
    params->Interval = interval;
    fill(*params);
    SyncParamsList->AddSyncParams(params);
    params->Save();
  }
  bool Run(int index, const std::function<void(TOptionsDialog&)>& Script) {
    ui_.WhenModal([&](ui::TForm& form) { Script(dynamic_cast<TOptionsDialog&>(form)); });
    return ExecuteOptionsDialog(index);
  }
  TSyncParams Loaded(const std::string& name) {
    TSyncParams params(nullptr);
    params.LoadFromFile(ProfileFile(name));
    return params;
  }
  // What a profile file holds, but the password's encryption, which differs with every save.
  std::string Contents(const std::string& name) {
    const TSyncParams p = Loaded(name);
    std::string text = p.Name + "|" + p.FileName + "|" + p.ProfileName + "|" + p.URL + "|" + p.Login + "|" +
                       p.Password + "|" + std::to_string(p.Interval) + "|" + std::to_string(p.LastSync);
    for (const TStringList* list : {&p.CalendarsSyncInfo, &p.AddrBooksSyncInfo}) {
      for (int i = 0; i < list->Count(); ++i) {
        text += "|" + list->Strings(i);
        if (const auto* states = dynamic_cast<const TStringList*>(list->Objects(i).get())) text += "[" + states->Text() + "]";
      }
    }
    return text;
  }
  static std::vector<std::string> StateLines(const TSyncParams& params, int mapping) {
    const auto* states = dynamic_cast<const TStringList*>(params.CalendarsSyncInfo.Objects(mapping).get());
    return states ? states->ToVector() : std::vector<std::string>{};
  }

  std::string calendarKey_, tasksKey_;
};

TEST_F(Options, OpensOnTheProfileAskedForOrOnTheGeneralPage) {
  Run(1, [](TOptionsDialog& o) {
    EXPECT_EQ(o.PageControl1->ActivePage(), o.SyncTS);
    EXPECT_EQ(o.NameEd->Text(), "Work");
    EXPECT_EQ(o.ContentsVT->Text(o.ContentsVT->FocusedNode()), "Work");
    // Three pages at the top, the profiles below Synchronisations; nothing collapses.
    ASSERT_EQ(o.ContentsVT->RootNodeCount(), 3);
    EXPECT_EQ(o.ContentsVT->Text(o.ContentsVT->RootNode(1)), "Synchronisations");
    EXPECT_EQ(o.ContentsVT->RootNode(1)->ChildCount(), 2);
    EXPECT_FALSE(user::CollapseNode(*o.ContentsVT, o.ContentsVT->RootNode(1)));
    // A stored interval of 45 minutes shows as the nearer of 30 and 60, the shorter on a tie.
    ASSERT_TRUE(user::FocusNode(*o.ContentsVT, o.ProfileNode("Home")));
    EXPECT_EQ(o.IntervalCB->Items().Strings(o.IntervalCB->ItemIndex()), "Every 30 minutes");
    EXPECT_TRUE(o.URLEd->ReadOnly());
    EXPECT_EQ(o.FileEd->Text(), kOutlookStore);
    EXPECT_EQ(o.FolderCombo(1)->Items().Strings(o.FolderCombo(1)->ItemIndex()), "Calendar");
    EXPECT_EQ(o.FolderCombo(2)->Items().Strings(o.FolderCombo(2)->ItemIndex()), "Tasks");
    EXPECT_EQ(o.FoldersSG->Cells(0, 2), "To do");
    user::Press(*o.CancelBtn);
  });
  Run(-1, [](TOptionsDialog& o) {
    EXPECT_EQ(o.PageControl1->ActivePage(), o.Page0);
    EXPECT_EQ(o.LanguageCB->Items().ToVector(), (std::vector<std::string>{"Deutsch", "English"}));
    EXPECT_EQ(o.LanguageCB->Items().Strings(o.LanguageCB->ItemIndex()), "English");
    user::Press(*o.CancelBtn);
  });
}

TEST_F(Options, OKRenamesAProfilesFileAndLeavesTheOthersAlone) {
  const std::string home = Contents("Home");
  EXPECT_TRUE(Run(1, [](TOptionsDialog& o) {
    user::Type(*o.NameEd, "Office");
    user::Press(*o.OKBtn);
  }));
  EXPECT_FALSE(std::filesystem::exists(ProfileFile("Work")));
  EXPECT_EQ(Loaded("Office").Interval, 60);
  EXPECT_EQ(Contents("Home"), home);
  EXPECT_EQ(SyncParamsList->IndexOf("Office"), 1) << "the global list was loaded again";
}

TEST_F(Options, ADeletedProfilesFileGoesOnlyOnOKAndIsTheOneItWasLoadedFrom) {
  // The Work profile's name edited to Home's (and kept by leaving its page) before it is deleted:
  // Work.ini goes, not Home.ini.
  const auto deleteWork = [&](TOptionsDialog& o) {
    user::Type(*o.NameEd, "Home");
    ASSERT_TRUE(user::FocusNode(*o.ContentsVT, o.ContentsVT->RootNode(1)));
    ASSERT_TRUE(user::FocusNode(*o.ContentsVT, o.ContentsVT->RootNode(1)->Child(1)));
    EXPECT_EQ(o.SelectedSyncParams()->Name, "Home");
    ui_.AnswerMessageBox(win::IDYES);
    user::Press(*o.DelSyncBtn);
    EXPECT_EQ(ui_.Messages().back().Text, "Delete this synchronisation?\rIt is deleted when you click OK.");
    EXPECT_EQ(o.ContentsVT->Text(o.ContentsVT->FocusedNode()), "Synchronisations");
    EXPECT_EQ(o.PageControl1->ActivePage(), o.Page1);
    ASSERT_EQ(o.ContentsVT->RootNode(1)->ChildCount(), 1);
    EXPECT_EQ(o.ContentsVT->Text(o.ContentsVT->RootNode(1)->Child(0)), "Home");
  };
  Run(1, [&](TOptionsDialog& o) {
    deleteWork(o);
    user::Press(*o.CancelBtn);
  });
  EXPECT_TRUE(std::filesystem::exists(ProfileFile("Work")));

  Run(1, [&](TOptionsDialog& o) {
    ui_.AnswerMessageBox(win::IDNO);
    user::Press(*o.DelSyncBtn);
    EXPECT_EQ(o.Profiles().Count(), 2);
    deleteWork(o);
    user::Press(*o.OKBtn);
  });
  EXPECT_FALSE(std::filesystem::exists(ProfileFile("Work")));
  EXPECT_EQ(Loaded("Home").CalendarsSyncInfo.Count(), 2);
  EXPECT_EQ(SyncParamsList->Count(), 1);
}

TEST_F(Options, ANameThatCannotNameAProfileFileKeepsTheWindowOpen) {
  const std::string work = ReadFile(ProfileFile("Work"));
  EXPECT_TRUE(Run(1, [&](TOptionsDialog& o) {
    for (const char* name : {"", "..", "a/b", "HOME"}) {
      SCOPED_TRACE(name);
      ui_.ClearMessages();
      user::Type(*o.NameEd, name);
      user::Press(*o.OKBtn);
      ASSERT_EQ(ui_.Messages().size(), 1u);
      EXPECT_EQ(o.ModalResult(), ui::mrNone);
    }
    EXPECT_EQ(ReadFile(ProfileFile("Work")), work);
    user::Type(*o.NameEd, "Work2");
    user::Press(*o.OKBtn);
  }));
  EXPECT_TRUE(std::filesystem::exists(ProfileFile("Work2")));
}

TEST_F(Options, ChangingOneFolderDropsTheItemStateOfThatCollectionOnly) {
  Run(0, [](TOptionsDialog& o) { user::Press(*o.OKBtn); });
  EXPECT_EQ(StateLines(Loaded("Home"), 1), std::vector<std::string>{"0001A2B4,task.ics,3914476200250,2"})
      << "OK without a changed choice stores the mapping as it was";

  Run(0, [](TOptionsDialog& o) {
    user::Choose(*o.FolderCombo(2), 0);
    user::Press(*o.OKBtn);
  });
  const TSyncParams home = Loaded("Home");
  EXPECT_EQ(home.CalendarsSyncInfo.ToVector(), (std::vector<std::string>{calendarKey_ + ",home,Home", ",todo,To do"}));
  EXPECT_EQ(StateLines(home, 0), std::vector<std::string>{"0001A2B3,meeting.ics,3914476200250,1"});
  EXPECT_TRUE(StateLines(home, 1).empty());
}

TEST_F(Options, AStoreThatCannotBeOpenedShowsTheMappingWithNothingToChoose) {
  Add("Lost", 0, [&](TSyncParams& p) {
    p.FileName = home_.File("missing/Lost.pst");
    p.CalendarsSyncInfo.AddObject(calendarKey_ + ",home,Home", States("0001A2B3,meeting.ics,3914476200250,1"));
  });
  const std::string lost = Contents("Lost");
  Run(1, [&](TOptionsDialog& o) {
    ASSERT_EQ(o.NameEd->Text(), "Lost");
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].Flags & win::MB_ICONMASK, win::MB_ICONERROR);
    EXPECT_EQ(o.FoldersSG->Cells(0, 1), "Home");
    EXPECT_EQ(o.FolderCombo(1)->Items().ToVector(), std::vector<std::string>{"(do not synchronise)"});
    user::Press(*o.OKBtn);
  });
  EXPECT_EQ(Contents("Lost"), lost);
}

TEST_F(Options, EveryWayOfChangingTheLanguageTranslatesWhatStaysOpen) {
  int changes = 0;
  SetLanguageChangedHandler([&] { ++changes; });
  // From the Options command (no profile) and from an Edit menu (one profile).
  for (int index : {-1, 0}) {
    SCOPED_TRACE(index);
    const int before = changes;
    Run(index, [](TOptionsDialog& o) {
      user::Press(*o.OKBtn);  // the language as it was
    });
    EXPECT_EQ(changes, before);
    Run(index, [](TOptionsDialog& o) {
      ASSERT_TRUE(user::FocusNode(*o.ContentsVT, o.ContentsVT->RootNode(0)));
      user::Choose(*o.LanguageCB, SameText(LanguageList()[CurrentLanguage()].Name, "English") ? "Deutsch" : "English");
      user::Press(*o.OKBtn);
    });
    EXPECT_EQ(changes, before + 1);
  }
  EXPECT_EQ(GetLangStr(11), "Cancel");
}

TEST_F(Options, TheAboutPagesLinksOpenTheirTargets) {
  const std::string record = home_.File("opened.txt"), script = home_.File("open.sh");
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record << "'\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  win::SetShellOpenProgramForTesting(script);
  Run(-1, [](TOptionsDialog& o) {
    ASSERT_TRUE(user::FocusNode(*o.ContentsVT, o.ContentsVT->RootNode(2)));
    EXPECT_EQ(o.NoticeLab->Lines().front(), "Quillbridge 1.2");
    user::ClickLabel(*o.MailLinkLab);
    user::Press(*o.CancelBtn);
  });
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(record) == "mailto:support@quillbridge.example.org"; }));
  win::SetShellOpenProgramForTesting("");
}

}  // namespace
}  // namespace qb
