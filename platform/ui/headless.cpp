#include "platform/ui/headless.h"

#include "platform/rtl/format.h"
#include "platform/ui/application.h"
#include "platform/ui/page_control.h"
#include "platform/ui/panel.h"
#include "platform/ui/progress_bar.h"

namespace qb::ui {

THeadlessBackend::THeadlessBackend() { Application().SetBackend(this); }

THeadlessBackend::~THeadlessBackend() {
  if (Application().Backend() == this) Application().SetBackend(nullptr);
}

void THeadlessBackend::WhenModal(TModalScript script) { scripts_.push_back(std::move(script)); }

void THeadlessBackend::AnswerMessageBox(int answer) { answers_.push_back(answer); }

void THeadlessBackend::RunModal(TForm& form) {
  if (scripts_.empty())
    throw EInvalidOperation("No user action was scripted for the window \"" + form.Caption() + "\"");
  TModalScript script = std::move(scripts_.front());
  scripts_.pop_front();
  script(form);
  Application().RunPosted();
}

int THeadlessBackend::ShowMessageBox(const win::TMessageBoxRequest& request) {
  int answer = win::SafeMessageBoxAnswer(request.Flags);
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  messages_.push_back({request.Text, request.Caption, request.Flags, answer});
  return answer;
}

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out + "\"";
}

std::string Entries(const TCustomListControl& list) {
  std::string out = " [";
  for (int i = 0; i < list.Items().Count(); ++i) {
    if (i > 0) out += ", ";
    if (i == list.ItemIndex()) out += "*";
    out += Quoted(list.ItemText(i));
  }
  return out + "]";
}

std::string Describe(const TControl& c) {
  std::string line = c.Name.empty() ? std::string("(unnamed)") : c.Name;
  if (auto* edit = dynamic_cast<const TEdit*>(&c)) {
    std::string shown = edit->PasswordChar() ? std::string(edit->Text().size(), edit->PasswordChar()) : edit->Text();
    line += " edit " + Quoted(shown) + (edit->ReadOnly() ? " read-only" : "");
  } else if (auto* combo = dynamic_cast<const TComboBox*>(&c)) {
    line += " combo" + Entries(*combo);
  } else if (auto* list = dynamic_cast<const TListBox*>(&c)) {
    line += " list" + Entries(*list);
  } else if (auto* check = dynamic_cast<const TCheckBox*>(&c)) {
    line += std::string(" check ") + (check->Checked() ? "[x] " : "[ ] ") + Quoted(check->Caption());
  } else if (auto* button = dynamic_cast<const TButton*>(&c)) {
    line += " button " + Quoted(button->Caption()) + (button->Default() ? " default" : "") +
            (button->Cancel() ? " cancel" : "");
  } else if (auto* bar = dynamic_cast<const TProgressBar*>(&c)) {
    line += Format(" progress %d of %d..%d", {bar->Position(), bar->Min(), bar->Max()});
  } else if (auto* grid = dynamic_cast<const TStringGrid*>(&c)) {
    line += " grid";
    for (int r = 0; r < grid->RowCount(); ++r) {
      line += r == 0 ? " " : " /";
      for (int col = 0; col < grid->ColCount(); ++col) line += " " + Quoted(grid->Cells(col, r));
    }
  } else if (auto* tree = dynamic_cast<const TVirtualStringTree*>(&c)) {
    line += Format(" tree of %d", {tree->RootNodeCount()});
  } else if (dynamic_cast<const TPanel*>(&c) || dynamic_cast<const TPageControl*>(&c) ||
             dynamic_cast<const TTabSheet*>(&c)) {
    line += " " + std::string(dynamic_cast<const TTabSheet*>(&c) ? "page " + Quoted(c.Caption()) : "area");
  } else if (auto* label = dynamic_cast<const TLabel*>(&c)) {
    std::vector<std::string> lines = label->Lines();
    std::string shown = lines[0];
    for (size_t i = 1; i < lines.size(); ++i) shown += "\r" + lines[i];
    line += " label " + Quoted(shown);
  } else {
    line += " label " + Quoted(c.Caption());
  }
  if (!c.Enabled()) line += " disabled";
  return line;
}

void DescribeChildren(const TWinControl& parent, int depth, std::string& out) {
  for (int i = 0; i < parent.ControlCount(); ++i) {
    const TControl* c = parent.Controls(i);
    if (!c->Showing()) continue;
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + Describe(*c) + "\n";
    if (auto* w = dynamic_cast<const TWinControl*>(c)) DescribeChildren(*w, depth + 1, out);
  }
}

bool EnabledUpTo(const TControl& control) {
  for (const TControl* c = &control; c; c = c->Parent())
    if (!c->Enabled()) return false;
  return true;
}

void CheckUsable(const TControl& control) {
  std::string name = control.Name.empty() ? "The control" : control.Name;
  if (!control.Showing()) throw EInvalidOperation(name + " is not shown");
  if (!EnabledUpTo(control)) throw EInvalidOperation(name + " is disabled");
}

}  // namespace

std::string DescribeForm(const TForm& form) {
  std::string out = Format("%s %s %dx%d%s\n", {form.Name.empty() ? std::string("form") : form.Name,
                                               Quoted(form.Caption()), form.ClientWidth(), form.ClientHeight(),
                                               form.Enabled() ? "" : " disabled"});
  DescribeChildren(form, 1, out);
  return out;
}

namespace user {

void Press(TButton& button) {
  CheckUsable(button);
  Focus(button);
  button.Click();
}

void ClickLabel(TLabel& label) {
  CheckUsable(label);
  label.Click();
}

void Focus(TWinControl& control) {
  CheckUsable(control);
  control.SetFocus();
}

void Tab(TForm& form, bool backwards) {
  if (!form.Visible()) throw EInvalidOperation("The window is not shown");
  if (!form.Enabled()) throw EInvalidOperation((form.Name.empty() ? "The window" : form.Name) + " is disabled");
  form.SelectNext(form.ActiveControl(), !backwards);
}

void Leave(TWinControl& control) {
  if (TForm* form = control.ParentForm(); form && form->ActiveControl() == &control) form->SetActiveControl(nullptr);
}

void Type(TEdit& edit, const std::string& text) {
  Focus(edit);
  if (edit.ReadOnly()) throw EInvalidOperation((edit.Name.empty() ? "The edit" : edit.Name) + " is read-only");
  edit.SetText(text);
}

void Toggle(TCheckBox& checkBox) {
  Focus(checkBox);
  checkBox.Toggle();
}

void Choose(TComboBox& comboBox, int index) {
  Focus(comboBox);
  comboBox.DropDown();
  comboBox.Select(index);
}

void Choose(TComboBox& comboBox, const std::string& text) {
  Focus(comboBox);
  comboBox.DropDown();
  int index = comboBox.Items().IndexOf(text);
  if (index < 0) throw EListError("The list holds no entry " + Quoted(text));
  comboBox.Select(index);
}

void Choose(TListBox& listBox, int index) {
  Focus(listBox);
  listBox.Select(index);
}

void SelectCell(TStringGrid& grid, int col, int row) {
  Focus(grid);
  grid.SelectCell(col, row);
}

bool FocusNode(TVirtualStringTree& tree, TVirtualNode* node) {
  Focus(tree);
  if (!tree.SetFocusedNode(node)) return false;
  tree.SetSelected(node, true);
  return true;
}

bool CollapseNode(TVirtualStringTree& tree, TVirtualNode* node) {
  CheckUsable(tree);
  return tree.SetExpanded(node, false);
}

void CloseWindow(TForm& form) {
  if (!form.Visible()) throw EInvalidOperation("The window is not shown");
  form.Close();
}

}  // namespace user
}  // namespace qb::ui
