#include "platform/ui/win_control.h"

#include <algorithm>

#include "platform/rtl/format.h"
#include "platform/ui/form.h"

namespace qb::ui {

TWinControl::~TWinControl() {
  // Children first: their peers go before this control's peer, which holds them.
  while (!controls_.empty()) delete controls_.back();
  if (TWinControl* parent = Parent()) std::erase(parent->tabList_, this);
}

TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return controls_[static_cast<size_t>(index)];
}

void TWinControl::AlignControls() {
  int top = 0, bottom = ClientHeight();
  auto place = [&](TAlign align) {
    for (TControl* c : controls_) {
      if (c->align_ != align || !c->visible_) continue;
      // Assigned directly: SetBounds on an aligned control would align the parent again.
      int height = c->height_;
      TRect r;
      if (align == TAlign::alTop) r = {0, top, ClientWidth(), top + height}, top += height;
      else if (align == TAlign::alBottom) r = {0, bottom - height, ClientWidth(), bottom}, bottom -= height;
      else r = {0, top, ClientWidth(), std::max(top, bottom)};
      if (r == c->BoundsRect()) continue;
      c->left_ = r.Left, c->top_ = r.Top, c->width_ = r.Width(), c->height_ = r.Height();
      c->Changed();
      c->BoundsChanged();
    }
  };
  place(TAlign::alTop);
  place(TAlign::alBottom);
  place(TAlign::alClient);
}

bool TWinControl::CanFocus() const {
  if (!Showing()) return false;
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const {
  TForm* form = ParentForm();
  return form && form->ActiveControl() == this;
}

void TWinControl::SetFocus() {
  TForm* form = ParentForm();
  if (!form || !CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  form->SetActiveControl(this);
}

int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  const auto& list = Parent()->tabList_;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  if (!Parent()) return;
  auto& list = Parent()->tabList_;
  std::erase(list, this);
  order = std::clamp(order, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + order, this);
}

void TWinControl::SetTabStop(bool tabStop) { Assign(tabStop_, tabStop); }

std::vector<TWinControl*> TWinControl::TabOrderList() const {
  std::vector<TWinControl*> list;
  AddTabOrderList(list);
  return list;
}

void TWinControl::AddTabOrderList(std::vector<TWinControl*>& list) const {
  for (TWinControl* c : tabList_) {
    list.push_back(c);
    c->AddTabOrderList(list);
  }
}

void TWinControl::CreatePeers() {
  TControl::CreatePeers();
  if (!Peer()) return;
  for (TControl* c : controls_) c->CreatePeers();
}

void TWinControl::DestroyPeers() {
  for (TControl* c : controls_) c->DestroyPeers();
  TControl::DestroyPeers();
}

void TWinControl::FontChanged() {
  Changed();
  for (TControl* c : controls_)
    if (c->ParentFont()) c->FontChanged();
}

}  // namespace qb::ui
