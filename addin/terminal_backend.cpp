/*
 * Runs the headless backend's modal loop and message boxes, but first presses each modal form's
 * default button and echoes every message box to the stream.
 */
#include "addin/terminal_backend.h"

#include <algorithm>

namespace qb {
namespace {

ui::TButton* DefaultButton(ui::TComponent& Owner) {
  for (int i = 0; i < Owner.ComponentCount(); ++i) {
    auto* button = dynamic_cast<ui::TButton*>(Owner.Components(i));
    if (button && button->Default()) return button;
    // Searches each component's own components depth first, so a default button inside a nested
    // page or panel is found too.
    if (ui::TButton* inner = DefaultButton(*Owner.Components(i))) return inner;
  }
  return nullptr;
}

}  // namespace

void TTerminalBackend::RunModal(ui::TForm& Form) {
  WhenModal([](ui::TForm& form) {
    if (ui::TButton* button = DefaultButton(form)) ui::user::Press(*button);
  });
  THeadlessBackend::RunModal(Form);
}

int TTerminalBackend::ShowMessageBox(const win::TMessageBoxRequest& Request) {
  std::string text = Request.Text;
  // Message texts break lines with carriage returns; the stream needs newlines.
  std::replace(text.begin(), text.end(), '\r', '\n');
  FMessages << Request.Caption << ": " << text << std::endl;
  return THeadlessBackend::ShowMessageBox(Request);
}

}  // namespace qb
