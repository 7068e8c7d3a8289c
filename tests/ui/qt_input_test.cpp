// The Qt windows driven as a user drives them: key presses and mouse clicks delivered to the
// window through the window system's path, where Qt's modality applies.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/panel.h"
#include "platform/ui/qt/qt_backend.h"
#include "tests/ui/qt_test_app.h"

namespace qb::ui {
namespace {

struct Window : TForm {
  Window() { SetClientSize(300, 200); }
  template <typename T>
  T* Add(const char* name, TWinControl* parent, int top) {
    auto* c = new T(this);
    c->Name = name;
    c->SetParent(parent);
    c->SetBounds(8, top, 120, 21);
    return c;
  }
  QWindow* Handle() const { return WidgetOf<QWidget>(this)->windowHandle(); }
  void Click(const TControl* control) const { QTest::mouseClick(Handle(), Qt::LeftButton, {}, CentreInWindow(control)); }
};

class QtInput : public ::testing::Test {
 protected:
  QtInput() { QtTestApp(); }
  TQtBackend backend;
};

TEST_F(QtInput, TabAndShiftTabFollowTheModelsTabOrder) {
  Window w;
  std::vector<std::string> exits;
  auto edit = [&](const char* name, TWinControl* parent, int top) {
    auto* e = w.Add<TEdit>(name, parent, top);
    e->OnExit = [&exits, e](TObject*) { exits.push_back(e->Name); };
    return e;
  };
  TEdit* login = edit("LoginEd", &w, 8);
  TEdit* password = edit("PasswordEd", &w, 36);
  auto* panel = w.Add<TPanel>("Panel", &w, 64);
  panel->SetBounds(0, 64, 300, 60);
  TEdit* url = edit("URLEd", panel, 4);
  TEdit* skipped = edit("NoStopEd", &w, 130);
  skipped->SetTabStop(false);
  url->SetTabOrder(0);  // no effect: alone in its panel
  panel->SetTabOrder(0);
  login->SetTabOrder(1);
  w.Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.Handle()));
  EXPECT_EQ(w.ActiveControl(), url);
  EXPECT_EQ(QApplication::focusWidget(), WidgetOf<QWidget>(url));

  std::vector<TWinControl*> visited;
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(w.Handle(), Qt::Key_Tab);
    visited.push_back(w.ActiveControl());
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf<QWidget>(visited.back()));
  }
  EXPECT_EQ(visited, (std::vector<TWinControl*>{login, password, url}));
  EXPECT_EQ(exits, (std::vector<std::string>{"URLEd", "LoginEd", "PasswordEd"}));
  QTest::keyClick(w.Handle(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(w.ActiveControl(), password);

  w.Click(skipped);  // not a tab stop, yet a click focuses it
  EXPECT_EQ(w.ActiveControl(), skipped);
}

// What a user sees: the window behind the modal one greyed and deaf to clicks, the modal one
// answering them.
TEST_F(QtInput, AModalFormTakesTheInputOfTheOtherWindows) {
  Window main, dialog;
  auto* mainButton = main.Add<TButton>("MainBtn", &main, 8);
  int mainClicks = 0;
  mainButton->OnClick = [&](TObject*) { ++mainClicks; };
  main.Show();
  auto* ok = dialog.Add<TButton>("OKBtn", &dialog, 8);
  ok->ModalResult = mrOk;
  QTimer::singleShot(0, [&] {
    EXPECT_FALSE(main.Enabled());
    EXPECT_FALSE(WidgetOf<QWidget>(&main)->isEnabled());
    main.Click(mainButton);
    EXPECT_EQ(mainClicks, 0);
    dialog.Click(ok);
  });
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_TRUE(WidgetOf<QWidget>(&main)->isEnabled());
  main.Click(mainButton);
  EXPECT_EQ(mainClicks, 1);
}

TEST_F(QtInput, TheCloseBoxAsksTheForm) {
  Window w;
  int asked = 0;
  w.OnCloseQuery = [&](TObject*, bool& canClose) {
    ++asked;
    canClose = asked > 1;
  };
  w.Show();
  w.Handle()->close();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(w.Visible());
  w.Handle()->close();
  EXPECT_FALSE(w.Visible());
}

}  // namespace
}  // namespace qb::ui
