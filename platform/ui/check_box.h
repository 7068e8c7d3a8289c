#pragma once
// TCheckBox: a caption with a tick. Every change of the tick, by the user or by code, fires
// OnClick.

#include "platform/ui/win_control.h"

namespace qb::ui {

class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* owner) : TWinControl(owner, true) {}

  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  // What a click of the user does.
  void Toggle() { SetChecked(!checked_); }

 private:
  bool checked_ = false;
};

}  // namespace qb::ui
