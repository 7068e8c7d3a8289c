/*
 * Builds the add-in's ribbon tab and command bar once, in the constructor, and wires each
 * control's click to a handler that reads the global profile list under a TProfilesInUse guard and
 * runs the command through the injected TAddInCommands. Captions are not stored text. Each control
 * carries a negative Tag, and both PropertyChanging and the Translate walks turn it into
 * GetLangStr(-Tag). UpdateSyncMenus refreshes the fixed profile menus at startup, whenever the
 * Sync menu is created, after the wizard and after the options window closes with OK. The ribbon's
 * Edit menu is rebuilt from the whole list each time it opens.
 */
#include "addin/addin_module.h"

#include <filesystem>

#include "addin/module_start.h"
#include "addin/options.h"
#include "addin/profiles_in_use.h"
#include "addin/sync_commands.h"
#include "addin/wizard.h"
#include "foundation/lang.h"
#include "foundation/start_up.h"
#include "platform/help/help_system.h"
#include "platform/rtl/exception.h"
#include "platform/win/guid_text.h"
#include "platform/win/resources.h"
#include "platform/win/shell.h"
#include "resources/resource_ids.h"

namespace qb {
namespace {

using adx::TadxCommandBarControl;
using adx::TadxRibbonControl;
using com::TCommandBarControlKind;
using com::TRibbonControlKind;

// The fixed Ids of the tab's controls and Office tags of the command bar's: they stay the same
// from version to version, so that the host keeps what the user did to them.
constexpr const char* kTabId = "adxRibbonTab6C1D0E5A8F3B4C7D9E2A1B0C3D4E5F60";
constexpr const char* kGroupId = "adxRibbonGroup0A9B8C7D6E5F44A3B2C1D0E9F8A7B6C5";
constexpr const char* kSplitButtonId = "adxRibbonSplitButton7E2D4C6B8A0F41D3A5C7E9B1D3F5A7C9";
constexpr const char* kSyncMenuId = "adxRibbonMenu1F3E5D7C9B0A42E4B6D8F0A2C4E6B8D0";
// This is only a prefix: NumberedId appends the slot digit, so sync item 3 gets the prefix
// followed by "3".
constexpr const char* kSyncItemIdPrefix = "adxRibbonButton2B4D6F8A0C1E43F5A7B9D1C3E5F7A9B";
constexpr const char* kSeparatorId = "adxRibbonMenuSeparator3C5E7A9B1D2F44A6B8C0E2D4F6A8B0C";
constexpr const char* kAddId = "adxRibbonButton4D6F8B0C2E3A45B7C9D1F3E5A7B9C1D2";
constexpr const char* kEditMenuId = "adxRibbonMenu5E7A9C1D3F4B46C8D0E2A4F6B8C0D2E3";
constexpr const char* kOptionsId = "adxRibbonButton6F8B0D2E4A5C47D9E1F3B5A7C9D1E3F4";
constexpr const char* kHelpId = "adxRibbonButton7A9C1E3F5B6D48E0F2A4C6B8D0E2F4A5";

constexpr const char* kSyncPopupTag = "{8B0D2F4A-6C7E-49F1-A3B5-D7C9E1F3A5B6}";
// The prefixes lack their last hex digit and closing brace, which NumberedId supplies with the
// slot digit and the "}" suffix.
constexpr const char* kSyncItem2TagPrefix = "{9C1E3A5B-7D8F-4A02-B4C6-E8D0F2A4B6C";
constexpr const char* kAdd2Tag = "{AD2F4B6C-8E9A-4B13-C5D7-F9E1A3B5C7D8}";
constexpr const char* kEditPopup2Tag = "{BE3A5C7D-9FAB-4C24-D6E8-0AF2B4C6D8E9}";
constexpr const char* kEditItem2TagPrefix = "{CF4B6D8E-0ABC-4D35-E7F9-1B03C5D7E9F";
constexpr const char* kOptions2Tag = "{D05C7E9F-1BCD-4E46-F80A-2C14D6E8F0A1}";

// The Id (or Office tag) of entry i of a fixed profile menu: the prefix and one more digit.
std::string NumberedId(const char* Prefix, int Index, const char* Suffix = "") {
  // Indexing the literal picks a single character, so Index must lie from 0 to 9, which the
  // kMenuProfiles loops keep. Index 4 with suffix "}" ends the result in "4}".
  return std::string(Prefix) + "0123456789"[Index] + Suffix;
}

// The profiles in the global list now; none while there is no list.
int ProfileCount() { return SyncParamsList ? SyncParamsList->Count() : 0; }

// The success note after a completed run, shown by SyncClick once every profile has finished or by
// SyncOne for a single profile.
void ShowSyncDone() { ShowMessageBox(GetLangStr(203), GetLangStr(83), win::MB_ICONINFORMATION); }

void TranslateRibbonControl(TadxRibbonControl& Control) {
  // A Tag of -n selects language string n, and a control with Tag 0 or above keeps its caption.
  // The walk then recurses depth first into every child.
  if (Control.Tag < 0) Control.Caption = GetLangStr(-Control.Tag);
  for (int i = 0; i < Control.ControlCount(); ++i) TranslateRibbonControl(*Control.Controls(i));
}

// Applies the same negative-Tag rule to the command bar's controls, recursing into nested popups.
void TranslateCommandBarControl(TadxCommandBarControl& Control) {
  if (Control.Tag < 0) Control.Caption = GetLangStr(-Control.Tag);
  for (int i = 0; i < Control.ControlCount(); ++i) TranslateCommandBarControl(*Control.Controls(i));
}

}  // namespace

std::string GlyphPng(int ImageIndex) {
  // Images 0, 1 and 2 are the ImageIndex values given to SyncSplitButton, OptionsButton and
  // HelpButton.
  static const std::array<int, 3> kImages = {kSynchronizeImageResource, kSettingsImageResource, kHelpImageResource};
  // Any other index, such as -1 for a control without an image, yields empty bytes.
  if (ImageIndex < 0 || ImageIndex >= static_cast<int>(kImages.size())) return {};
  return win::ModuleResource(kImages[ImageIndex]);
}

std::string AddInHelpFile() {
  // The path is derived from the module's own file, so dir\module.dll gives dir\quillbridge.chm.
  return (std::filesystem::path(ModuleFileName()).parent_path() / "quillbridge.chm").string();
}

TAddInCommands DefaultAddInCommands() {
  // SyncProfile passes true, the same form SyncInWindow uses for a run in the status window.
  return {.ExecuteWizard = ExecuteWizard,
          .ExecuteOptionsDialog = ExecuteOptionsDialog,
          .SyncProfile = [](TSyncParams& Params) { return SyncProfile(Params, true); }};
}

// Each item handler passes Sender->Index() on as the profile index, and the ten items are added
// first in their menus, in profile order.
TAddInModule::TAddInModule(TAddInCommands Commands) : FCommands(std::move(Commands)) {
  AddInName = "CoAddIn";
  // Automatic runs only for a host that stays: one connected for a single command of its
  // command line must not meet one.
  OnCreate = [this](TadxCOMAddInModule*) { StartSyncProfiles(ConnectMode() != com::ext_cm_CommandLine); };
  // Stops the automatic runs that OnCreate started.
  OnDestroy = [](TadxCOMAddInModule*) { StopSyncProfiles(); };
  // Profile names and command bar captions are filled in only once the host reports that its
  // startup is complete.
  OnAddInStartupComplete = [this](TadxCOMAddInModule*) { StartupComplete(); };
  // The tab and the group share this callback, so the host's caption and image queries for them go
  // through PropertyChanging.
  const auto propertyChanging = [this](TadxRibbonControl* Sender, adx::TadxRibbonControlPropertyType PropType,
                                       adx::TadxPropertyValue& Value) { PropertyChanging(Sender, PropType, Value); };

  adxRibbonTab1 = AddRibbonTab(kTabId);
  // Translation replaces the fixed Caption below with language string 100.
  adxRibbonTab1->Tag = -100;
  adxRibbonTab1->Caption = "Quillbridge";
  // Limits the tab to Outlook's main explorer window.
  adxRibbonTab1->Ribbons = {"Microsoft.Outlook.Explorer"};
  adxRibbonTab1->OnPropertyChanging = propertyChanging;

  RibbonGroup = adxRibbonTab1->Add(TRibbonControlKind::Group, kGroupId);
  RibbonGroup->Tag = -101;
  RibbonGroup->OnPropertyChanging = propertyChanging;

  SyncSplitButton = RibbonGroup->Add(TRibbonControlKind::SplitButton, kSplitButtonId);
  SyncSplitButton->Tag = -102;
  // Image 0 is the Synchronize image, and PropertyChanging serves images only to Button and
  // SplitButton controls.
  SyncSplitButton->ImageIndex = 0;
  SyncSplitButton->Large = true;
  // The main part of the split button runs every profile, or opens the wizard when there is none.
  SyncSplitButton->OnClick = [this](TadxRibbonControl*) { SyncClick(); };

  SyncMenu = SyncSplitButton->AddMenu(kSyncMenuId);
  // Refreshing on each creation keeps the names in step with the list as it is when the menu
  // opens.
  SyncMenu->OnCreate = [this](adx::TadxRibbonMenu*) { UpdateSyncMenus(); };
  // Ten fixed slots; UpdateSyncMenus hides those beyond the profile count.
  for (int i = 0; i < kMenuProfiles; ++i) {
    SyncItems[i] = SyncMenu->Add(TRibbonControlKind::Button, NumberedId(kSyncItemIdPrefix, i));
    SyncItems[i]->OnClick = [this](TadxRibbonControl* Sender) { SyncItemClick(Sender->Index()); };
  }
  SyncMenu->Add(TRibbonControlKind::Separator, kSeparatorId);
  AddButton = SyncMenu->Add(TRibbonControlKind::Button, kAddId);
  AddButton->Tag = -103;
  AddButton->OnClick = [this](TadxRibbonControl*) { AddClick(); };
  EditMenu = SyncMenu->AddMenu(kEditMenuId);
  EditMenu->Tag = -104;
  // Its items are not fixed: EditMenuCreate rebuilds them from the whole list, with no limit of
  // ten.
  EditMenu->OnCreate = [this](adx::TadxRibbonMenu*) { EditMenuCreate(); };

  OptionsButton = RibbonGroup->Add(TRibbonControlKind::Button, kOptionsId);
  OptionsButton->Tag = -105;
  OptionsButton->ImageIndex = 1;
  OptionsButton->OnClick = [this](TadxRibbonControl*) { OptionsClick(); };
  HelpButton = RibbonGroup->Add(TRibbonControlKind::Button, kHelpId);
  HelpButton->Tag = -106;
  HelpButton->ImageIndex = 2;
  HelpButton->OnClick = [this](TadxRibbonControl*) { HelpClick(); };

  // The command bar repeats the sync, add, edit and options commands for hosts without a ribbon.
  // It sets no images and has no Help button.
  adxCommandBar1 = AddCommandBar("Quillbridge");
  SyncPopup = adxCommandBar1->Add(TCommandBarControlKind::Popup, kSyncPopupTag);
  // Uses the same tags as the ribbon controls, so both show the same language strings.
  SyncPopup->Tag = -102;
  for (int i = 0; i < kMenuProfiles; ++i) {
    SyncItems2[i] = SyncPopup->Add(TCommandBarControlKind::Button, NumberedId(kSyncItem2TagPrefix, i, "}"));
    SyncItems2[i]->OnClick = [this](TadxCommandBarControl* Sender) { SyncItemClick(Sender->Index()); };
  }
  AddButton2 = SyncPopup->Add(TCommandBarControlKind::Button, kAdd2Tag);
  AddButton2->Tag = -103;
  AddButton2->OnClick = [this](TadxCommandBarControl*) { AddClick(); };
  EditPopup2 = SyncPopup->Add(TCommandBarControlKind::Popup, kEditPopup2Tag);
  EditPopup2->Tag = -104;
  // Hidden until UpdateSyncMenus finds at least one profile.
  EditPopup2->Visible = false;
  for (int i = 0; i < kMenuProfiles; ++i) {
    EditItems2[i] = EditPopup2->Add(TCommandBarControlKind::Button, NumberedId(kEditItem2TagPrefix, i, "}"));
    EditItems2[i]->OnClick = [this](TadxCommandBarControl* Sender) { EditItemClick(Sender->Index()); };
  }
  OptionsButton2 = adxCommandBar1->Add(TCommandBarControlKind::Button, kOptions2Tag);
  OptionsButton2->Tag = -105;
  OptionsButton2->OnClick = [this](TadxCommandBarControl*) { OptionsClick(); };
}

// Runs when the host finishes starting, and again from OptionsClosed.
void TAddInModule::StartupComplete() {
  UpdateSyncMenus();
  TranslateCommandBar();
}

void TAddInModule::UpdateSyncMenus() {
  // Without a loaded list the menus keep their present state.
  if (!SyncParamsList) return;
  TProfilesInUse inUse;
  const int count = ProfileCount();
  EditMenu->Visible = count > 0;
  EditPopup2->Visible = count > 0;
  for (int i = 0; i < kMenuProfiles; ++i) {
    // Slot i shows profile i. With 3 profiles, slots 0 to 2 get names and slots 3 to 9 are hidden
    // with empty captions.
    const bool shown = i < count;
    const std::string name = shown ? SyncParamsList->SyncParams(i)->Name : std::string();
    SyncItems[i]->Visible = shown;
    SyncItems[i]->Caption = name;
    // The command bar's sync item and edit item in the same slot show the same profile.
    for (TadxCommandBarControl* item : {SyncItems2[i], EditItems2[i]}) {
      item->Visible = shown;
      item->Caption = name;
    }
  }
}

void TAddInModule::TranslateRibbon() {
  // The tab is not passed to TranslateRibbonControl, so its own caption is handled here before its
  // children are walked.
  if (adxRibbonTab1->Tag < 0) adxRibbonTab1->Caption = GetLangStr(-adxRibbonTab1->Tag);
  for (int i = 0; i < adxRibbonTab1->ControlCount(); ++i) TranslateRibbonControl(*adxRibbonTab1->Controls(i));
}

void TAddInModule::TranslateCommandBar() {
  // Only the bar's controls are walked; the bar itself keeps the caption given to AddCommandBar.
  for (int i = 0; i < adxCommandBar1->ControlCount(); ++i) TranslateCommandBarControl(*adxCommandBar1->Controls(i));
}

void TAddInModule::SyncClick() {
  TProfilesInUse inUse;
  // With no profile, Sync opens the wizard instead and refreshes the menus whether or not a
  // profile was created.
  if (ProfileCount() == 0) {
    FCommands.ExecuteWizard();
    UpdateSyncMenus();
    return;
  }
  // By index, each time against the list as it is now: it must not be read past its end.
  for (int i = 0; i < ProfileCount(); ++i)
    if (!FCommands.SyncProfile(*SyncParamsList->SyncParams(i))) return;
  // Reached only when every profile completed. A run returning false stops the rest without a
  // note, and a raised failure leaves this handler.
  ShowSyncDone();
}

// Ribbon and command bar items both pass their Sender->Index() here.
void TAddInModule::SyncItemClick(int Index) { SyncOne(Index); }

void TAddInModule::SyncOne(int Index) {
  TProfilesInUse inUse;
  // The menu was built from the list as it was; a profile that has gone since is not run.
  if (Index < 0 || Index >= ProfileCount()) return;
  // A failure raised by SyncProfile is not caught here; only a completed run shows the note.
  if (FCommands.SyncProfile(*SyncParamsList->SyncParams(Index))) ShowSyncDone();
}

void TAddInModule::AddClick() {
  TProfilesInUse inUse;
  // The menus are refreshed only when the wizard reports success.
  if (FCommands.ExecuteWizard()) UpdateSyncMenus();
}

void TAddInModule::EditMenuCreate() {
  TProfilesInUse inUse;
  // Clearing first keeps a reopened menu from gaining a second set of items.
  EditMenu->ClearControls();
  for (int i = 0; i < ProfileCount(); ++i) {
    // Each item gets a fresh Id from a new GUID on every opening, because the buttons are
    // recreated each time.
    TadxRibbonControl* item = EditMenu->Add(TRibbonControlKind::Button, "adxRibbonButton" + win::GUIDToPlainString(win::CoCreateGuid()));
    item->Caption = SyncParamsList->SyncParams(i)->Name;
    // EditItemClick checks the index against the list again, since the list may change while the
    // menu is open.
    item->OnClick = [this](TadxRibbonControl* Sender) { EditItemClick(Sender->Index()); };
  }
}

void TAddInModule::EditItemClick(int Index) {
  TProfilesInUse inUse;
  // Rejects an index from a menu built before the list shrank.
  if (Index < 0 || Index >= ProfileCount()) return;
  // The index selects that profile's page; captions and menus are refreshed only after OK.
  if (FCommands.ExecuteOptionsDialog(Index)) OptionsClosed();
}

void TAddInModule::OptionsClick() {
  TProfilesInUse inUse;
  // -1 opens the window without a chosen profile, as the command line's --options does without a
  // name.
  if (FCommands.ExecuteOptionsDialog(-1)) OptionsClosed();
}

// The options window closed with OK, opened from the tab, the command bar or an Edit menu: the
// language it may have chosen shows at once on the tab and the command bar, and the menus follow
// the profiles.
void TAddInModule::OptionsClosed() {
  TranslateRibbon();
  StartupComplete();
}

void TAddInModule::HelpClick() {
  help::THelpSystem& help = help::HelpSystem();
  // Each click points the help system at the add-in's file before asking for its contents.
  help.SetApplicationHelpFile(AddInHelpFile());
  help.HelpCommand(help::HELP_CONTENTS, 0);
}

void TAddInModule::PropertyChanging(TadxRibbonControl* Sender, adx::TadxRibbonControlPropertyType PropType,
                                    adx::TadxPropertyValue& Value) {
  // The host asks the ribbon: it shows the tab, so the command bar goes.
  adxCommandBar1->UseForRibbon = false;
  // Set on every query, so the bar is already hidden after the host's first ribbon request.
  adxCommandBar1->Visible = false;
  switch (PropType) {
    case adx::TadxRibbonControlPropertyType::rcptCaption:
      // The Value replaces the host's caption. The group's Tag -101, for example, gives language
      // string 101.
      if (Sender->Tag < 0) Value = GetLangStr(-Sender->Tag);
      break;
    case adx::TadxRibbonControlPropertyType::rcptGlyph:
      // Only buttons and split buttons with an image get PNG bytes; the tab, group and menus get
      // none.
      if (Sender->ImageIndex >= 0 &&
          (Sender->Kind() == TRibbonControlKind::Button || Sender->Kind() == TRibbonControlKind::SplitButton))
        Value = GlyphPng(Sender->ImageIndex);
      break;
    case adx::TadxRibbonControlPropertyType::rcptVisible:
      // Visibility stays as the control holds it.
      break;
  }
}

}  // namespace qb
