#pragma once
// The command bar of hosts without a ribbon, as an add-in module holds it: a named bar of
// buttons and popups, each control with an Office tag (a GUID text, fixed), a Tag and a
// caption. The host reads the bar as it is (Describe) and reports clicks by Office tag.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/addin_host/office_addin.h"

namespace qb::adx {

class TadxCommandBarControl;
using TadxCommandBarClickEvent = std::function<void(TadxCommandBarControl* Sender)>;

class TadxCommandBarControl {
 public:
  TadxCommandBarControl(com::TCommandBarControlKind Kind, std::string OfficeTag) : FKind(Kind), FOfficeTag(std::move(OfficeTag)) {}
  TadxCommandBarControl(const TadxCommandBarControl&) = delete;
  TadxCommandBarControl& operator=(const TadxCommandBarControl&) = delete;

  com::TCommandBarControlKind Kind() const { return FKind; }
  const std::string& OfficeTag() const { return FOfficeTag; }
  TadxCommandBarControl* Parent() const { return FParent; }

  int Tag = 0;
  std::string Caption;
  bool Visible = true;
  TadxCommandBarClickEvent OnClick;

  // A popup's controls. EListError outside the list.
  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TadxCommandBarControl* Controls(int Index) const;
  // The control's position among its popup's controls; -1 for one directly on the bar.
  int Index() const;
  TadxCommandBarControl* Add(com::TCommandBarControlKind Kind, std::string OfficeTag);

  // This control or one inside it with that Office tag; null for none.
  TadxCommandBarControl* Find(const std::string& OfficeTag);
  com::TCommandBarControl Describe() const;

 private:
  com::TCommandBarControlKind FKind;
  std::string FOfficeTag;
  TadxCommandBarControl* FParent = nullptr;
  std::vector<std::unique_ptr<TadxCommandBarControl>> FControls;
};

class TadxCommandBar {
 public:
  explicit TadxCommandBar(std::string CommandBarName) : FCommandBarName(std::move(CommandBarName)) {}
  TadxCommandBar(const TadxCommandBar&) = delete;
  TadxCommandBar& operator=(const TadxCommandBar&) = delete;

  const std::string& CommandBarName() const { return FCommandBarName; }
  bool Visible = true;
  // Shown also by a host that has a ribbon; once False, a host that asked for the ribbon no
  // longer gets the bar.
  bool UseForRibbon = true;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  // EListError outside the list.
  TadxCommandBarControl* Controls(int Index) const;
  TadxCommandBarControl* Add(com::TCommandBarControlKind Kind, std::string OfficeTag);

  TadxCommandBarControl* Find(const std::string& OfficeTag);
  com::TCommandBar Describe() const;

 private:
  std::string FCommandBarName;
  std::vector<std::unique_ptr<TadxCommandBarControl>> FControls;
};

}  // namespace qb::adx
