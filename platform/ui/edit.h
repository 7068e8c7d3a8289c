#pragma once
// TEdit: a one-line text box. Every change of its text, by the user or by code, fires OnChange.

#include "platform/ui/win_control.h"

namespace qb::ui {

class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner) : TWinControl(owner, true) {}

  void SetText(const std::string& text) override;

  // Shown in place of every character when not '\0' (passwords).
  char PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(char c);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);

  TNotifyEvent OnChange;

 private:
  char passwordChar_ = '\0';
  bool readOnly_ = false;
};

}  // namespace qb::ui
