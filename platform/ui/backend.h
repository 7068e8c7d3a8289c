#pragma once
// TBackend: what draws the forms and runs the user's events. The Qt renderer draws them as Qt
// widgets; the headless backend draws nothing and lets tests act as the user.

#include <functional>
#include <string>

#include "platform/ui/control.h"
#include "platform/win/shell.h"

namespace qb::ui {

class TForm;

class TBackend {
 public:
  virtual ~TBackend() = default;
  // Makes the peer of a control whose parent, if it has one, already has its peer.
  virtual void CreatePeer(TControl& control) = 0;
  // Runs the user interface until the form has a modal result or is hidden.
  virtual void RunModal(TForm& form) = 0;
  // Handles the events that are waiting, without blocking.
  virtual void ProcessEvents() = 0;
  // Called from any thread after work was posted: the user-interface thread should run it soon.
  virtual void Wake() = 0;
  // On the user-interface thread; returns the button pressed.
  virtual int ShowMessageBox(const win::TMessageBoxRequest& request) = 0;
  // Disables the backend's own top-level windows that are not forms (the host's windows);
  // the function returned enables them again.
  virtual std::function<void()> DisableForeignWindows() { return {}; }
  // Text sizes in pixels; a backend without fonts estimates them (text_metrics.h).
  virtual int TextWidth(const TFont& font, const std::string& text) const;
  virtual int TextHeight(const TFont& font) const;
  // The width of a vertical scroll bar, in pixels.
  static constexpr int DefaultScrollBarWidth = 17;
  virtual int ScrollBarWidth() const { return DefaultScrollBarWidth; }
};

}  // namespace qb::ui
