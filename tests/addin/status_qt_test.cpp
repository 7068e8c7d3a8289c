// The status window and a translated form drawn by Qt (offscreen without a display) and driven
// as a user drives them: clicks and the close box reach the windows through the window system's
// path, where Qt's modality applies. Pictures of what they show go to the build tree's
// artifacts folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <filesystem>

#include "addin/status.h"
#include "platform/ui/application.h"
#include "platform/ui/qt/qt_backend.h"
#include "tests/addin/language_fixture.h"
#include "tests/addin/sample_form.h"
#include "tests/ui/fitting_labels.h"
#include "tests/ui/qt_test_app.h"

namespace qb {
namespace {

using ui::WidgetOf;

// "Sync " and a collection key as Radicale makes them.
const std::string kLongCollection = "Sync 6f1c2d3e-4a5b-46c7-8d9e-0f1a2b3c4d5e";

QWindow* WindowOf(const ui::TForm* form) { return WidgetOf<QWidget>(form)->windowHandle(); }

void Click(const ui::TControl* control) {
  QTest::mouseClick(WindowOf(control->ParentForm()), Qt::LeftButton, {}, ui::CentreInWindow(control));
}

class StatusQt : public ProductLanguage {
 protected:
  void SetUp() override {
    ui::QtTestApp();
    ProductLanguage::SetUp();
  }
  void TearDown() override {
    while (StatusForm()) HideStatus();
    ProductLanguage::TearDown();
  }
  static std::string PicturePath(const std::string& name) {
    std::filesystem::create_directories(QB_ARTIFACT_DIR);
    return std::string(QB_ARTIFACT_DIR) + "/" + name;
  }
  static void Save(const ui::TForm& form, const std::string& name) {
    ASSERT_TRUE(const_cast<ui::TForm&>(form).SaveImage(PicturePath(name)));
    EXPECT_EQ(QImage(QString::fromStdString(PicturePath(name))).size(), WidgetOf<QWidget>(&form)->size());
  }

  ui::TQtBackend backend;
};

// A run in each language, halfway through its third step, on a collection with a long key.
TEST_F(StatusQt, TheStatusWindowMidwayThroughARun) {
  for (auto [language, picture] : {std::pair{9, "status_en.png"}, std::pair{7, "status_de.png"}}) {
    SetLanguage(FindLanguageByID(language));
    SCOPED_TRACE(picture);
    ShowStatusSteps("Sync", 4, false);
    SetStatusText(GetLangStr(204));
    SetStatusText("Sync Calendar");
    SetStatusText(kLongCollection);
    SetStatusProgress(1, 2);
    TStatusForm* w = StatusForm();
    auto* window = WidgetOf<QWidget>(w);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Sync");
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(window->size(), QSize(233, 128 - ui::TForm::NonClientHeight));
    QString shown = WidgetOf<QLabel>(w->StatusLab)->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(QString::fromStdString(kLongCollection).startsWith(shown.chopped(1)));
    EXPECT_EQ(WidgetOf<QProgressBar>(w->ProgressBar1)->value(), 250);
    EXPECT_EQ(WidgetOf<QProgressBar>(w->ProgressBar1)->maximum(), 400);
    EXPECT_EQ(WidgetOf<QPushButton>(w->CancelBtn)->text().toStdString(), GetLangStr(11));
    ui::ExpectLabelsDrawnWithin(*window);
    Save(*w, picture);
    HideStatus();
  }
}

// The text shown while the wizard or the options window contacts the server fits whole in the
// font drawn here, in both languages; every label of a translated form too.
TEST_F(StatusQt, TranslatedTextsAreDrawnWhole) {
  for (auto [language, picture] : {std::pair{9, "sample_form_en.png"}, std::pair{7, "sample_form_de.png"}}) {
    SetLanguage(FindLanguageByID(language));
    SCOPED_TRACE(picture);
    ShowStatusText("", GetLangStr(421));
    EXPECT_EQ(WidgetOf<QLabel>(StatusForm()->StatusLab)->text().toStdString(), GetLangStr(421));
    ui::ExpectLabelsDrawnWithin(*WidgetOf<QWidget>(StatusForm()));
    ui::ExpectLabelsFit(*StatusForm());
    HideStatus();

    SampleForm form;
    form.Show();
    EXPECT_EQ(WidgetOf<QLabel>(form.Explanation)->text().count('\n'), 1);
    ui::ExpectLabelsDrawnWithin(*WidgetOf<QWidget>(&form));
    ui::ExpectLabelsFit(form);
    Save(form, picture);
  }
}

// The wizard runs a synchronisation over itself: the status window opens over the modal
// wizard, and the user can still cancel, with the button or with the close box.
TEST_F(StatusQt, CancelWorksOverAModalForm) {
  QWidget host;  // a window of the host program, not a form
  host.show();
  SampleForm wizard;
  bool ran = false;
  QTimer::singleShot(0, [&] {
    ran = true;
    ShowStatusSteps("Sync", 2, false);
    SetStatusText(kLongCollection);
    TStatusForm* status = StatusForm();
    EXPECT_FALSE(WidgetOf<QWidget>(&wizard)->isEnabled());
    EXPECT_FALSE(host.isEnabled());
    Click(wizard.OKBtn);  // out of reach behind the status window
    EXPECT_EQ(wizard.ModalResult(), ui::mrNone);

    Click(status->CancelBtn);
    EXPECT_TRUE(StatusCancelled);
    StatusCancelled = false;
    WindowOf(status)->close();  // the close box
    EXPECT_TRUE(StatusCancelled);
    EXPECT_TRUE(WidgetOf<QWidget>(status)->isVisible());
    HideStatus();  // the run saw the flag and ends

    EXPECT_TRUE(WidgetOf<QWidget>(&wizard)->isEnabled());
    Click(wizard.OKBtn);
  });
  EXPECT_EQ(wizard.ShowModal(), ui::mrOk);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(host.isEnabled());
}

}  // namespace
}  // namespace qb
