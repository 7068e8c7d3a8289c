#pragma once
// What the tests of the wizard and the options window drawn by Qt share: the dialog that shows,
// clicks through the window system, and the pictures kept as artefacts.

#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <filesystem>
#include <functional>
#include <string>

#include "foundation/lang.h"
#include "platform/ui/application.h"
#include "platform/ui/qt/qt_backend.h"
#include "tests/addin/profile_dialogs_fixture.h"
#include "tests/ui/fitting_labels.h"
#include "tests/ui/qt_test_app.h"

namespace qb::test {

// The visible form of that kind; null when none shows.
template <typename Form>
Form* ShownForm() {
  for (ui::TForm* form : ui::Application().Forms())
    if (auto* found = dynamic_cast<Form*>(form); found && found->Visible()) return found;
  return nullptr;
}

inline void Click(const ui::TControl* control) {
  QTest::mouseClick(ui::WidgetOf<QWidget>(control->ParentForm())->windowHandle(), Qt::LeftButton, {},
                    ui::CentreInWindow(control));
}

// Saves the form as drawn into the artefacts folder, after checking that its labels show whole.
inline void Picture(ui::TForm& form, const std::string& name) {
  ui::ExpectLabelsFit(form);
  ui::ExpectLabelsDrawnWithin(*ui::WidgetOf<QWidget>(&form));
  std::filesystem::create_directories(QB_ARTIFACT_DIR);
  const std::string path = std::string(QB_ARTIFACT_DIR) + "/" + name;
  ASSERT_TRUE(form.SaveImage(path));
  EXPECT_EQ(QImage(QString::fromStdString(path)).size(), ui::WidgetOf<QWidget>(&form)->size());
}

// The dialogs' surroundings with Qt drawing them instead of the headless backend.
class ProfileDialogsQt : public ProfileDialogsFixture {
 protected:
  void SetUp() override {
    ui::QtTestApp();
    ProfileDialogsFixture::SetUp();
  }

  // In English, then in German: Execute shows the dialog modally, Script drives the dialog of
  // type Form once it shows (Suffix names the language in the pictures' names); the dialog's
  // result, each time.
  template <typename Form>
  void InEachLanguage(const std::function<bool()>& Execute, bool Result,
                      const std::function<void(Form& Dialog, const std::string& Suffix)>& Script) {
    for (auto [language, suffix] : {std::pair{9, "en"}, std::pair{7, "de"}}) {
      SCOPED_TRACE(suffix);
      SetLanguage(FindLanguageByID(language));
      bool ran = false;
      QTimer::singleShot(0, [&, suffix = std::string(suffix)] {
        ran = true;
        Form* dialog = ShownForm<Form>();
        ASSERT_NE(dialog, nullptr);
        Script(*dialog, suffix);
      });
      EXPECT_EQ(Execute(), Result);
      EXPECT_TRUE(ran);
    }
  }

  ui::TQtBackend qt_;
};

}  // namespace qb::test
