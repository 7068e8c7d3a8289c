// The add-in module as its host drives it: through the add-in object's ribbon callbacks, command
// bar and events, with the dialogs and runs of its commands replaced by recorders.

#include "addin/addin_module.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <memory>

#include "addin/module_start.h"
#include "addin/help_viewer.h"
#include "addin/profiles_in_use.h"
#include "foundation/lang.h"
#include "foundation/start_up.h"
#include "platform/addin_host/adx_addin.h"
#include "platform/addin_host/com_ptr.h"
#include "platform/help/help_system.h"
#include "platform/help/html_help.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "platform/ui/headless.h"
#include "platform/win/module.h"
#include "platform/win/shell.h"
#include "tests/addin/language_fixture.h"

namespace qb {
namespace {

using com::TCommandBar;
using com::TCommandBarControl;
using com::TRibbonControl;

// Profile names as the list sorts them.
std::string ProfileName(int i) { return Format("Profile %.2d", {i}); }

// Each test gets a fresh profile list and an add-in object whose module factory builds a
// TAddInModule with recorder commands. The fields WizardAdds, OptionsLanguage, FailingProfile and
// RaisingProfile steer the recorders. WizardRuns, OptionsRuns, Runs and Failures record what they
// were asked to do.
class AddInModule : public ProductLanguage {
 protected:
  // Language setup runs first, then the profile list is made, because the recorders and
  // AddProfiles reach it through SyncParamsList. Module stays null until the add-in calls the
  // factory lambda below.
  void SetUp() override {
    ProductLanguage::SetUp();
    SyncParamsList = std::make_unique<TSyncParamsList>(false);
    // Exceptions that reach the add-in host are rethrown here only to read their text into
    // Failures, so a test can compare them with the message the recorder threw.
    adx::SetExceptionHandler([this](std::exception_ptr failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& e) {
        Failures.push_back(e.what());
      }
    });
    addIn_ = com::TComPtr<adx::TadxAddin>(new adx::TadxAddin([this] {
      // The factory hands the module to the add-in by unique_ptr, so the fixture keeps only the
      // raw pointer in Module.
      auto module = std::make_unique<TAddInModule>(TAddInCommands{
          .ExecuteWizard =
              [this] {
                // Counts each wizard run. When WizardAdds is set, the recorder appends one
                // profile, as a wizard that created one would, and reports that it did.
                ++WizardRuns;
                if (WizardAdds) AddProfiles(1);
                return WizardAdds;
              },
          .ExecuteOptionsDialog =
              [this](int index) {
                // Records the index the dialog was opened for: -1 from the general Options buttons
                // and the profile's position from an Edit entry, as the tests expect. An empty
                // OptionsLanguage acts as a cancel; otherwise the recorder switches the language
                // file and returns whether the languages loaded.
                OptionsRuns.push_back(index);
                if (OptionsLanguage.empty()) return false;
                SetLanguageFile(OptionsLanguage);
                return InitLanguages();
              },
          .SyncProfile =
              [this](TSyncParams& params) {
                // Records profile names in call order. FailingProfile reports a run that did not
                // complete, and RaisingProfile throws, so the host's exception path is reached.
                Runs.push_back(params.Name);
                if (params.Name == FailingProfile) return false;
                if (params.Name == RaisingProfile) throw Exception("The server is down");
                return true;
              }});
      // The profile list is the fixture's.
      module->OnCreate = nullptr;
      module->OnDestroy = nullptr;
      // Kept as a plain pointer; the module itself belongs to the add-in once the factory returns
      // it.
      Module = module.get();
      return module;
    }));
    addIn_->AddRef();
  }
  void TearDown() override {
    // The add-in goes first so its module is gone before the profile list it reads. Then the
    // exception handler and the language file go back to their defaults for the next test.
    addIn_.Reset();
    SyncParamsList.reset();
    adx::SetExceptionHandler(nullptr);
    SetLanguageFile("");
    ProductLanguage::TearDown();
  }

  void AddProfiles(int count) {
    for (int i = 0; i < count; ++i) {
      auto params = std::make_shared<TSyncParams>(SyncParamsList.get());
      // The name follows the list's current count, so profiles added by earlier calls keep their
      // numbers. AddProfiles(2) twice gives Profile 00 to Profile 03; the wizard recorder's single
      // profile in an empty list is Profile 00.
      params->Name = ProfileName(SyncParamsList->Count());
      SyncParamsList->AddSyncParams(params);
    }
  }
  // Connected and started as the host does it: with the ribbon asked for, or as a host without
  // one, which shows the command bar.
  void Connect(bool ribbon = true) {
    EXPECT_EQ(addIn_->OnConnection(nullptr, com::ext_cm_Startup, nullptr), com::S_OK);
    std::vector<TRibbonControl> tabs;
    if (ribbon) EXPECT_EQ(addIn_->GetCustomUI("Microsoft.Outlook.Explorer", &tabs), com::S_OK);
    // Startup completion comes after the ribbon request, in the order a host uses.
    EXPECT_EQ(addIn_->OnStartupComplete(), com::S_OK);
  }
  // What a menu of the ribbon shows when it opens: the captions of its visible profile entries.
  std::vector<std::string> MenuCaptions(const std::string& menuId) {
    std::vector<TRibbonControl> entries;
    EXPECT_EQ(addIn_->GetContent(menuId, &entries), com::S_OK);
    std::vector<std::string> captions;
    for (const TRibbonControl& entry : entries) {
      bool visible = false;
      addIn_->GetVisible(entry.Id, &visible);
      std::string label;
      addIn_->GetLabel(entry.Id, &label);
      // Only visible buttons count, and the Add button is left out, so the result holds just the
      // profile captions and compares directly with Names(n).
      if (visible && entry.Kind == com::TRibbonControlKind::Button && entry.Id != Module->AddButton->Id())
        captions.push_back(label);
    }
    return captions;
  }
  std::string Label(const std::string& id) {
    std::string label;
    EXPECT_EQ(addIn_->GetLabel(id, &label), com::S_OK);
    return label;
  }
  std::vector<TCommandBar> CommandBars() {
    std::vector<TCommandBar> bars;
    EXPECT_EQ(addIn_->GetCommandBars(&bars), com::S_OK);
    return bars;
  }
  // The same filter for a command-bar popup. Here the Add entry is recognised by its caption,
  // language string 103, because these controls are compared by caption.
  static std::vector<std::string> VisibleCaptions(const TCommandBarControl& popup) {
    std::vector<std::string> captions;
    for (const TCommandBarControl& c : popup.Controls)
      if (c.Visible && c.Kind == com::TCommandBarControlKind::Button && c.Caption != GetLangStr(103))
        captions.push_back(c.Caption);
    return captions;
  }
  // The expected caption list, Profile 00 to Profile count-1, in the order AddProfiles creates
  // them.
  static std::vector<std::string> Names(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(ProfileName(i));
    return names;
  }

  // The headless backend records message boxes instead of showing them; the tests read them back
  // through Messages().
  ui::THeadlessBackend Backend;
  TAddInModule* Module = nullptr;
  int WizardRuns = 0;
  bool WizardAdds = false;
  std::vector<int> OptionsRuns;
  std::string OptionsLanguage;
  std::vector<std::string> Runs;
  std::string FailingProfile, RaisingProfile;
  std::vector<std::string> Failures;
  com::TComPtr<adx::TadxAddin> addIn_;
};

TEST_F(AddInModule, WithoutAProfileSyncOpensTheWizardAndEditIsHidden) {
  Connect();
  EXPECT_FALSE(Module->EditMenu->Visible);
  EXPECT_FALSE(Module->EditPopup2->Visible);
  // With no profile, the ribbon's Sync menu lists nothing, so the split button is the only way to
  // sync.
  EXPECT_TRUE(MenuCaptions(Module->SyncMenu->Id()).empty());

  // The wizard cancelled: nothing is run, no message.
  ASSERT_EQ(addIn_->OnAction(Module->SyncSplitButton->Id()), com::S_OK);
  EXPECT_EQ(WizardRuns, 1);
  EXPECT_TRUE(Runs.empty());
  EXPECT_TRUE(Backend.Messages().empty());

  // The wizard made a profile: the menus show it at once, Edit included.
  WizardAdds = true;
  ASSERT_EQ(addIn_->OnAction(Module->SyncSplitButton->Id()), com::S_OK);
  EXPECT_EQ(WizardRuns, 2);
  EXPECT_TRUE(Runs.empty());
  EXPECT_TRUE(Module->EditMenu->Visible);
  EXPECT_TRUE(Module->EditPopup2->Visible);
  // The command bar's Edit entries are a fixed set. With one profile, only the first is shown, and
  // it carries that profile's name.
  EXPECT_EQ(Module->EditItems2[0]->Caption, ProfileName(0));
  EXPECT_TRUE(Module->EditItems2[0]->Visible);
  EXPECT_FALSE(Module->EditItems2[1]->Visible);
}

// Twelve profiles: the command bar's Sync popup, its Edit sub-popup and the ribbon's Sync menu
// stop at ten entries. The ribbon's Edit menu is built on request and lists all twelve.
TEST_F(AddInModule, TwelveProfilesShowTenInTheFixedMenusAndTwelveInTheRibbonsEdit) {
  AddProfiles(12);
  Connect(false);
  ASSERT_EQ(CommandBars().size(), 1u);
  // A copy, not a reference: CommandBars() returns a new vector, which is destroyed at the end of
  // this statement.
  const TCommandBarControl popup = CommandBars()[0].Controls[0];
  EXPECT_EQ(VisibleCaptions(popup), Names(10));
  // The Edit sub-popup is the last control of the Sync popup.
  const TCommandBarControl& edit = popup.Controls.back();
  EXPECT_TRUE(edit.Visible);
  EXPECT_EQ(VisibleCaptions(edit), Names(10));

  EXPECT_EQ(MenuCaptions(Module->SyncMenu->Id()), Names(10));
  EXPECT_EQ(MenuCaptions(Module->EditMenu->Id()), Names(12));
  // Built anew each time it opens, with new Ids.
  std::vector<TRibbonControl> first, second;
  addIn_->GetContent(Module->EditMenu->Id(), &first);
  addIn_->GetContent(Module->EditMenu->Id(), &second);
  ASSERT_EQ(first.size(), 12u);
  EXPECT_TRUE(first[0].Id.starts_with("adxRibbonButton"));
  // The generated part of the Id is checked only by its length, 36 characters after the prefix.
  EXPECT_EQ(first[0].Id.size(), std::string("adxRibbonButton").size() + 36);
  EXPECT_NE(first[0].Id, second[0].Id);

  // The eleventh and twelfth profile are edited from the ribbon's Edit menu only.
  ASSERT_EQ(addIn_->OnAction(second[11].Id), com::S_OK);
  EXPECT_EQ(OptionsRuns, std::vector<int>{11});
}

TEST_F(AddInModule, SyncRunsEveryProfileInOrderUntilOneDoesNotComplete) {
  AddProfiles(3);
  Connect();
  ASSERT_EQ(addIn_->OnAction(Module->SyncSplitButton->Id()), com::S_OK);
  // All three profiles complete, so each one runs in list order and a single information message
  // (strings 203 and 83) reports the end.
  EXPECT_EQ(Runs, Names(3));
  ASSERT_EQ(Backend.Messages().size(), 1u);
  EXPECT_EQ(Backend.Messages()[0].Text, GetLangStr(203));
  EXPECT_EQ(Backend.Messages()[0].Caption, GetLangStr(83));
  EXPECT_EQ(Backend.Messages()[0].Flags, win::MB_ICONINFORMATION);

  Runs.clear();
  Backend.ClearMessages();
  FailingProfile = ProfileName(1);
  ASSERT_EQ(addIn_->OnAction(Module->SyncSplitButton->Id()), com::S_OK);
  // Profile 01 does not complete, so Profile 00 and Profile 01 run, Profile 02 is skipped, and no
  // completion message appears.
  EXPECT_EQ(Runs, Names(2));
  EXPECT_TRUE(Backend.Messages().empty());
}

TEST_F(AddInModule, AProfileOfTheMenuRunsAloneAndAStaleEntryRunsNothing) {
  AddProfiles(3);
  Connect();
  ASSERT_EQ(addIn_->OnAction(Module->SyncItems[2]->Id()), com::S_OK);
  EXPECT_EQ(Runs, std::vector<std::string>{ProfileName(2)});
  EXPECT_EQ(Backend.Messages().size(), 1u);
  // Click with the Office tag is the command-bar route; SyncItems2[1] runs Profile 01 alone.
  ASSERT_EQ(addIn_->Click(Module->SyncItems2[1]->OfficeTag()), com::S_OK);
  EXPECT_EQ(Runs.back(), ProfileName(1));

  // The list lost a profile after the menu was built (a reload on the timer thread): the entry
  // that stood for it runs nothing and edits nothing.
  Runs.clear();
  SyncParamsList->Delete(2);
  EXPECT_EQ(addIn_->OnAction(Module->SyncItems[2]->Id()), com::S_OK);
  EXPECT_EQ(addIn_->Click(Module->EditItems2[2]->OfficeTag()), com::S_OK);
  EXPECT_TRUE(Runs.empty());
  EXPECT_TRUE(OptionsRuns.empty());
  // Failures is empty as well, so the stale index was passed over without raising anything to the
  // host.
  EXPECT_TRUE(Failures.empty());
}

TEST_F(AddInModule, ACommandThatFailsIsShownAndTheAddInGoesOn) {
  AddProfiles(2);
  RaisingProfile = ProfileName(0);
  Connect();
  // An exception from a sync run makes OnAction answer DISP_E_EXCEPTION. Its text goes to the
  // exception handler, not to a message box.
  EXPECT_EQ(addIn_->OnAction(Module->SyncSplitButton->Id()), com::DISP_E_EXCEPTION);
  EXPECT_EQ(Failures, std::vector<std::string>{"The server is down"});
  EXPECT_TRUE(Backend.Messages().empty());
  // The next command works.
  EXPECT_EQ(addIn_->OnAction(Module->SyncItems[1]->Id()), com::S_OK);
  EXPECT_EQ(Runs.back(), ProfileName(1));
}

TEST_F(AddInModule, TheButtonsGetTheirImages) {
  Connect();
  const struct {
    adx::TadxRibbonControl* Control;
    int Size;
  } cases[] = {{Module->SyncSplitButton, 32}, {Module->OptionsButton, 16}, {Module->HelpButton, 16},
               {Module->AddButton, 0},        {Module->RibbonGroup, 0},   {Module->adxRibbonTab1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Control->Id());
    std::string png;
    ASSERT_EQ(addIn_->GetImage(c.Control->Id(), &png), com::S_OK);
    if (c.Size == 0) {
      EXPECT_TRUE(png.empty());
      continue;
    }
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"));
    EXPECT_EQ(image.width(), c.Size);
  }
  // Glyphs 1 and 2 are different pictures, and glyph 3 yields an empty string.
  EXPECT_NE(GlyphPng(1), GlyphPng(2));
  EXPECT_TRUE(GlyphPng(3).empty());
}

TEST_F(AddInModule, TheFirstRibbonCallbackHidesTheCommandBar) {
  Connect(false);
  ASSERT_EQ(CommandBars().size(), 1u);
  EXPECT_TRUE(CommandBars()[0].Visible);
  EXPECT_EQ(CommandBars()[0].Controls[0].Caption, GetLangStr(102));
  EXPECT_EQ(CommandBars()[0].Controls[1].Caption, GetLangStr(105));

  // Asking for the tab's label is a ribbon callback. After it, the command bar is either removed
  // or hidden, so a host with a ribbon never shows both.
  EXPECT_EQ(Label(Module->adxRibbonTab1->Id()), GetLangStr(100));
  std::vector<TCommandBar> bars = CommandBars();
  EXPECT_TRUE(bars.empty() || !bars[0].Visible);
}

// Options from the tab and from the command bar: a new language shows on both at once.
TEST_F(AddInModule, OptionsInAnotherLanguageRetranslateTheTabAndTheCommandBar) {
  AddProfiles(1);
  enum { kTab, kCommandBar, kEditMenu };
  // Each route starts again from English with a new connection, and the disconnection at the end
  // of the loop body lets the next Connect start afresh.
  for (const int path : {kTab, kCommandBar, kEditMenu}) {
    SCOPED_TRACE(path == kTab ? "tab" : path == kCommandBar ? "command bar" : "edit menu");
    SetLanguageFile("");
    ASSERT_TRUE(InitLanguages());
    Connect();
    const std::string englishOptions = GetLangStr(105);
    OptionsLanguage = "German.lng";
    // The three routes are the tab's Options button through OnAction, the command bar's Options
    // through Click with its Office tag, and the first command-bar Edit entry.
    const com::HRESULT result = path == kTab          ? addIn_->OnAction(Module->OptionsButton->Id())
                                : path == kCommandBar ? addIn_->Click(Module->OptionsButton2->OfficeTag())
                                                      : addIn_->Click(Module->EditItems2[0]->OfficeTag());
    ASSERT_EQ(result, com::S_OK);
    EXPECT_EQ(OptionsRuns.back(), path == kEditMenu ? 0 : -1);
    const std::string germanOptions = GetLangStr(105);
    // Guards the checks below: if German returned the same string, they would pass without any
    // retranslation.
    ASSERT_NE(germanOptions, englishOptions);

    EXPECT_EQ(Module->OptionsButton->Caption, germanOptions);
    EXPECT_EQ(Module->adxRibbonTab1->Caption, GetLangStr(100));
    EXPECT_EQ(Module->RibbonGroup->Caption, GetLangStr(101));
    EXPECT_EQ(Module->AddButton->Caption, GetLangStr(103));
    EXPECT_EQ(Module->OptionsButton2->Caption, germanOptions);
    EXPECT_EQ(Module->SyncPopup->Caption, GetLangStr(102));
    EXPECT_EQ(Module->EditPopup2->Caption, GetLangStr(104));
    EXPECT_EQ(Label(Module->HelpButton->Id()), GetLangStr(106));
    ASSERT_EQ(addIn_->OnDisconnection(com::ext_dm_HostShutdown), com::S_OK);
  }
}

// Beside the add-in's own file, whatever the data folder is.
TEST_F(AddInModule, HelpOpensTheContentsOfTheHelpFileBesideTheModule) {
  // A per-process temporary folder serves as the data home, so the help file is found beside the
  // module and not in the data folder.
  const std::filesystem::path home = std::filesystem::temp_directory_path() / ("qb-help-" + std::to_string(::getpid()));
  ::setenv("QUILLBRIDGE_HOME", home.c_str(), 1);
  const std::string module = win::ModuleDir() + "libquillbridge_addin.so";
  ASSERT_TRUE(InitParams(module));
  InitHtmlHelpUnit();
  Connect();
  help::ClearHtmlHelpCalls();
  ASSERT_EQ(addIn_->OnAction(Module->HelpButton->Id()), com::S_OK);
  const std::vector<help::THtmlHelpCall> calls = help::RecentHtmlHelpCalls();
  // Help, the environment variable and the folder are cleaned up before the assertions, because a
  // failing ASSERT returns at once and would leave them behind.
  FinalizeHtmlHelpUnit();
  ::unsetenv("QUILLBRIDGE_HOME");
  std::filesystem::remove_all(home);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Command, help::HH_DISPLAY_TOC);
  EXPECT_EQ(calls[0].File, win::ModuleDir() + "quillbridge.chm");
}

}  // namespace
}  // namespace qb
