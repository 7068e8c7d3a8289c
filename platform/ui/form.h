#pragma once
// TForm: a top-level window: caption, client size, modal or modeless showing with a modal result,
// the control that has the focus, and the OnShow and OnHide events.

#include <string>

#include "platform/ui/win_control.h"

namespace qb::ui {

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

enum class TBorderStyle { bsDialog, bsSizeable };
enum class TPosition { poDesigned, poScreenCenter };

class TForm : public TWinControl {
 public:
  // The frame and title bar around the client area: a window 175 high has a client area 148
  // high. Width() and Height() are the outer size, as the layouts give it.
  static constexpr int NonClientWidth = 6;
  static constexpr int NonClientHeight = 27;

  explicit TForm(TComponent* owner = nullptr);
  ~TForm() override;

  int ClientWidth() const override { return Width() - NonClientWidth; }
  int ClientHeight() const override { return Height() - NonClientHeight; }
  void SetClientSize(int width, int height) {
    SetBounds(Left(), Top(), width + NonClientWidth, height + NonClientHeight);
  }

  TBorderStyle BorderStyle = TBorderStyle::bsDialog;
  TPosition Position = TPosition::poScreenCenter;
  // Shown over the program's other windows, which take no input while it shows, as under a modal
  // form, though the code that showed it goes on running (a progress window). Set before showing.
  bool ApplicationModal = false;

  // Showing fires OnShow (the form counts as visible in it), draws the form and focuses its
  // first control in tab order unless OnShow focused one; hiding fires OnHide. Only on the
  // user-interface thread (else EInvalidOperation).
  void SetVisible(bool visible) override;
  bool Showing() const override { return Visible(); }

  // Shows the form and runs the user interface until a modal result is set (a button with a
  // modal result, Close, the window's close box) or the form is hidden, which counts as Cancel;
  // then hides it and returns the result. Meanwhile the program's other windows are disabled.
  // EInvalidOperation for a visible form or when no backend draws forms.
  TModalResult ShowModal();
  bool Modal() const { return modal_; }
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult result) { modalResult_ = result; }
  // What Close and the window's close box do: ends a modal form with Cancel, hides a modeless
  // one; nothing when OnCloseQuery says the form cannot close.
  void Close();
  std::function<void(qb::TObject* sender, bool& canClose)> OnCloseQuery;

  // Brings the form to the front as the active window.
  void Activate();
  // Draws the form at once.
  void Repaint();
  // Saves the form as drawn into a PNG file; false when the backend draws no pixels.
  bool SaveImage(const std::string& pngPath);

  TWinControl* ActiveControl() const { return activeControl_; }
  // Moves the focus (OnExit of the control left) and tells the peer.
  void SetActiveControl(TWinControl* control);
  // The backend reports that the user moved the focus: OnExit of the control left.
  void FocusMovedTo(TWinControl* control);
  // The Tab key (Shift+Tab backwards): the focus moves from the control to the next tab stop in
  // tab order that can take it, around the end of the list. Returns whether it moved.
  bool SelectNext(TWinControl* current, bool forward = true);

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void MoveFocus(TWinControl* control, bool tellPeer);

  bool modal_ = false;
  TModalResult modalResult_ = mrNone;
  TWinControl* activeControl_ = nullptr;
};

}  // namespace qb::ui
