#pragma once
// TWinControl: a control that holds other controls (forms, panels, sheets, page controls) and
// that can take the keyboard focus (edits, buttons, lists).

#include <vector>

#include "platform/ui/control.h"

namespace qb::ui {

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner, bool tabStop = false) : TControl(owner), tabStop_(tabStop) {}
  // Frees every control inside, whoever owns it.
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  // EListError outside the list.
  TControl* Controls(int index) const;

  virtual int ClientWidth() const { return Width(); }
  virtual int ClientHeight() const { return Height(); }

  // Lays out the aligned controls inside: alTop from the top down, alBottom from the bottom up,
  // alClient in what remains, in the order the controls were added.
  void AlignControls();

  // Focus: shown and enabled, with every parent enabled.
  bool CanFocus() const;
  bool Focused() const;
  // Raises EInvalidOperation when the control cannot take the focus.
  void SetFocus();
  // The focus leaves this control for another of its form (or for none).
  TNotifyEvent OnExit;

  // The Tab key moves the focus to the next control in tab order that is a tab stop and can take
  // the focus. The tab order is the place among the parent's controls, counted from 0 in the
  // order they were placed; setting it moves the control there and the others along (-1 without
  // a parent). Controls the user types into or presses are tab stops; containers are not.
  int TabOrder() const;
  void SetTabOrder(int order);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool tabStop);
  // Every control inside, in tab order: each control followed by those inside it.
  std::vector<TWinControl*> TabOrderList() const;

  void CreatePeers() override;
  void DestroyPeers() override;

 protected:
  void BoundsChanged() override { AlignControls(); }
  void FontChanged() override;

 private:
  friend class TControl;
  void AddTabOrderList(std::vector<TWinControl*>& list) const;

  std::vector<TControl*> controls_;
  std::vector<TWinControl*> tabList_;
  bool tabStop_;
};

}  // namespace qb::ui
