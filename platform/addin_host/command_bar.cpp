/*
 * Builds and walks the command-bar tree. A bar owns its top controls and each popup owns its
 * children through unique_ptr, so destroying an owner frees its subtree. Controls added to a bar
 * keep a null parent, which makes Index answer -1 for them, while popup children point back to
 * their popup. Describe copies the tree, depth first, into the plain structs the host reads.
 */
#include "platform/addin_host/command_bar.h"

#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"

namespace qb::adx {
namespace {

template <typename List>
TadxCommandBarControl* At(const List& controls, int Index) {
  // Index is checked as int before the size_t cast, so -1 fails here instead of wrapping to a huge
  // index.
  if (Index < 0 || static_cast<size_t>(Index) >= controls.size())
    throw EListError(Format("List index out of bounds (%d)", {Index}));
  return controls[static_cast<size_t>(Index)].get();
}

template <typename List>
TadxCommandBarControl* FindIn(const List& controls, const std::string& OfficeTag) {
  // Depth first, in insertion order: the first match wins when tags repeat.
  for (auto& control : controls)
    if (TadxCommandBarControl* found = control->Find(OfficeTag)) return found;
  return nullptr;
}

}  // namespace

TadxCommandBarControl* TadxCommandBarControl::Controls(int Index) const { return At(FControls, Index); }

int TadxCommandBarControl::Index() const {
  if (!FParent) return -1;
  // Linear search of the parent's list; a control not found in it gives -1.
  for (int i = 0; i < FParent->ControlCount(); ++i)
    if (FParent->Controls(i) == this) return i;
  return -1;
}

TadxCommandBarControl* TadxCommandBarControl::Add(com::TCommandBarControlKind Kind, std::string OfficeTag) {
  FControls.push_back(std::make_unique<TadxCommandBarControl>(Kind, std::move(OfficeTag)));
  FControls.back()->FParent = this;
  return FControls.back().get();
}

TadxCommandBarControl* TadxCommandBarControl::Find(const std::string& OfficeTag) {
  return FOfficeTag == OfficeTag ? this : FindIn(FControls, OfficeTag);
}

com::TCommandBarControl TadxCommandBarControl::Describe() const {
  com::TCommandBarControl description{FKind, FOfficeTag, Caption, Visible, {}};
  for (const auto& control : FControls) description.Controls.push_back(control->Describe());
  return description;
}

TadxCommandBarControl* TadxCommandBar::Controls(int Index) const { return At(FControls, Index); }

TadxCommandBarControl* TadxCommandBar::Add(com::TCommandBarControlKind Kind, std::string OfficeTag) {
  FControls.push_back(std::make_unique<TadxCommandBarControl>(Kind, std::move(OfficeTag)));
  return FControls.back().get();
}

TadxCommandBarControl* TadxCommandBar::Find(const std::string& OfficeTag) { return FindIn(FControls, OfficeTag); }

com::TCommandBar TadxCommandBar::Describe() const {
  com::TCommandBar description{FCommandBarName, Visible, {}};
  for (const auto& control : FControls) description.Controls.push_back(control->Describe());
  return description;
}

}  // namespace qb::adx
