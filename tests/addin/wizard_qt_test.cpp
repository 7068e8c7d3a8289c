// The wizard drawn by Qt (offscreen) and driven with real key presses and clicks against
// Radicale; a picture of each page in each language goes to the build tree's artifacts folder.

#include "addin/wizard.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "tests/addin/dialogs_qt.h"

namespace qb {
namespace {

using test::Click;
using test::Picture;
using test::ServerKind;
using ui::WidgetOf;

using WizardQt = test::ProfileDialogsQt;

TEST_F(WizardQt, AUserTypesTheAccountAndGoesThroughThePages) {
  QB_SKIP_UNLESS_INSTALLED(ServerKind::Radicale);
  TestServer server(ServerKind::Radicale);
  // Three collections, two calendars and an address book, give the folder page its three rows.
  server.MakeCalendar("work", "Work", {"VEVENT", "VTODO"});
  server.MakeCalendar("chores", "Chores at home and in the garden", {"VTODO"});
  server.MakeAddressBook("family", "Family");
  // The body runs once per language; the suffix keeps each language's pictures apart.
  InEachLanguage<TWizardDialog>(ExecuteWizard, false, [&](TWizardDialog& w, const std::string& suffix) {
    // keyClicks sends each character as a key press to the Qt edit, so the check below shows that
    // the typing reached the form's own Text.
    QTest::keyClicks(WidgetOf<QLineEdit>(w.LoginEd), QString::fromStdString(server.Login()));
    QTest::keyClicks(WidgetOf<QLineEdit>(w.PasswordEd), QString::fromStdString(server.Password()));
    QTest::keyClicks(WidgetOf<QLineEdit>(w.URLEd), QString::fromStdString(server.URL()));
    EXPECT_EQ(w.URLEd->Text(), server.URL());
    EXPECT_EQ(WidgetOf<QLineEdit>(w.PasswordEd)->echoMode(), QLineEdit::Password);
    ASSERT_TRUE(w.NextBtn->Enabled());
    Picture(w, "wizard_account_" + suffix + ".png");

    Click(w.NextBtn);
    ASSERT_EQ(w.PageControl1->ActivePage(), w.Page1);
    ASSERT_EQ(w.FolderRowCount(), 3);
    for (int r = 1; r <= 3; ++r) {
      auto* combo = WidgetOf<QComboBox>(w.FolderCombo(r));
      ASSERT_NE(combo, nullptr);
      EXPECT_TRUE(combo->isVisible());
      // Each of the three drop-downs must be visible with 16 by 16 icons.
      EXPECT_EQ(combo->iconSize(), QSize(16, 16));
    }
    Picture(w, "wizard_folders_" + suffix + ".png");

    Click(w.NextBtn);
    ASSERT_EQ(w.PageControl1->ActivePage(), w.Page2);
    // The suggested name is the server URL's host and port.
    EXPECT_EQ(w.NameEd->Text(), "127.0.0.1:" + std::to_string(server.Port()));
    Picture(w, "wizard_name_" + suffix + ".png");
    // Cancelling on the name page saves nothing, so the list stays empty after every language's
    // run.
    Click(w.CancelBtn);
  });
  EXPECT_EQ(SyncParamsList->Count(), 0);
}

}  // namespace
}  // namespace qb
