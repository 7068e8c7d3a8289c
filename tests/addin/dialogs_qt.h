#pragma once
// What the tests of the wizard and the options window drawn by Qt share: the dialog that shows,
// clicks through the window system, and the pictures kept as artefacts.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <filesystem>
#include <string>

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
  ui::TQtBackend qt_;
};

}  // namespace qb::test
