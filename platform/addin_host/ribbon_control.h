#pragma once
// The ribbon's components as an add-in module holds them: a tab with its groups, split buttons,
// menus, buttons and separators, each with a fixed Id, a Tag, a caption, an image index and
// events. The module describes them to the host (TadxAddin) and answers the host's questions
// about them through OnPropertyChanging: a control's handler, else the nearest one of the
// controls it lies in, may change the value the host is given.

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/addin_host/office_addin.h"

namespace qb::adx {

enum class TadxRibbonControlPropertyType { rcptCaption, rcptGlyph, rcptVisible };

// What the host asks for: a caption's text or an image's PNG bytes (empty for none), or
// visibility.
using TadxPropertyValue = std::variant<std::string, bool>;

class TadxRibbonControl;
class TadxRibbonMenu;

using TadxRibbonClickEvent = std::function<void(TadxRibbonControl* Sender)>;
using TadxPropertyChangingEvent =
    std::function<void(TadxRibbonControl* Sender, TadxRibbonControlPropertyType PropType, TadxPropertyValue& Value)>;
using TadxRibbonMenuCreateEvent = std::function<void(TadxRibbonMenu* Sender)>;

class TadxRibbonControl {
 public:
  TadxRibbonControl(com::TRibbonControlKind Kind, std::string Id);
  virtual ~TadxRibbonControl();
  TadxRibbonControl(const TadxRibbonControl&) = delete;
  TadxRibbonControl& operator=(const TadxRibbonControl&) = delete;

  com::TRibbonControlKind Kind() const { return FKind; }
  const std::string& Id() const { return FId; }
  TadxRibbonControl* Parent() const { return FParent; }

  int Tag = 0;
  std::string Caption;
  // The module's image of that number; -1 for none.
  int ImageIndex = -1;
  bool Large = false;
  bool Visible = true;
  TadxRibbonClickEvent OnClick;
  TadxPropertyChangingEvent OnPropertyChanging;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  // EListError outside the list.
  TadxRibbonControl* Controls(int Index) const;
  // The control's position among its parent's controls; -1 for a control without parent.
  int Index() const;
  // Appends a control of that kind (a menu: AddMenu) and returns it.
  TadxRibbonControl* Add(com::TRibbonControlKind Kind, std::string Id);
  TadxRibbonMenu* AddMenu(std::string Id);
  // Frees the controls inside this one.
  void ClearControls();

  // This control or one inside it with that Id; null for none.
  TadxRibbonControl* Find(const std::string& Id);
  com::TRibbonControl Describe() const;

 private:
  TadxRibbonControl* Adopt(std::unique_ptr<TadxRibbonControl> Control);

  com::TRibbonControlKind FKind;
  std::string FId;
  TadxRibbonControl* FParent = nullptr;
  std::vector<std::unique_ptr<TadxRibbonControl>> FControls;
};

class TadxRibbonMenu : public TadxRibbonControl {
 public:
  explicit TadxRibbonMenu(std::string Id) : TadxRibbonControl(com::TRibbonControlKind::Menu, std::move(Id)) {}
  // Each time the menu opens, before the host reads its entries.
  TadxRibbonMenuCreateEvent OnCreate;
};

// A tab: the ribbons it is shown on (the host's ribbon ids).
class TadxRibbonTab : public TadxRibbonControl {
 public:
  explicit TadxRibbonTab(std::string Id) : TadxRibbonControl(com::TRibbonControlKind::Tab, std::move(Id)) {}
  std::vector<std::string> Ribbons;
};

}  // namespace qb::adx
