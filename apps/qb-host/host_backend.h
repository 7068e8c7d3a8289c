#pragma once
// The windows of a host without a display: modal dialogs are answered as a user who accepts
// what they propose (their default button), and message boxes are written to a stream and
// given their safe answer.

#include <ostream>

#include "platform/ui/headless.h"

namespace qb::host {

class THostHeadlessBackend : public ui::THeadlessBackend {
 public:
  explicit THostHeadlessBackend(std::ostream& Messages) : FMessages(Messages) {}

  // Presses the form's default button (its preselection stands); a form without one is
  // cancelled.
  void RunModal(ui::TForm& Form) override;
  int ShowMessageBox(const win::TMessageBoxRequest& Request) override;

 private:
  std::ostream& FMessages;
};

}  // namespace qb::host
