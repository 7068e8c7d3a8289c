// The folders dialog drawn by Qt (offscreen) and driven with real key presses and clicks; a
// picture of it in each language goes to the build tree's artifacts folder.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <filesystem>

#include "addin/folders_dialog.h"
#include "platform/ui/application.h"
#include "platform/ui/qt/qt_backend.h"
#include "tests/addin/folders_fixture.h"
#include "tests/ui/fitting_labels.h"
#include "tests/ui/qt_test_app.h"

namespace qb {
namespace {

using ui::WidgetOf;

// Adds Qt drawing to the folders fixture, which supplies the address books, the Outlook folders
// and SyncInfo. SetUp makes the Qt test application before the fixture's own setup.
class FoldersDialogQt : public FoldersFixture {
 protected:
  void SetUp() override {
    ui::QtTestApp();
    FoldersFixture::SetUp();
  }

  // The dialog that is showing.
  static TFoldersDialog* Dialog() {
    // Returns the visible TFoldersDialog among the application's forms, or null when none shows.
    for (ui::TForm* form : ui::Application().Forms())
      if (auto* dialog = dynamic_cast<TFoldersDialog*>(form); dialog && dialog->Visible()) return dialog;
    return nullptr;
  }
  static void Click(const ui::TControl* control) {
    // Clicks through the dialog's window at the control's centre, so Qt delivers a real mouse
    // event.
    QTest::mouseClick(WidgetOf<QWidget>(control->ParentForm())->windowHandle(), Qt::LeftButton, {},
                      ui::CentreInWindow(control));
  }

  ui::TQtBackend backend;
};

TEST_F(FoldersDialogQt, AUserChoosesAFolderWithTheKeyboardAndPressesOK) {
  ListAddressBooks({{"Family", "family"}, {"Clients of the office in Lisbon", "clients"}});
  SyncInfo.Add(Key("Contacts"), "family", "Family");
  for (auto [language, picture] : {std::pair{9, "folders_en.png"}, std::pair{7, "folders_de.png"}}) {
    SCOPED_TRACE(picture);
    SetLanguage(FindLanguageByID(language));
    // A zero timer runs the script once the modal dialog's event loop is running, while
    // ExecuteFoldersDialog below blocks until the dialog closes.
    QTimer::singleShot(0, [&, picture = std::string(picture)] {
      TFoldersDialog* dialog = Dialog();
      ASSERT_NE(dialog, nullptr);
      EXPECT_GT(dialog->Label1->Lines().size(), 1u) << "the explanation wraps";
      ui::ExpectLabelsFit(*dialog);
      ui::ExpectLabelsDrawnWithin(*WidgetOf<QWidget>(dialog));
      auto* family = WidgetOf<QComboBox>(dialog->RowCombo(1));
      auto* clients = WidgetOf<QComboBox>(dialog->RowCombo(2));
      EXPECT_EQ(family->currentText().toStdString(), "Contacts");
      EXPECT_EQ(clients->currentIndex(), 0);
      // The second row offers six choices; the test presses Down twice from index 0 and lands on
      // Work.
      EXPECT_EQ(clients->count(), 6);

      const std::string path = std::string(QB_ARTIFACT_DIR) + "/" + picture;
      std::filesystem::create_directories(QB_ARTIFACT_DIR);
      EXPECT_TRUE(dialog->SaveImage(path));
      EXPECT_EQ(QImage(QString::fromStdString(path)).size(), WidgetOf<QWidget>(dialog)->size());

      // Down twice in the second row: Calendar, then its sub-folder Work.
      QTest::keyClick(clients, Qt::Key_Down);
      QTest::keyClick(clients, Qt::Key_Down);
      EXPECT_EQ(clients->currentText().trimmed().toStdString(), "Work");
      Click(dialog->OKBtn);
    });
    ASSERT_TRUE(ExecuteFoldersDialog(nullptr, &AddrBook, Folders, SyncInfo));
    ASSERT_EQ(SyncInfo.Count(), 2);
    // The first row keeps its existing folder. The second row gets Work, with the address book's
    // name as its text.
    EXPECT_EQ(SyncInfo[0]->idOutlRecord, Key("Contacts"));
    EXPECT_EQ(SyncInfo[1]->idOutlRecord, Key("Work"));
    EXPECT_EQ(SyncInfo[1]->Text, "Clients of the office in Lisbon");
    // SyncInfo goes back to its starting state so the German pass begins like the English one.
    SyncInfo.Clear();
    SyncInfo.Add(Key("Contacts"), "family", "Family");
  }
}

TEST_F(FoldersDialogQt, EscapeCancels) {
  ListAddressBooks({{"Family", "family"}});
  QTimer::singleShot(0, [&] {
    TFoldersDialog* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(WidgetOf<QComboBox>(dialog->RowCombo(1)), Qt::Key_Down);
    // Escape cancels even after a row was changed, and SyncInfo is left untouched.
    QTest::keyClick(WidgetOf<QWidget>(dialog)->windowHandle(), Qt::Key_Escape);
  });
  EXPECT_FALSE(ExecuteFoldersDialog(nullptr, &AddrBook, Folders, SyncInfo));
  EXPECT_EQ(SyncInfo.Count(), 0);
}

}  // namespace
}  // namespace qb
