#pragma once
// TButton: a push button. The default button answers the Enter key, the cancel button the Escape
// key; a button with a modal result ends its modal form with that result when clicked.

#include "platform/ui/form.h"

namespace qb::ui {

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner) : TWinControl(owner, true) {}

  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value);
  TModalResult ModalResult = mrNone;

  // OnClick, then the modal result goes to the form. A failing OnClick leaves the form's
  // result alone, so a dialog whose OK handler failed stays open.
  void Click() override;

 private:
  bool default_ = false;
  bool cancel_ = false;
};

}  // namespace qb::ui
