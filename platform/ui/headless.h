#pragma once
// The headless backend: draws nothing, runs modal forms by scripts a test queues, answers
// message boxes from a queue and records them. With the user's actions below, a test drives a
// dialog exactly as its code expects a user to, and reads what it shows from the model or from
// DescribeForm.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/button.h"
#include "platform/ui/check_box.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/label.h"
#include "platform/ui/list_box.h"
#include "platform/ui/string_grid.h"
#include "platform/ui/virtual_tree.h"

namespace qb::ui {

class THeadlessBackend : public TBackend {
 public:
  // Installs itself as the application's backend, on the calling thread; the destructor
  // removes it again.
  THeadlessBackend();
  ~THeadlessBackend() override;
  THeadlessBackend(const THeadlessBackend&) = delete;
  THeadlessBackend& operator=(const THeadlessBackend&) = delete;

  using TModalScript = std::function<void(TForm& form)>;
  // The next modal form runs this script as its user; the form closes with the modal result the
  // script leaves, Cancel when none. A modal form without a script raises EInvalidOperation.
  void WhenModal(TModalScript script);

  // The answer to the next message box; without one a box gets its safe answer
  // (OK, No or Cancel).
  void AnswerMessageBox(int answer);

  struct TShownMessage {
    std::string Text, Caption;
    int Flags = 0;
    int Answer = 0;
  };
  const std::vector<TShownMessage>& Messages() const { return messages_; }
  void ClearMessages() { messages_.clear(); }

  void CreatePeer(TControl&) override {}
  void RunModal(TForm& form) override;
  void ProcessEvents() override {}
  void Wake() override {}
  int ShowMessageBox(const win::TMessageBoxRequest& request) override;

 private:
  std::deque<TModalScript> scripts_;
  std::deque<int> answers_;
  std::vector<TShownMessage> messages_;
};

// What a form shows: one line for the form and one for each control that shows, indented by
// nesting, with its kind, name, text and state.
std::string DescribeForm(const TForm& form);

// The user's actions. Each raises EInvalidOperation where a user could not act: a control that
// does not show, is disabled or lies on a disabled form, an edit that is read-only.
namespace user {
void Press(TButton& button);
void ClickLabel(TLabel& label);
// Focuses the edit and replaces its text (OnChange).
void Type(TEdit& edit, const std::string& text);
// Moves the focus into the control (OnExit of the control that had it).
void Focus(TWinControl& control);
// The Tab key, or Shift+Tab with backwards: the focus moves to the form's next control in tab
// order (OnExit of the control that had it).
void Tab(TForm& form, bool backwards = false);
// The focus leaves the control for none (OnExit).
void Leave(TWinControl& control);
void Toggle(TCheckBox& checkBox);
// Opens the list (OnDropDown) and chooses an entry (OnChange); EListError for an entry the
// opened list does not hold.
void Choose(TComboBox& comboBox, int index);
void Choose(TComboBox& comboBox, const std::string& text);
void Choose(TListBox& listBox, int index);
void SelectCell(TStringGrid& grid, int col, int row);
// Returns whether the tree let the focus move, or the node collapse.
bool FocusNode(TVirtualStringTree& tree, TVirtualNode* node);
bool CollapseNode(TVirtualStringTree& tree, TVirtualNode* node);
// The window's close box.
void CloseWindow(TForm& form);
}  // namespace user

}  // namespace qb::ui
