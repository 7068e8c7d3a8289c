#include "platform/ui/qt/qt_backend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <filesystem>
#include <thread>

#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/check_box.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/image_list.h"
#include "platform/ui/label.h"
#include "platform/ui/page_control.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/qt/qt_peer.h"
#include "platform/ui/string_grid.h"
#include "platform/ui/virtual_tree.h"
#include "tests/ui/qt_test_app.h"

namespace qb::ui {
namespace {

// Presses a button of the message box that comes up next.
void AnswerNextBox(QMessageBox::StandardButton button, std::string* text = nullptr) {
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    if (text) *text = box->text().toStdString();
    box->button(button)->click();
  });
}

class QtBackend : public ::testing::Test {
 protected:
  QtBackend() { QtTestApp(); }
  ~QtBackend() override { form.reset(); }

  // A dialog with one of each control.
  void MakeForm() {
    form = std::make_unique<TForm>();
    form->SetCaption("Sample");
    form->SetClientSize(400, 300);
    label = Add<TLabel>(form.get(), 8, 8, 100, 13);
    label->SetCaption("Two\rlines");
    edit = Add<TEdit>(form.get(), 8, 40, 120, 21);
    check = Add<TCheckBox>(form.get(), 8, 70, 120, 17);
    combo = Add<TComboBox>(form.get(), 140, 40, 120, 21);
    bar = Add<TProgressBar>(form.get(), 8, 100, 200, 16);
    ok = Add<TButton>(form.get(), 230, 270, 75, 21);
    ok->SetCaption("OK");
    ok->ModalResult = mrOk;
    ok->SetDefault(true);
    cancel = Add<TButton>(form.get(), 315, 270, 75, 21);
    cancel->SetCaption("Cancel");
    cancel->ModalResult = mrCancel;
    cancel->SetCancel(true);
  }
  QWindow* Window() const { return WidgetOf<QWidget>(form.get())->windowHandle(); }
  void Click(const TControl* control) const {
    QTest::mouseClick(Window(), Qt::LeftButton, {}, CentreInWindow(control));
  }
  template <typename T>
  T* Add(TWinControl* parent, int l, int t, int w, int h) {
    auto* c = new T(form.get());
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
    return c;
  }

  TQtBackend backend;
  std::unique_ptr<TForm> form;
  TLabel* label;
  TEdit* edit;
  TCheckBox* check;
  TComboBox* combo;
  TProgressBar* bar;
  TButton *ok, *cancel;
};

TEST_F(QtBackend, WidgetsShowTheModelAndFollowItsChanges) {
  MakeForm();
  EXPECT_EQ(form->Peer(), nullptr);  // nothing is drawn before the form shows
  form->Show();
  auto* window = WidgetOf<QWidget>(form.get());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Sample");
  EXPECT_EQ(window->size(), QSize(400, 300));
  EXPECT_EQ(WidgetOf<QLabel>(label)->text(), "Two\nlines");
  EXPECT_EQ(WidgetOf<QLineEdit>(edit)->geometry(), QRect(8, 40, 120, 21));

  edit->SetText("typed by code");
  edit->SetPasswordChar('*');
  check->SetChecked(true);
  combo->Items().Add("one");
  combo->Items().Add("two");
  combo->SetItemIndex(1);
  ok->SetEnabled(false);
  EXPECT_EQ(WidgetOf<QLineEdit>(edit)->text(), "typed by code");
  EXPECT_EQ(WidgetOf<QLineEdit>(edit)->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(WidgetOf<QCheckBox>(check)->isChecked());
  EXPECT_EQ(WidgetOf<QComboBox>(combo)->count(), 2);
  EXPECT_EQ(WidgetOf<QComboBox>(combo)->currentText(), "two");
  EXPECT_FALSE(WidgetOf<QPushButton>(ok)->isEnabled());

  // A bar over an empty range is empty, not Qt's busy bar.
  bar->SetMax(0);
  EXPECT_GT(WidgetOf<QProgressBar>(bar)->maximum(), WidgetOf<QProgressBar>(bar)->minimum());
  bar->SetMax(500);
  bar->SetPosition(150);
  EXPECT_EQ(WidgetOf<QProgressBar>(bar)->value(), 150);

  form->Hide();
  EXPECT_FALSE(window->isVisible());
}

TEST_F(QtBackend, TheUsersActionsReachTheModel) {
  MakeForm();
  std::vector<std::string> events;
  edit->OnChange = [&](TObject*) { events.push_back("change " + edit->Text()); };
  check->SetCaption("Synchronise now");
  check->OnClick = [&](TObject*) { events.push_back(check->Checked() ? "ticked" : "unticked"); };
  combo->Items().Add("stale");
  combo->OnDropDown = [&](TObject*) {
    events.push_back("dropdown");
    combo->Items().Clear();
    combo->Items().Add("(none)");
    combo->Items().Add("Calendar");
  };
  combo->OnChange = [&](TObject*) { events.push_back("chose " + combo->Items().Strings(combo->ItemIndex())); };
  form->Show();

  Click(edit);
  QTest::keyClick(Window(), Qt::Key_A);
  Click(check);
  Click(combo);
  QComboBox* box = WidgetOf<QComboBox>(combo);
  EXPECT_EQ(box->count(), 2);  // rebuilt before it opened
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  QRect entry = box->view()->visualRect(box->model()->index(1, 0));
  QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, box->view()->viewport()->mapTo(popup, entry.center()));
  EXPECT_EQ(events, (std::vector<std::string>{"change a", "ticked", "dropdown", "chose Calendar"}));
  EXPECT_EQ(edit->Text(), "a");
}

TEST_F(QtBackend, ModalFormsRunUntilAButtonOrTheWindowEndsThem) {
  MakeForm();
  struct Case {
    std::function<void()> Act;
    TModalResult Result;
  } cases[] = {
      {[&] { Click(ok); }, mrOk},
      {[&] { Window()->close(); }, mrCancel},  // the close box
      {[&] { QTest::keyClick(Window(), Qt::Key_Escape); }, mrCancel},
  };
  for (auto& c : cases) {
    QTimer::singleShot(0, c.Act);
    EXPECT_EQ(form->ShowModal(), c.Result);
    EXPECT_FALSE(WidgetOf<QWidget>(form.get())->isVisible());
  }
}

TEST_F(QtBackend, WorkPostedByAnotherThreadRunsInTheModalLoop) {
  MakeForm();
  std::thread worker;
  QTimer::singleShot(0, [&] {
    worker = std::thread([&] { Application().Post([&] { form->SetModalResult(mrYes); }); });
  });
  EXPECT_EQ(form->ShowModal(), mrYes);
  worker.join();
}

TEST_F(QtBackend, FailuresInHandlersAreShownAndMessageBoxesAnswer) {
  MakeForm();
  ok->OnClick = [](TObject*) { throw qb::Exception("The server cannot be reached"); };
  form->Show();
  std::string shown;
  AnswerNextBox(QMessageBox::Ok, &shown);
  Click(ok);  // no exception leaves Qt's event handling
  EXPECT_EQ(shown, "The server cannot be reached");
  EXPECT_EQ(form->ModalResult(), mrNone);

  AnswerNextBox(QMessageBox::Yes);
  EXPECT_EQ(win::MessageBox("Delete?", "Question", win::MB_YESNO | win::MB_ICONQUESTION), win::IDYES);
}

TEST_F(QtBackend, PagesGridsAndTrees) {
  MakeForm();
  auto* pc = Add<TPageControl>(form.get(), 8, 130, 380, 130);
  TTabSheet* pages[2];
  for (auto& page : pages) {
    page = new TTabSheet(form.get());
    page->SetPageControl(pc);
    page->SetTabVisible(false);
    page->SetCaption("page");
  }
  auto* images = new TImageList(form.get(), 16, 16);
  images->Add("icon", PngIcon(16, Qt::blue));
  auto* grid = Add<TStringGrid>(pages[0], 0, 0, 361, 110);
  grid->SetColCount(2);
  grid->SetFixedCols(0);
  grid->SetDefaultRowHeight(21);
  grid->SetColWidths(0, 178);
  grid->SetColWidths(1, 178);
  grid->SetRowCount(6);
  grid->SetCells(0, 0, "Server");
  grid->SetCells(1, 0, "Outlook folder");
  grid->SetCells(0, 1, "Calendar");
  grid->SetImages(images);
  grid->OnGetCellIcon = [](int col, int row) { return col == 0 && row > 0 ? 0 : -1; };
  auto* choice = new TComboBox(form.get());
  choice->SetParent(pages[0]);
  grid->SetCellControl(1, 1, choice);
  auto* tree = Add<TVirtualStringTree>(pages[1], 0, 0, 100, 100);
  TVirtualNode* root = tree->AddChild(nullptr, std::string("General"));
  tree->AddChild(root, std::string("home"));
  tree->OnGetText = [](TVirtualStringTree*, TVirtualNode* n) { return std::any_cast<std::string>(n->Data); };
  tree->FullExpand();
  form->Show();

  auto* tabs = WidgetOf<QTabWidget>(pc);
  EXPECT_EQ(tabs->count(), 2);
  EXPECT_FALSE(tabs->tabBar()->isVisible());
  auto* table = WidgetOf<QTableWidget>(grid);
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Outlook folder");
  EXPECT_EQ(table->item(0, 0)->text(), "Calendar");
  EXPECT_FALSE(table->item(0, 0)->icon().isNull());
  // The choice lies exactly over its cell as Qt draws it.
  QRect cell = table->visualItemRect(table->item(0, 1));
  QPoint cellOnPage = table->viewport()->mapTo(WidgetOf<QWidget>(pages[0]), cell.topLeft());
  EXPECT_EQ(WidgetOf<QComboBox>(choice)->geometry().topLeft(), cellOnPage);

  pc->SetActivePageIndex(1);
  EXPECT_EQ(tabs->currentIndex(), 1);
  auto* treeWidget = WidgetOf<QTreeWidget>(tree);
  ASSERT_EQ(treeWidget->topLevelItemCount(), 1);
  EXPECT_EQ(treeWidget->topLevelItem(0)->child(0)->text(0), "home");
  treeWidget->setCurrentItem(treeWidget->topLevelItem(0)->child(0));
  EXPECT_EQ(tree->FocusedNode(), root->Child(0));
  tree->OnCollapsing = [](TVirtualStringTree*, TVirtualNode*) { return false; };
  treeWidget->collapseItem(treeWidget->topLevelItem(0));
  QApplication::processEvents();
  EXPECT_TRUE(root->Expanded());
  EXPECT_TRUE(treeWidget->topLevelItem(0)->isExpanded());
}

TEST_F(QtBackend, AFormSavesWhatItShowsAsPng) {
  MakeForm();
  form->Show();
  std::string path = (std::filesystem::temp_directory_path() / "qb-form-test.png").string();
  ASSERT_TRUE(form->SaveImage(path));
  QImage image(QString::fromStdString(path));
  EXPECT_EQ(image.size(), QSize(400, 300));
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace qb::ui
