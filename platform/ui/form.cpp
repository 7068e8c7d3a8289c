#include "platform/ui/form.h"

#include <algorithm>

#include "platform/ui/application.h"

namespace qb::ui {

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  TControl::SetVisible(false);
  Application().AddForm(this);
}

TForm::~TForm() {
  Application().RemoveForm(this);
  // Children and their peers go first (TWinControl), but the form's own peer must not outlive
  // the parts of the form it reads.
  DestroyPeers();
}

void TForm::SetVisible(bool visible) {
  if (visible == Visible()) return;
  if (!Application().IsUIThread())
    throw EInvalidOperation("Windows are shown and hidden only on the user-interface thread");
  if (visible) {
    TControl::SetVisible(true);
    try {
      if (OnShow) OnShow(this);
    } catch (...) {
      TControl::SetVisible(false);
      throw;
    }
    CreatePeers();
    if (Peer()) Peer()->Changed();
    Application().SetActiveForm(this);
    if (!activeControl_ || !activeControl_->CanFocus()) SelectNext(nullptr);
  } else {
    TControl::SetVisible(false);
    if (Application().ActiveForm() == this) Application().SetActiveForm(nullptr);
    if (OnHide) OnHide(this);
  }
}

TModalResult TForm::ShowModal() {
  if (Visible() || modal_) throw EInvalidOperation("Cannot make a visible window modal");
  TBackend* backend = Application().Backend();
  if (!backend) throw EInvalidOperation("There is no user interface to show the window \"" + Caption() + "\"");
  modalResult_ = mrNone;
  modal_ = true;
  TTaskWindowList disabled = Application().DisableTaskWindows(this);
  try {
    SetVisible(true);
    backend->RunModal(*this);
  } catch (...) {
    modal_ = false;
    Application().EnableTaskWindows(disabled);
    SetVisible(false);
    throw;
  }
  modal_ = false;
  if (modalResult_ == mrNone) modalResult_ = mrCancel;
  Application().EnableTaskWindows(disabled);
  SetVisible(false);
  return modalResult_;
}

void TForm::Close() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (!canClose) return;
  if (modal_) modalResult_ = mrCancel;
  else SetVisible(false);
}

void TForm::Activate() {
  if (!Visible()) return;
  Application().SetActiveForm(this);
  if (Peer()) Peer()->Activate();
}

void TForm::Repaint() {
  if (Peer()) Peer()->Repaint();
}

bool TForm::SaveImage(const std::string& pngPath) {
  return Peer() && Peer()->SaveImage(pngPath);
}

void TForm::SetActiveControl(TWinControl* control) { MoveFocus(control, true); }

void TForm::FocusMovedTo(TWinControl* control) { MoveFocus(control, false); }

void TForm::MoveFocus(TWinControl* control, bool tellPeer) {
  if (control && (control == this || control->ParentForm() != this)) return;
  if (control != activeControl_) {
    TWinControl* left = activeControl_;
    activeControl_ = control;
    if (control) control->FreeNotification(this);
    if (left && left->OnExit) left->OnExit(left);
  }
  if (tellPeer && control && control->Peer()) control->Peer()->SetFocus();
}

bool TForm::SelectNext(TWinControl* current, bool forward) {
  std::vector<TWinControl*> list = TabOrderList();
  int n = static_cast<int>(list.size());
  auto at = std::find(list.begin(), list.end(), current);
  int start = at != list.end() ? static_cast<int>(at - list.begin()) : forward ? -1 : n;
  for (int step = 1; step <= n; ++step) {
    TWinControl* c = list[static_cast<size_t>(((start + (forward ? step : -step)) % n + n) % n)];
    if (c != current && c->TabStop() && c->CanFocus()) {
      SetActiveControl(c);
      return true;
    }
  }
  return false;
}

void TForm::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component == activeControl_) activeControl_ = nullptr;
}

}  // namespace qb::ui
