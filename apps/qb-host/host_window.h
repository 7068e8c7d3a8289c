#pragma once
// qb-host's window, in place of Outlook's: the add-in's ribbon tab as a tool bar, or, for a
// host without a ribbon, its command bars. Captions, images and visibility are asked of the
// add-in each time they show (a menu when it opens, the tool bar after every command), so
// that what a command changed, such as the language, shows at once.
//
//   ribbon         a group's controls in a row; a split button as a button with a menu
//                  (its own click, and the menu built when it opens); a menu as a button
//                  with a menu built when it opens; a button as a button
//   command bars   one tool bar each; a popup as a button with a menu; a button as a button

#include <QMainWindow>
#include <string>
#include <vector>

#include "platform/addin_host/hosted_addin.h"

class QMenu;
class QToolBar;

namespace qb::host {

class THostWindow : public QMainWindow {
 public:
  // Tabs: what GetCustomUI gave; none shows the add-in's command bars.
  THostWindow(com::THostedAddIn& AddIn, std::vector<com::TRibbonControl> Tabs);

  // Builds the tool bars again from what the add-in says now.
  void Refresh();

 private:
  void AddRibbonControl(QToolBar& Bar, const com::TRibbonControl& Control);
  void FillRibbonMenu(QMenu& Menu, const std::string& MenuId);
  void AddCommandBarControl(QToolBar& Bar, const com::TCommandBarControl& Control);
  void FillCommandBarPopup(QMenu& Menu, const std::string& OfficeTag);
  std::string Label(const std::string& Id) const;
  bool Visible(const std::string& Id) const;
  // Runs a command; afterwards the tool bars show what it changed.
  void Action(const std::string& Id);
  void Click(const std::string& OfficeTag);

  com::THostedAddIn& FAddIn;
  std::vector<com::TRibbonControl> FTabs;
  com::TComPtr<com::IRibbonCallbacks> FRibbon;
  com::TComPtr<com::ICommandBarSource> FCommandBars;
};

}  // namespace qb::host
