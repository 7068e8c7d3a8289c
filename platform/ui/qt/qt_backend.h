#pragma once
// The Qt 6 Widgets backend: every control of a shown form gets a widget that shows its
// properties, and the user's actions on the widgets go back to the model. Modal forms run the
// Qt event loop until they have a modal result; posted work runs in that loop.
//
// The program creates the QApplication first (on the user-interface thread) and keeps it until
// after the backend is gone. Failures that leave an event handler are shown in an error box,
// never thrown through Qt.

#include <memory>

#include "platform/ui/backend.h"

class QObject;

namespace qb::ui {

class TQtBackend : public TBackend {
 public:
  // Installs itself as the application's backend; the destructor takes the peers off every
  // form and removes the backend again.
  TQtBackend();
  ~TQtBackend() override;
  TQtBackend(const TQtBackend&) = delete;
  TQtBackend& operator=(const TQtBackend&) = delete;

  void CreatePeer(TControl& control) override;
  void RunModal(TForm& form) override;
  void ProcessEvents() override;
  void Wake() override;
  int ShowMessageBox(const win::TMessageBoxRequest& request) override;
  std::function<void()> DisableForeignWindows() override;
  int TextWidth(const TFont& font, const std::string& text) const override;
  int TextHeight(const TFont& font) const override;
  int ScrollBarWidth() const override;

 private:
  // Tells the model which control the user moved the focus into.
  std::unique_ptr<QObject> focusWatcher_;
};

}  // namespace qb::ui
