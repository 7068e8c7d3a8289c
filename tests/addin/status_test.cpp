#include "addin/status.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/application.h"
#include "platform/ui/headless.h"
#include "tests/addin/language_fixture.h"
#include "tests/addin/sample_form.h"
#include "tests/ui/fitting_labels.h"

namespace qb {
namespace {

// "Sync " and a collection key as Radicale makes them.
constexpr char kLongCollection[] = "Sync 6f1c2d3e-4a5b-46c7-8d9e-0f1a2b3c4d5e";

class Status : public ProductLanguage {
 protected:
  void TearDown() override {
    while (StatusForm()) HideStatus();
    ProductLanguage::TearDown();
  }
  static int Bar() { return StatusForm()->ProgressBar1->Position(); }

  ui::THeadlessBackend backend;
};

TEST_F(Status, TheProgramFindsTheLanguageFilesBesideItself) {
  ASSERT_GE(CurrentLanguage(), 0);
  EXPECT_EQ(LanguageList()[CurrentLanguage()].Name, "English");
  EXPECT_EQ(LanguageFile(), win::ModuleDir() + "Languages/English.lng");
  EXPECT_GE(FindLanguageByID(7), 0);
}

TEST_F(Status, TextOnlyWindowKeepsItsShapeUnderNestedCalls) {
  ShowStatusText("", "Connecting");
  TStatusForm* w = StatusForm();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(w->Height(), TStatusForm::TextHeight);
  EXPECT_EQ(w->Caption(), ui::Application().Title);  // no title: the application's
  EXPECT_FALSE(w->ProgressBar1->Showing());
  EXPECT_EQ(w->StatusLab->Caption(), "Connecting");
  EXPECT_EQ(w->CancelBtn->Caption(), GetLangStr(11));
  EXPECT_EQ(w->CancelBtn->Hint(), GetLangStr(10011));

  ShowStatusSteps("Sync", 5, true);  // nested: same window, same height, caption and steps
  EXPECT_EQ(StatusForm(), w);
  EXPECT_EQ(w->Height(), TStatusForm::TextHeight);
  EXPECT_EQ(w->Caption(), ui::Application().Title);
  EXPECT_EQ(w->ProgressBar1->Max(), 100);
  EXPECT_EQ(w->StatusLab->Caption(), "");  // an empty text clears it
  HideStatus();
  EXPECT_EQ(StatusForm(), w);
  HideStatus();
  EXPECT_EQ(StatusForm(), nullptr);
}

TEST_F(Status, LayoutsByStepsAndDetail) {
  struct Case {
    int Steps;
    bool Detail;
    int Height;
    bool Bar, DetailRows;
  } cases[] = {{-1, true, 103, false, false}, {0, false, 128, true, false}, {5, false, 128, true, false},
               {5, true, 175, true, true}};
  for (const auto& c : cases) {
    ShowStatus("Sync", "text", c.Steps, c.Detail);
    TStatusForm* w = StatusForm();
    EXPECT_EQ(w->Height(), c.Height) << c.Steps;
    EXPECT_EQ(w->ClientHeight(), c.Height - ui::TForm::NonClientHeight);
    EXPECT_EQ(w->ProgressBar1->Showing(), c.Bar) << c.Steps;
    EXPECT_EQ(w->DetailLab->Showing(), c.DetailRows) << c.Steps;
    EXPECT_EQ(w->DetailPB->Showing(), c.DetailRows) << c.Steps;
    EXPECT_EQ(w->Caption(), "Sync");  // the title as given, not translated
    EXPECT_EQ(w->CancelBtn->Top() + w->Panel1->Top() + 21, w->ClientHeight() - 10);
    HideStatus();
  }
}

TEST_F(Status, ProgressWithinTheCurrentStep) {
  ShowStatusSteps("Sync", 5, false);
  EXPECT_EQ(StatusForm()->ProgressBar1->Max(), 500);
  SetStatusProgress(5, 10);  // before the first step: clamped to the start, never below
  EXPECT_EQ(Bar(), 0);
  SetStatusText("first");
  SetStatusText("second");
  EXPECT_EQ(StatusForm()->StatusLab->Caption(), "second");
  SetStatusProgress(5, 10);
  EXPECT_EQ(Bar(), 150);
  SetStatusProgress(3, 0);  // no total: the bar stays
  EXPECT_EQ(Bar(), 150);
  struct Case {
    int Done, Total, Position;
  } cases[] = {
      {1, 8, 112},   // 112.5: halves go to the even neighbour
      {3, 8, 138},   // 137.5
      {5, 8, 162},   // 162.5
      {0, 7, 100},   {7, 7, 200},
      {-50, 10, 0},  // far below the bar: its start
      {5, -10, 50},  // (-0.5 + 1) x 100
      {INT_MAX, 1, 500},
  };
  for (const auto& c : cases) {
    SetStatusProgress(c.Done, c.Total);
    EXPECT_EQ(Bar(), c.Position) << c.Done << " of " << c.Total;
  }
  NextStatusStep();  // step 3 without a new text
  SetStatusProgress(1, 2);
  EXPECT_EQ(Bar(), 250);
  SetStatusStepCount(2);  // a new operation: from the start again
  EXPECT_EQ(Bar(), 0);
  EXPECT_EQ(StatusForm()->ProgressBar1->Max(), 200);
  SetStatusText("one");
  SetStatusProgress(1, 1);
  EXPECT_EQ(Bar(), 100);
  HideStatus();
  SetStatusProgress(1, 1);  // no window: nothing
  SetStatusText("none");
}

TEST_F(Status, OnlyTheOutermostCallsOpenAndClose) {
  ui::TForm main;
  auto* button = new ui::TButton(&main);
  button->SetParent(&main);
  main.Show();
  HideStatus();  // nothing open: nothing happens, the nesting stays at 0
  HideStatus();
  ShowStatusText("", "outer");
  EXPECT_FALSE(main.Enabled());
  EXPECT_TRUE(StatusForm()->Enabled());
  EXPECT_EQ(ui::Application().ActiveForm(), StatusForm());
  ShowStatusText("", "inner");
  HideStatus();
  EXPECT_NE(StatusForm(), nullptr);
  EXPECT_FALSE(main.Enabled());
  EXPECT_THROW(ui::user::Press(*button), ui::EInvalidOperation);  // the other windows are disabled
  HideStatus();
  EXPECT_EQ(StatusForm(), nullptr);
  EXPECT_TRUE(main.Enabled());
  ui::user::Press(*button);
  EXPECT_EQ(ui::Application().ActiveForm(), &main);
  HideStatus();  // one too many
  ShowStatusText("", "again");  // still opens: the nesting never went below 0
  EXPECT_NE(StatusForm(), nullptr);
}

TEST_F(Status, CancelSetsTheFlagUntilTheNextShow) {
  ShowStatusSteps("Sync", 2, false);
  EXPECT_FALSE(StatusCancelled);
  ui::user::Press(*StatusForm()->CancelBtn);
  EXPECT_TRUE(StatusCancelled);
  EXPECT_NE(StatusForm(), nullptr);  // the window stays; the operation decides
  ShowStatusText("", "nested");
  EXPECT_FALSE(StatusCancelled);
  ui::user::Press(*StatusForm()->CancelBtn);
  HideStatus();
  HideStatus();
  EXPECT_TRUE(StatusCancelled);  // kept after the window closed
  ShowStatusText("", "next");
  EXPECT_FALSE(StatusCancelled);
}

// A click waiting in the queue is seen while the operation reports progress.
TEST_F(Status, ProgressLetsTheWindowSeeTheClick) {
  ShowStatusSteps("Sync", 1, false);
  ui::Application().Post([] { ui::user::Press(*StatusForm()->CancelBtn); });
  SetStatusText("working");
  EXPECT_TRUE(StatusCancelled);
  StatusCancelled = false;
  ui::Application().Post([] { ui::user::Press(*StatusForm()->CancelBtn); });
  SetStatusProgress(1, 2);
  EXPECT_TRUE(StatusCancelled);
}

TEST_F(Status, OtherThreadsLeaveTheWindowAlone) {
  ShowStatusSteps("Sync", 5, false);
  SetStatusText("user interface");
  std::thread([] {
    ShowStatusText("timer", "automatic run");
    SetStatusText("automatic run");
    SetStatusStepCount(9);
    NextStatusStep();
    SetStatusProgress(1, 1);
    HideStatus();
    HideStatus();
  }).join();
  ASSERT_NE(StatusForm(), nullptr);
  EXPECT_EQ(StatusForm()->Caption(), "Sync");
  EXPECT_EQ(StatusForm()->StatusLab->Caption(), "user interface");
  EXPECT_EQ(StatusForm()->ProgressBar1->Max(), 500);
  SetStatusProgress(1, 2);
  EXPECT_EQ(Bar(), 50);  // still in step 1
  HideStatus();
  EXPECT_EQ(StatusForm(), nullptr);
}

// The close box cancels as the button does; the window stays until the operation ends, and so
// does the disabling of the other windows.
TEST_F(Status, TheCloseBoxCancels) {
  ui::TForm main;
  main.Show();
  ShowStatusSteps("Sync", 2, false);
  ui::user::CloseWindow(*StatusForm());
  EXPECT_TRUE(StatusCancelled);
  ASSERT_NE(StatusForm(), nullptr);
  EXPECT_TRUE(StatusForm()->Visible());
  EXPECT_FALSE(main.Enabled());
  HideStatus();
  EXPECT_TRUE(main.Enabled());
}

// Measured without fonts, which never measures narrower than the screen draws: a text shows
// whole or ends in "…", and never runs past the window's edge.
TEST_F(Status, StatusTextsShowWholeOrEndInAnEllipsis) {
  const std::string ellipsis = "\xE2\x80\xA6";
  for (int language : {9, 7}) {
    SetLanguage(FindLanguageByID(language));
    for (const std::string& text : {GetLangStr(421), std::string("Sync Calendar"), std::string(kLongCollection)}) {
      SCOPED_TRACE(text);
      ShowStatusText("", text);
      ui::ExpectLabelsFit(*StatusForm());
      std::vector<std::string> shown = StatusForm()->StatusLab->Lines();
      ASSERT_EQ(shown.size(), 1u);
      if (shown[0] != text) {
        ASSERT_TRUE(shown[0].ends_with(ellipsis)) << shown[0];
        EXPECT_TRUE(text.starts_with(shown[0].substr(0, shown[0].size() - ellipsis.size())));
      }
      EXPECT_EQ(StatusForm()->StatusLab->Caption(), text);
      HideStatus();
    }
  }
  ShowStatusText("", kLongCollection);
  EXPECT_NE(StatusForm()->StatusLab->Lines()[0], kLongCollection);
}

// A translated form laid out for the layouts' font shows every label whole, in both languages.
TEST_F(Status, TranslatedLabelsFitTheirForm) {
  for (int language : {9, 7}) {
    SetLanguage(FindLanguageByID(language));
    SCOPED_TRACE(LanguageList()[CurrentLanguage()].Name);
    SampleForm form;
    form.Show();
    EXPECT_EQ(form.Heading->Caption(), GetLangStr(401));
    EXPECT_EQ(form.Explanation->Lines().size(), 2u);
    ui::ExpectLabelsFit(form);
  }
}

TEST_F(Status, TheWindowFollowsTheChosenLanguage) {
  SetLanguage(FindLanguageByID(7));
  ShowStatusText("", "");
  EXPECT_EQ(StatusForm()->CancelBtn->Caption(), "Abbrechen");
  HideStatus();
  SetLanguage(FindLanguageByID(9));
  ShowStatusText("", "");
  EXPECT_EQ(StatusForm()->CancelBtn->Caption(), "Cancel");
}

}  // namespace
}  // namespace qb
