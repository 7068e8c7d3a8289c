/*
 * Builds tool bars from the add-in's ribbon tabs or, when there are none, from the command bars
 * the add-in reports. Labels, images and visibility are asked of the add-in on every build. Menus
 * are left empty and filled on aboutToShow, including nested menus and popups, so they show the
 * add-in's current state. Each command goes to the add-in through OnAction or Click and then
 * queues a full Refresh of the tool bars.
 */
#include "apps/qb-host/host_window.h"

#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace qb::host {
namespace {

QString Text(const std::string& Text) { return QString::fromStdString(Text); }

// The command-bar control of that Office tag among the bars' controls; null for none.
const com::TCommandBarControl* FindControl(const std::vector<com::TCommandBarControl>& Controls, const std::string& Tag) {
  // Depth first: a control's nested controls are searched before its later siblings, and the first
  // match in that order is returned.
  for (const com::TCommandBarControl& control : Controls) {
    if (control.OfficeTag == Tag) return &control;
    if (const com::TCommandBarControl* inner = FindControl(control.Controls, Tag)) return inner;
  }
  return nullptr;
}

}  // namespace

// Either interface pointer may be null when the add-in does not offer it; every use below checks
// it first.
THostWindow::THostWindow(com::THostedAddIn& AddIn, std::vector<com::TRibbonControl> Tabs)
    : FAddIn(AddIn),
      FTabs(std::move(Tabs)),
      FRibbon(AddIn.As<com::IRibbonCallbacks>(com::IID_IRibbonCallbacks)),
      FCommandBars(AddIn.As<com::ICommandBarSource>(com::IID_ICommandBarSource)) {
  setWindowTitle("Outlook");
  resize(640, 200);
  // The tool bars exist before the window is first shown.
  Refresh();
}

void THostWindow::Refresh() {
  // Each bar is detached from the window at once, but destroyed only later by the event loop.
  for (QToolBar* bar : findChildren<QToolBar*>()) {
    removeToolBar(bar);
    bar->deleteLater();
  }
  // Tabs take precedence: with any tab, the command bars are never asked for. Each tab becomes one
  // tool bar, with its groups' controls flattened into that one row.
  if (!FTabs.empty()) {
    for (const com::TRibbonControl& tab : FTabs) {
      QToolBar* bar = addToolBar(Text(Label(tab.Id)));
      bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
      for (const com::TRibbonControl& group : tab.Controls)
        for (const com::TRibbonControl& control : group.Controls) AddRibbonControl(*bar, control);
    }
    return;
  }
  // Without a command-bar source, bars stays empty and the window has no tool bar. Only visible
  // bars are added.
  std::vector<com::TCommandBar> bars;
  if (FCommandBars) FCommandBars->GetCommandBars(&bars);
  for (const com::TCommandBar& commandBar : bars) {
    if (!commandBar.Visible) continue;
    QToolBar* bar = addToolBar(Text(commandBar.Name));
    for (const com::TCommandBarControl& control : commandBar.Controls) AddCommandBarControl(*bar, control);
  }
}

std::string THostWindow::Label(const std::string& Id) const {
  std::string label;
  // The result of GetLabel is not checked, so an empty label is returned whenever nothing is
  // written.
  if (FRibbon) FRibbon->GetLabel(Id, &label);
  return label;
}

bool THostWindow::Visible(const std::string& Id) const {
  // The default is true, so a control is shown unless the add-in says otherwise.
  bool visible = true;
  if (FRibbon) FRibbon->GetVisible(Id, &visible);
  return visible;
}

void THostWindow::AddRibbonControl(QToolBar& Bar, const com::TRibbonControl& Control) {
  if (Control.Kind == com::TRibbonControlKind::Separator) {
    Bar.addSeparator();
    return;
  }
  auto* button = new QToolButton(&Bar);
  button->setText(Text(Label(Control.Id)));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setIconSize(Control.Large ? QSize(32, 32) : QSize(16, 16));
  std::string png;
  // The button gets an icon only when GetImage succeeds with non-empty bytes that decode as PNG;
  // otherwise it shows text only.
  if (FRibbon && com::SUCCEEDED(FRibbon->GetImage(Control.Id, &png)) && !png.empty()) {
    QPixmap pixmap;
    if (pixmap.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<uint>(png.size()), "PNG"))
      button->setIcon(QIcon(pixmap));
  }
  const std::string id = Control.Id;
  if (Control.Kind == com::TRibbonControlKind::SplitButton || Control.Kind == com::TRibbonControlKind::Menu) {
    // A split button's menu is the menu inside it; a menu is its own.
    std::string menuId = id;
    // If several inner menus exist, the last one's id wins. For example, a split button "sync"
    // holding menu "syncMenu" asks GetContent("syncMenu").
    for (const com::TRibbonControl& inner : Control.Controls)
      if (inner.Kind == com::TRibbonControlKind::Menu) menuId = inner.Id;
    auto* menu = new QMenu(button);
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu, menuId] { FillRibbonMenu(*menu, menuId); });
    button->setMenu(menu);
    // MenuButtonPopup gives the split button its own click plus an arrow; InstantPopup opens the
    // menu on any press.
    button->setPopupMode(Control.Kind == com::TRibbonControlKind::SplitButton ? QToolButton::MenuButtonPopup
                                                                            : QToolButton::InstantPopup);
  }
  if (Control.Kind != com::TRibbonControlKind::Menu)
    QObject::connect(button, &QToolButton::clicked, this, [this, id] { Action(id); });
  // Visibility is read once per build, so a change shows after the next Refresh.
  button->setVisible(Visible(id));
  Bar.addWidget(button);
}

void THostWindow::FillRibbonMenu(QMenu& Menu, const std::string& MenuId) {
  // Cleared first because this runs on every opening. If GetContent fails, the menu stays empty.
  Menu.clear();
  std::vector<com::TRibbonControl> entries;
  if (!FRibbon || com::FAILED(FRibbon->GetContent(MenuId, &entries))) return;
  for (const com::TRibbonControl& entry : entries) {
    // Entries reported hidden are skipped, separators included.
    if (!Visible(entry.Id)) continue;
    const std::string id = entry.Id;
    switch (entry.Kind) {
      case com::TRibbonControlKind::Separator:
        Menu.addSeparator();
        break;
      case com::TRibbonControlKind::Menu: {
        QMenu* inner = Menu.addMenu(Text(Label(id)));
        // A nested menu is filled the same way with its own id, only when it opens.
        QObject::connect(inner, &QMenu::aboutToShow, this, [this, inner, id] { FillRibbonMenu(*inner, id); });
        break;
      }
      default:
        QObject::connect(Menu.addAction(Text(Label(id))), &QAction::triggered, this, [this, id] { Action(id); });
        break;
    }
  }
}

void THostWindow::AddCommandBarControl(QToolBar& Bar, const com::TCommandBarControl& Control) {
  // Hidden command-bar controls are not created at all, unlike ribbon buttons, which are created
  // and then hidden.
  if (!Control.Visible) return;
  auto* button = new QToolButton(&Bar);
  button->setText(Text(Control.Caption));
  const std::string tag = Control.OfficeTag;
  if (Control.Kind == com::TCommandBarControlKind::Popup) {
    auto* menu = new QMenu(button);
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu, tag] { FillCommandBarPopup(*menu, tag); });
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
  } else {
    QObject::connect(button, &QToolButton::clicked, this, [this, tag] { Click(tag); });
  }
  Bar.addWidget(button);
}

void THostWindow::FillCommandBarPopup(QMenu& Menu, const std::string& OfficeTag) {
  Menu.clear();
  std::vector<com::TCommandBar> bars;
  if (!FCommandBars || com::FAILED(FCommandBars->GetCommandBars(&bars))) return;
  const com::TCommandBarControl* popup = nullptr;
  // The popup is looked up again by tag in the current bars, and the first bar holding it wins.
  // Its pointer points into bars, so it is valid only within this call.
  for (const com::TCommandBar& bar : bars)
    if (!popup) popup = FindControl(bar.Controls, OfficeTag);
  // A popup the add-in no longer reports leaves the menu empty.
  if (!popup) return;
  for (const com::TCommandBarControl& control : popup->Controls) {
    if (!control.Visible) continue;
    const std::string tag = control.OfficeTag;
    if (control.Kind == com::TCommandBarControlKind::Popup) {
      QMenu* inner = Menu.addMenu(Text(control.Caption));
      QObject::connect(inner, &QMenu::aboutToShow, this, [this, inner, tag] { FillCommandBarPopup(*inner, tag); });
    } else {
      QObject::connect(Menu.addAction(Text(control.Caption)), &QAction::triggered, this, [this, tag] { Click(tag); });
    }
  }
}

void THostWindow::Action(const std::string& Id) {
  // A failing command has shown its message itself; the window stays.
  if (FRibbon) FRibbon->OnAction(Id);
  // Not while the menu that called is still on the stack.
  QTimer::singleShot(0, this, [this] { Refresh(); });
}

// Mirrors Action for command bars, with the same deferred Refresh.
void THostWindow::Click(const std::string& OfficeTag) {
  if (FCommandBars) FCommandBars->Click(OfficeTag);
  QTimer::singleShot(0, this, [this] { Refresh(); });
}

}  // namespace qb::host
