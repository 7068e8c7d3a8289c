#pragma once
// The add-in's windows beside a host without a display (qb-host --headless): modal dialogs are
// answered as a user who accepts what they propose (their default button), and message boxes
// are written to a stream and given their safe answer.

#include <ostream>

#include "platform/ui/headless.h"

namespace qb {

class TTerminalBackend : public ui::THeadlessBackend {
 public:
  explicit TTerminalBackend(std::ostream& Messages) : FMessages(Messages) {}

  // Presses the form's default button (its preselection stands); a form without one is
  // cancelled.
  void RunModal(ui::TForm& Form) override;
  int ShowMessageBox(const win::TMessageBoxRequest& Request) override;

 private:
  std::ostream& FMessages;
};

}  // namespace qb
