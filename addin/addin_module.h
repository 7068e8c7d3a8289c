#pragma once
// TAddInModule: the add-in as Outlook (here qb-host) sees it. Connecting starts the profiles and
// the message-store session (StartSyncProfiles), disconnecting stops them. One ribbon tab and one
// command bar, for hosts without a ribbon, run the synchronisation, the new-profile wizard, the
// options window and help. Every caption comes from the language file by the control's negative
// tag (text -Tag).
//
// The tab: a group with the Sync split button (its menu: the first ten profiles, a separator, Add
// and the Edit menu of every profile, built each time it opens), Options and Help. The command
// bar: the Sync popup (ten profiles, Add, the Edit popup of ten profiles) and Options. The bar
// goes as soon as the host asks the ribbon for a caption or an image: that host shows the tab.
//
// The handlers run on the host's user-interface thread. While one of them uses the profile list
// (a menu built, a dialog or a run open), the automatic runs wait (TProfilesInUse).

#include <array>
#include <functional>
#include <string>

#include "foundation/sync_params.h"
#include "platform/addin_host/com_addin_module.h"

namespace qb {

// How many profiles the fixed menus show; the ribbon's Edit menu shows every profile.
inline constexpr int kMenuProfiles = 10;

// The images of the tab: image 0 is the large "Synchronize" image, image n > 0 the small image
// n - 1 ("Settings", "Help"). PNG bytes; empty for -1 and for an image the lists lack.
std::string GlyphPng(int ImageIndex);

// What the commands open and run. The add-in's own routines by default; the hooks are there for
// the tests of the commands.
struct TAddInCommands {
  std::function<bool()> ExecuteWizard;
  std::function<bool(int SyncIndex)> ExecuteOptionsDialog;
  // A run the user started, in the status window: whether it completed; a failure raises.
  std::function<bool(TSyncParams& Params)> SyncProfile;
};
TAddInCommands DefaultAddInCommands();

class TAddInModule : public adx::TadxCOMAddInModule {
 public:
  explicit TAddInModule(TAddInCommands Commands = DefaultAddInCommands());

  adx::TadxRibbonTab* adxRibbonTab1;
  adx::TadxRibbonControl* RibbonGroup;
  adx::TadxRibbonControl* SyncSplitButton;
  adx::TadxRibbonMenu* SyncMenu;
  std::array<adx::TadxRibbonControl*, kMenuProfiles> SyncItems{};
  adx::TadxRibbonControl* AddButton;
  adx::TadxRibbonMenu* EditMenu;
  adx::TadxRibbonControl* OptionsButton;
  adx::TadxRibbonControl* HelpButton;

  adx::TadxCommandBar* adxCommandBar1;
  adx::TadxCommandBarControl* SyncPopup;
  std::array<adx::TadxCommandBarControl*, kMenuProfiles> SyncItems2{};
  adx::TadxCommandBarControl* AddButton2;
  adx::TadxCommandBarControl* EditPopup2;
  std::array<adx::TadxCommandBarControl*, kMenuProfiles> EditItems2{};
  adx::TadxCommandBarControl* OptionsButton2;

  // The profile menus as the list is now: the first ten profiles in the fixed menus, Edit shown
  // only when there is a profile. Nothing while there is no list.
  void UpdateSyncMenus();
  // The tab's captions again, from the language now chosen.
  void TranslateRibbon();
  // The command bar's captions again.
  void TranslateCommandBar();

  // The command handlers, as the controls call them.
  void SyncClick();
  void SyncItemClick(int Index);
  void AddClick();
  void EditMenuCreate();
  void EditItemClick(int Index);
  void OptionsClick();
  void HelpClick();
  void PropertyChanging(adx::TadxRibbonControl* Sender, adx::TadxRibbonControlPropertyType PropType,
                        adx::TadxPropertyValue& Value);

 private:
  void StartupComplete();
  void OptionsClosed();
  // Runs the profile the user chose; the success note when it completed.
  void SyncOne(int Index);

  TAddInCommands FCommands;
};

// The help file: "quillbridge.chm" beside the add-in's module file.
std::string AddInHelpFile();

}  // namespace qb
