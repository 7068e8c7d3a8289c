/*
 * Builds the ribbon's control tree: each control owns its children through unique_ptr and points
 * to its parent, set in Adopt, through which both Add and AddMenu insert. Find and Describe walk
 * the tree depth first in insertion order.
 */
#include "platform/addin_host/ribbon_control.h"

#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"

namespace qb::adx {

TadxRibbonControl::TadxRibbonControl(com::TRibbonControlKind Kind, std::string Id) : FKind(Kind), FId(std::move(Id)) {}

TadxRibbonControl::~TadxRibbonControl() = default;

TadxRibbonControl* TadxRibbonControl::Controls(int Index) const {
  // E.g. with three children, index 3 or -1 throws EListError.
  if (Index < 0 || Index >= ControlCount())
    throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FControls[static_cast<size_t>(Index)].get();
}

int TadxRibbonControl::Index() const {
  if (!FParent) return -1;
  for (int i = 0; i < FParent->ControlCount(); ++i)
    if (FParent->FControls[static_cast<size_t>(i)].get() == this) return i;
  return -1;
}

TadxRibbonControl* TadxRibbonControl::Adopt(std::unique_ptr<TadxRibbonControl> Control) {
  // The parent is set before the move, while Control still holds the object.
  Control->FParent = this;
  FControls.push_back(std::move(Control));
  return FControls.back().get();
}

TadxRibbonControl* TadxRibbonControl::Add(com::TRibbonControlKind Kind, std::string Id) {
  return Adopt(std::make_unique<TadxRibbonControl>(Kind, std::move(Id)));
}

TadxRibbonMenu* TadxRibbonControl::AddMenu(std::string Id) {
  return static_cast<TadxRibbonMenu*>(Adopt(std::make_unique<TadxRibbonMenu>(std::move(Id))));
}

// Destroys the children and their subtrees; pointers Add returned for them no longer point to live
// controls.
void TadxRibbonControl::ClearControls() { FControls.clear(); }

TadxRibbonControl* TadxRibbonControl::Find(const std::string& Id) {
  if (FId == Id) return this;
  for (auto& control : FControls)
    if (TadxRibbonControl* found = control->Find(Id)) return found;
  return nullptr;
}

com::TRibbonControl TadxRibbonControl::Describe() const {
  com::TRibbonControl description{FKind, FId, Large, {}};
  for (const auto& control : FControls) description.Controls.push_back(control->Describe());
  return description;
}

}  // namespace qb::adx
