#include "platform/ui/form.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/edit.h"
#include "platform/ui/headless.h"
#include "platform/ui/label.h"
#include "platform/ui/panel.h"

namespace qb::ui {
namespace {

// A small dialog: an edit, OK (default, modal result OK) and Cancel (cancel, modal result
// Cancel) on a panel along the bottom.
struct Dialog : TForm {
  Dialog() {
    SetClientSize(200, 100);
    Edit = new TEdit(this);
    Edit->SetParent(this);
    Edit->SetBounds(8, 8, 100, 21);
    Panel = new TPanel(this);
    Panel->SetParent(this);
    Panel->SetHeight(31);
    Panel->SetAlign(TAlign::alBottom);
    OK = new TButton(this);
    OK->SetParent(Panel);
    OK->SetDefault(true);
    OK->ModalResult = mrOk;
    Cancel = new TButton(this);
    Cancel->SetParent(Panel);
    Cancel->SetCancel(true);
    Cancel->ModalResult = mrCancel;
  }
  TEdit* Edit;
  TPanel* Panel;
  TButton *OK, *Cancel;
};

class Form : public ::testing::Test {
 protected:
  THeadlessBackend backend;
};

TEST_F(Form, ClientSizeAndAlignment) {
  Dialog d;
  EXPECT_EQ(d.Height(), 100 + TForm::NonClientHeight);
  EXPECT_EQ(d.Panel->BoundsRect(), (TRect{0, 69, 200, 100}));
  d.SetHeight(103);  // a shorter window moves the bottom panel up
  EXPECT_EQ(d.Panel->Top(), 103 - TForm::NonClientHeight - 31);
  d.Panel->SetVisible(false);
  auto* top = new TPanel(&d);
  top->SetParent(&d);
  top->SetHeight(10);
  top->SetAlign(TAlign::alTop);
  EXPECT_EQ(top->BoundsRect(), (TRect{0, 0, 200, 10}));
}

TEST_F(Form, FontsComeFromTheParentUntilSet) {
  Dialog d;
  EXPECT_EQ(d.Edit->Font().Name, "Tahoma");
  EXPECT_EQ(d.Edit->Font().Size, 8);
  TFont big = d.Font();
  big.Size = 11;
  d.SetFont(big);
  EXPECT_EQ(d.OK->Font().Size, 11);
  auto* label = new TLabel(&d);
  label->SetParent(&d);
  label->SetLinkStyle();
  EXPECT_TRUE(label->Font().Underline);
  EXPECT_EQ(label->Font().Color, clBlue);
  EXPECT_EQ(label->Font().Size, 11);
  EXPECT_EQ(label->Cursor(), TCursor::crHandPoint);
}

TEST_F(Form, ShowModalEndsWithTheResultOfTheButtonPressed) {
  struct Case {
    std::function<void(Dialog&)> Act;
    TModalResult Result;
  } cases[] = {
      {[](Dialog& d) { user::Press(*d.OK); }, mrOk},
      {[](Dialog& d) { user::Press(*d.Cancel); }, mrCancel},
      {[](Dialog& d) { user::CloseWindow(d); }, mrCancel},
      {[](Dialog& d) { d.Hide(); }, mrCancel},
      {[](Dialog&) {}, mrCancel},  // the user left it without a result
  };
  for (auto& c : cases) {
    Dialog d;
    int shown = 0, hidden = 0;
    d.OnShow = [&](TObject*) { ++shown; };
    d.OnHide = [&](TObject*) { ++hidden; };
    backend.WhenModal([&](TForm& f) {
      EXPECT_TRUE(f.Visible());
      EXPECT_TRUE(f.Modal());
      c.Act(d);
    });
    EXPECT_EQ(d.ShowModal(), c.Result);
    EXPECT_FALSE(d.Visible());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hidden, 1);
  }
}

TEST_F(Form, AFailingButtonHandlerLeavesTheDialogOpen) {
  Dialog d;
  d.OK->OnClick = [](TObject*) { throw qb::Exception("cannot save"); };
  backend.WhenModal([&](TForm&) {
    EXPECT_THROW(user::Press(*d.OK), qb::Exception);
    EXPECT_EQ(d.ModalResult(), mrNone);
    user::Press(*d.Cancel);
  });
  EXPECT_EQ(d.ShowModal(), mrCancel);
}

TEST_F(Form, ModalShowingIsRefusedWhereItCannotWork) {
  Dialog d;
  EXPECT_THROW(d.ShowModal(), EInvalidOperation);  // no script: a test would otherwise hang
  EXPECT_FALSE(d.Visible());
  d.Show();
  EXPECT_THROW(d.ShowModal(), EInvalidOperation);  // already visible
  d.Hide();
  std::thread([&] { EXPECT_THROW(d.Show(), EInvalidOperation); }).join();
  EXPECT_FALSE(d.Visible());
}

TEST_F(Form, AFailingOnShowLeavesTheFormHidden) {
  Dialog d;
  d.OnShow = [](TObject*) { throw qb::Exception("no store"); };
  backend.WhenModal([](TForm&) { ADD_FAILURE() << "the modal loop ran"; });
  EXPECT_THROW(d.ShowModal(), qb::Exception);
  EXPECT_FALSE(d.Visible());
  EXPECT_FALSE(d.Modal());
}

TEST_F(Form, AModalFormDisablesTheOtherWindowsWhileItRuns) {
  Dialog main;
  main.Show();
  Dialog d;
  backend.WhenModal([&](TForm&) {
    EXPECT_FALSE(main.Enabled());
    EXPECT_TRUE(d.Enabled());
    EXPECT_THROW(user::Press(*main.OK), EInvalidOperation);  // out of the user's reach
    EXPECT_EQ(main.ModalResult(), mrNone);
    user::Press(*d.OK);
  });
  EXPECT_EQ(d.ShowModal(), mrOk);
  EXPECT_TRUE(main.Enabled());
  EXPECT_EQ(Application().ActiveForm(), &main);

  d.OnShow = [](TObject*) { throw qb::Exception("no store"); };  // also when showing fails
  EXPECT_THROW(d.ShowModal(), qb::Exception);
  EXPECT_TRUE(main.Enabled());
}

TEST_F(Form, CloseQueryCanKeepTheWindowOpen) {
  Dialog d;
  bool allow = false;
  int asked = 0;
  d.OnCloseQuery = [&](TObject* sender, bool& canClose) {
    EXPECT_EQ(sender, &d);
    ++asked;
    canClose = allow;
  };
  backend.WhenModal([&](TForm&) {
    user::CloseWindow(d);
    EXPECT_EQ(d.ModalResult(), mrNone);
    allow = true;
    user::CloseWindow(d);
  });
  EXPECT_EQ(d.ShowModal(), mrCancel);
  EXPECT_EQ(asked, 2);
  allow = false;
  d.Show();
  user::CloseWindow(d);
  EXPECT_TRUE(d.Visible());
}

// Placed in one order, tabbed through in another: the tab order, depth first into containers,
// past what cannot take the focus, around the end.
TEST_F(Form, TheTabKeyFollowsTheTabOrder) {
  TForm form;
  std::vector<std::string> exits;
  auto edit = [&](const char* name, TWinControl* parent) {
    auto* e = new TEdit(&form);
    e->Name = name;
    e->SetParent(parent);
    e->OnExit = [&exits, e](TObject*) { exits.push_back(e->Name); };
    return e;
  };
  TEdit* login = edit("LoginEd", &form);
  TEdit* password = edit("PasswordEd", &form);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  TEdit* url = edit("URLEd", panel);
  TEdit* store = edit("StoreEd", panel);
  edit("DisabledEd", &form)->SetEnabled(false);
  edit("HiddenEd", &form)->SetVisible(false);
  edit("NoStopEd", &form)->SetTabStop(false);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  panel->SetTabOrder(0);
  password->SetTabOrder(1);
  EXPECT_EQ(panel->TabOrder(), 0);
  EXPECT_EQ(password->TabOrder(), 1);
  EXPECT_EQ(login->TabOrder(), 2);
  EXPECT_EQ(store->TabOrder(), 1);
  EXPECT_FALSE(panel->TabStop());

  form.Show();
  EXPECT_EQ(form.ActiveControl(), url);  // the first tab stop takes the focus
  std::vector<TWinControl*> visited;
  for (int i = 0; i < 4; ++i) {
    user::Tab(form);
    visited.push_back(form.ActiveControl());
  }
  EXPECT_EQ(visited, (std::vector<TWinControl*>{store, password, login, url}));
  EXPECT_EQ(exits, (std::vector<std::string>{"URLEd", "StoreEd", "PasswordEd", "LoginEd"}));
  user::Tab(form, true);
  EXPECT_EQ(form.ActiveControl(), login);
  form.SetEnabled(false);
  EXPECT_THROW(user::Tab(form), EInvalidOperation);
}

TEST_F(Form, LeavingAControlFiresItsOnExit) {
  Dialog d;
  auto* second = new TEdit(&d);
  second->SetParent(&d);
  std::vector<std::string> exits;
  d.Edit->OnExit = [&](TObject*) { exits.push_back("edit"); };
  second->OnExit = [&](TObject*) { exits.push_back("second"); };
  EXPECT_THROW(d.Edit->SetFocus(), EInvalidOperation);  // the form is not shown
  d.Show();
  user::Type(*d.Edit, "x");
  user::Type(*second, "y");
  user::Leave(*second);
  EXPECT_EQ(exits, (std::vector<std::string>{"edit", "second"}));
  EXPECT_EQ(d.ActiveControl(), nullptr);
  second->SetFocus();
  delete second;  // the form forgets its freed active control
  EXPECT_EQ(d.ActiveControl(), nullptr);
}

}  // namespace
}  // namespace qb::ui
