#include "addin/status.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "foundation/lang.h"
#include "platform/ui/application.h"
#include "platform/ui/text_metrics.h"

namespace qb {

std::atomic<bool> StatusCancelled{false};

namespace {

// The window's state: the user-interface thread's alone, so it takes no lock.
struct TStatusState {
  std::unique_ptr<TStatusForm> Window;
  int Nesting = 0;
  ui::TForm* SavedActive = nullptr;
  ui::TTaskWindowList Disabled;
  int StepCount = 0;
  int CurrentStep = 0;
};

TStatusState& State() {
  static TStatusState state;
  return state;
}

bool OnUIThread() { return ui::Application().IsUIThread(); }

// A control of the form, named and placed on its parent.
template <typename T>
T* Place(ui::TForm* form, ui::TWinControl* parent, const char* name, int left, int top, int width, int height) {
  auto* control = new T(form);
  control->Name = name;
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
  return control;
}

}  // namespace

TStatusForm::TStatusForm() {
  Name = "StatusForm";
  SetClientSize(233, 148);
  BorderStyle = ui::TBorderStyle::bsDialog;
  Position = ui::TPosition::poScreenCenter;
  // Over a modal dialog that started the operation too, its Cancel button must take the click.
  ApplicationModal = true;
  // The close box would leave the other windows disabled and no way to stop: it cancels instead.
  OnCloseQuery = [this](TObject* sender, bool& canClose) {
    CancelBtnClick(sender);
    canClose = false;
  };

  // The text may run half a margin past the bar, as the font drawn here is a little wider than
  // the one the window was laid out for; a text longer still ("Sync " and a collection key such
  // as a UUID) ends in "…" rather than at the window's edge.
  StatusLab = Place<ui::TLabel>(this, this, "StatusLab", 16, 16, ClientWidth() - 16 - 8, 13);
  StatusLab->SetAutoSize(false);
  StatusLab->SetEllipsisPosition(ui::TEllipsisPosition::epEndEllipsis);
  StatusLab->SetHeight(ui::TextHeight(StatusLab->Font()));
  ProgressBar1 = Place<ui::TProgressBar>(this, this, "ProgressBar1", 16, 40, 201, 16);
  DetailLab = Place<ui::TLabel>(this, this, "DetailLab", 16, 60, 201, 29);
  DetailLab->SetAutoSize(false);
  DetailLab->SetLayout(ui::TTextLayout::tlCenter);
  DetailPB = Place<ui::TProgressBar>(this, this, "DetailPB", 16, 92, 201, 16);

  Panel1 = Place<ui::TPanel>(this, this, "Panel1", 0, 0, 233, 31);
  Panel1->SetBevelOuter(ui::TBevel::bvNone);
  Panel1->SetAlign(ui::TAlign::alBottom);

  CancelBtn = Place<ui::TButton>(this, Panel1, "CancelBtn", 80, 0, 75, 21);
  CancelBtn->Tag = -11;
  CancelBtn->SetCaption("Cancel");
  CancelBtn->OnClick = [this](TObject* sender) { CancelBtnClick(sender); };
}

void TStatusForm::SetLayout(int height) {
  SetHeight(height);
  ProgressBar1->SetVisible(height >= ProgressHeight);
  DetailLab->SetVisible(height >= DetailHeight);
  DetailPB->SetVisible(height >= DetailHeight);
}

void TStatusForm::CancelBtnClick(TObject*) { StatusCancelled = true; }

TStatusForm* StatusForm() { return State().Window.get(); }

void ShowStatus(const std::string& Title, const std::string& Text, int Steps, bool Detail) {
  if (!OnUIThread()) return;
  TStatusState& s = State();
  if (s.Nesting == 0) {
    s.SavedActive = ui::Application().ActiveForm();
    s.Disabled = ui::Application().DisableTaskWindows(nullptr);
    try {
      s.Window = std::make_unique<TStatusForm>();
      s.Window->SetCaption(Title.empty() ? ui::Application().Title : Title);
      if (Steps < 0) {
        s.Window->SetLayout(TStatusForm::TextHeight);
      } else {
        SetStatusStepCount(Steps);
        s.Window->SetLayout(Detail ? TStatusForm::DetailHeight : TStatusForm::ProgressHeight);
      }
      s.Window->Show();
    } catch (...) {
      s.Window.reset();
      ui::Application().EnableTaskWindows(s.Disabled);
      throw;
    }
  }
  ++s.Nesting;
  TranslateForm(*s.Window);
  s.Window->StatusLab->SetCaption(Text);
  s.Window->Repaint();
  StatusCancelled = false;
}

void ShowStatusSteps(const std::string& Title, int Steps, bool Detail) { ShowStatus(Title, "", Steps, Detail); }

void ShowStatusText(const std::string& Title, const std::string& Text) { ShowStatus(Title, Text, -1, false); }

void HideStatus() {
  if (!OnUIThread()) return;
  TStatusState& s = State();
  if (s.Nesting == 0) return;
  if (--s.Nesting > 0) return;
  s.Window.reset();
  ui::Application().EnableTaskWindows(s.Disabled);
  if (ui::Application().FormExists(s.SavedActive)) s.SavedActive->Activate();
  s.SavedActive = nullptr;
}

void SetStatusText(const std::string& Text) {
  if (!OnUIThread()) return;
  TStatusState& s = State();
  if (s.Window) {
    ++s.CurrentStep;
    s.Window->StatusLab->SetCaption(Text);
    s.Window->Repaint();
  }
  ui::Application().ProcessMessages();
}

void NextStatusStep() {
  if (OnUIThread()) ++State().CurrentStep;
}

void SetStatusProgress(int Done, int Total) {
  if (!OnUIThread()) return;
  TStatusState& s = State();
  if (!s.Window || Total == 0) return;
  // Rounded in the current rounding mode, which is to nearest with halves to even.
  double position =
      std::nearbyint((static_cast<double>(Done) / Total + s.CurrentStep - 1) * 100.0);
  ui::TProgressBar* bar = s.Window->ProgressBar1;
  position = std::clamp(position, static_cast<double>(bar->Min()), static_cast<double>(bar->Max()));
  bar->SetPosition(static_cast<int>(position));
  ui::Application().ProcessMessages();
}

void SetStatusStepCount(int Count) {
  if (!OnUIThread()) return;
  TStatusState& s = State();
  s.StepCount = Count;
  if (!s.Window) return;
  long long max = std::clamp(static_cast<long long>(Count) * 100, 0LL, static_cast<long long>(INT_MAX));
  s.Window->ProgressBar1->SetPosition(0);
  s.Window->ProgressBar1->SetMax(static_cast<int>(max));
  s.Window->ProgressBar1->SetPosition(0);
  s.CurrentStep = 0;
}

}  // namespace qb
