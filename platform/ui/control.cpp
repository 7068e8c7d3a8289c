#include "platform/ui/control.h"

#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/form.h"

namespace qb::ui {

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
  DestroyPeers();
  if (parent_) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  for (TControl* p = parent; p; p = p->parent_)
    if (p == this) throw EInvalidOperation("A control cannot be placed inside itself");
  DestroyPeers();
  auto* self = dynamic_cast<TWinControl*>(this);
  if (TWinControl* old = parent_) {
    std::erase(old->controls_, this);
    if (self) std::erase(old->tabList_, self);
    parent_ = nullptr;
    if (align_ != TAlign::alNone) old->AlignControls();
  }
  parent_ = parent;
  if (parent_) {
    parent_->controls_.push_back(this);
    if (self) parent_->tabList_.push_back(self);
    if (align_ != TAlign::alNone) parent_->AlignControls();
  }
  if (parentFont_) FontChanged();  // the new parent's font
  CreatePeers();
}

TForm* TControl::ParentForm() const {
  const TControl* top = this;
  while (top->parent_) top = top->parent_;
  return dynamic_cast<TForm*>(const_cast<TControl*>(top));
}

void TControl::SetBounds(int left, int top, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Changed();
  BoundsChanged();
  if (parent_ && align_ != TAlign::alNone) parent_->AlignControls();
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  if (parent_) parent_->AlignControls();
}

void TControl::SetVisible(bool visible) {
  if (!Assign(visible_, visible)) return;
  if (parent_ && align_ != TAlign::alNone) parent_->AlignControls();
}

bool TControl::Showing() const { return visible_ && parent_ && parent_->Showing(); }

void TControl::SetEnabled(bool enabled) { Assign(enabled_, enabled); }

void TControl::SetHint(const std::string& hint) { Assign(hint_, hint); }

void TControl::SetText(const std::string& text) { Assign(text_, text); }

const TFont& TControl::Font() const { return parentFont_ && parent_ ? parent_->Font() : font_; }

void TControl::SetFont(const TFont& font) {
  font_ = font;
  parentFont_ = false;
  FontChanged();
}

void TControl::SetCursor(TCursor cursor) { Assign(cursor_, cursor); }

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::SetPeer(std::unique_ptr<TControlPeer> peer) { peer_ = std::move(peer); }

void TControl::CreatePeers() {
  TBackend* backend = Application().Backend();
  if (!backend || peer_ || (parent_ && !parent_->Peer())) return;
  if (!parent_ && !dynamic_cast<TForm*>(this)) return;
  backend->CreatePeer(*this);
}

void TControl::DestroyPeers() { peer_.reset(); }

void TControl::Changed() {
  if (peer_) peer_->Changed();
}

}  // namespace qb::ui
