// The options window drawn by Qt (offscreen) and driven with real clicks; a picture of each page
// in each language goes to the build tree's artifacts folder.

#include "addin/options.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

#include "tests/addin/dialogs_qt.h"

namespace qb {
namespace {

using test::Click;
using test::Picture;
using ui::WidgetOf;

class OptionsQt : public test::ProfileDialogsQt {
 protected:
  void SetUp() override {
    ProfileDialogsQt::SetUp();
    auto params = std::make_shared<TSyncParams>(SyncParamsList.get());
    params->Name = "dav.example.org";
    params->FileName = kOutlookStore;
    params->ProfileName = kOutlookProfile;
    params->URL = "https://dav.example.org/remote.php/dav/principals/users/anna/";
    params->Login = "anna";
    params->Password = "secret";
    params->Interval = 15;
    params->CalendarsSyncInfo.Add(FolderKey("Calendar") + ",personal,Personal");
    params->CalendarsSyncInfo.Add(FolderKey("Tasks") + ",tasks,Tasks and errands of the whole family");
    params->AddrBooksSyncInfo.Add(FolderKey("Contacts") + ",contacts,Contacts");
    SyncParamsList->AddSyncParams(params);
    params->Save();
  }
  // Clicks the tree's row of a node.
  static void ClickNode(TOptionsDialog& o, QTreeWidgetItem* item) {
    auto* tree = WidgetOf<QTreeWidget>(o.ContentsVT);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  }
};

TEST_F(OptionsQt, AUserClicksThroughThePages) {
  const auto show = [] { return ExecuteOptionsDialog(0); };
  InEachLanguage<TOptionsDialog>(show, false, [&](TOptionsDialog& o, const std::string& suffix) {
    ASSERT_EQ(o.PageControl1->ActivePage(), o.SyncTS);
    auto* tasks = WidgetOf<QComboBox>(o.FolderCombo(2));
    ASSERT_NE(tasks, nullptr);
    EXPECT_EQ(tasks->currentText().toStdString(), "Tasks");
    // The read-only URL, longer than its field, shows its start: the server's host.
    auto* url = WidgetOf<QLineEdit>(o.URLEd);
    ASSERT_GT(url->fontMetrics().horizontalAdvance(url->text()), url->width());
    EXPECT_EQ(url->cursorPosition(), 0);
    Picture(o, "options_profile_" + suffix + ".png");

    auto* tree = WidgetOf<QTreeWidget>(o.ContentsVT);
    ClickNode(o, tree->topLevelItem(0));
    EXPECT_EQ(o.PageControl1->ActivePage(), o.Page0);
    Picture(o, "options_general_" + suffix + ".png");
    ClickNode(o, tree->topLevelItem(1));
    EXPECT_EQ(o.PageControl1->ActivePage(), o.Page1);
    Picture(o, "options_synchronisations_" + suffix + ".png");
    ClickNode(o, tree->topLevelItem(2));
    EXPECT_EQ(o.PageControl1->ActivePage(), o.Page2);
    Picture(o, "options_about_" + suffix + ".png");
    Click(o.CancelBtn);
  });
}

}  // namespace
}  // namespace qb
