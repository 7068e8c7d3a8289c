// A new user, from an empty home to a working profile against a real Radicale: qb-host's first
// start (Outlook's default profile with an empty data file), the wizard filled in through its
// widgets as a user fills it in, its run at once, and the runs of qb-host after it.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>

#include "apps/qb-host/addin_loader.h"
#include "apps/qb-host/host_application.h"
#include "apps/qb-host/outlook_profile.h"
#include "platform/addin_host/hosted_addin.h"
#include "platform/win/stop_signals.h"
#include "tests/e2e/dav_account.h"
#include "tests/e2e/program_run.h"
#include "tests/sync/support/pass_harness.h"
#include "tests/platform/mapi/temp_home.h"
#include "tests/sync/support/resource_text.h"
#include "tests/ui/qt_test_app.h"

namespace qb {
namespace {

using test::Contains;
using test::ServerKind;

// The visible top-level widget of that name; null when none shows.
QWidget* ShownWindow(const char* name) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == name && widget->isVisible()) return widget;
  return nullptr;
}

template <typename W>
W* Child(QWidget* window, const char* name) {
  W* child = window->findChild<W*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

void TypeInto(QWidget* window, const char* name, const std::string& text) {
  auto* edit = Child<QLineEdit>(window, name);
  edit->setFocus();
  QTest::keyClicks(edit, QString::fromStdString(text));
}

void Press(QWidget* window, const char* name) { QTest::mouseClick(Child<QPushButton>(window, name), Qt::LeftButton); }

class NewUser : public ::testing::Test {
 protected:
  void SetUp() override {
    QB_SKIP_UNLESS_INSTALLED(ServerKind::Radicale);
    server_ = std::make_unique<test::RealServer>(ServerKind::Radicale);
    account_ = std::make_unique<test::DavAccount>(*server_);
    calendar_ = account_->MakeCalendar("calendar", "Calendar");
    contacts_ = account_->MakeAddressBook("contacts", "Contacts");
    account_->Put(calendar_, "dentist.ics", test::EventText("dentist-uid", "Dentist", "20240105T100000Z", "20240105T110000Z"));
    account_->Put(contacts_, "ann.vcf", test::ContactText("ann-uid", "Ann", "Lee", "Acme"));
  }
  std::map<std::string, std::string> Env() const {
    return {{"QUILLBRIDGE_HOME", home_.dir()}, {"LC_ALL", "C"}, {"LANG", "C"}};
  }

  qb::testing::TempHome home_;
  std::unique_ptr<test::RealServer> server_;
  std::unique_ptr<test::DavAccount> account_;
  std::string calendar_, contacts_;
};

TEST_F(NewUser, GoesFromTheWizardToAWorkingProfileWithNoOtherStep) {
  ASSERT_TRUE(std::filesystem::is_empty(home_.dir()));
  // qb-host's start, as its main makes it: the stop signals left to whoever waits for them,
  // Outlook's profile, then the add-in it loads.
  win::BlockStopSignals();
  ui::QtTestApp();
  host::MakeFirstOutlookProfile();
  com::TComPtr<host::THostApplication> application(host::THostApplication::Create(com::THostUserInterface::huiWindows));
  com::THostedAddIn addIn(host::RegisteredAddIn(QB_ADDIN_LIBRARY));
  addIn.Connect(application.Get(), com::ext_cm_CommandLine, "");

  // A message box would wait for a user: its text is kept and it is closed.
  std::vector<std::string> messages;
  QTimer messageBoxes;
  QObject::connect(&messageBoxes, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
        messages.push_back(box->text().toStdString());
        box->done(QMessageBox::Ok);
      }
  });
  messageBoxes.start(100);
  bool shown = false;
  const auto script = [&] {
    QWidget* wizard = ShownWindow("WizardDialog");
    ASSERT_NE(wizard, nullptr);
    shown = true;
    // The store list offers the data file qb-host made; Next waits for the account.
    EXPECT_EQ(Child<QComboBox>(wizard, "FileCB")->currentText().toStdString(), "Personal folders");
    EXPECT_FALSE(Child<QPushButton>(wizard, "NextBtn")->isEnabled());
    TypeInto(wizard, "LoginEd", server_->User());
    TypeInto(wizard, "PasswordEd", server_->Password());
    TypeInto(wizard, "URLEd", account_->ProfileURL());
    ASSERT_TRUE(Child<QPushButton>(wizard, "NextBtn")->isEnabled());
    Press(wizard, "NextBtn");
    // The calendar to Outlook's Calendar, the address book to Contacts.
    ASSERT_EQ(Child<QComboBox>(wizard, "FolderCB1")->currentText().trimmed().toStdString(), "Calendar");
    ASSERT_EQ(Child<QComboBox>(wizard, "FolderCB2")->currentText().trimmed().toStdString(), "Contacts");
    Press(wizard, "NextBtn");
    EXPECT_TRUE(Child<QCheckBox>(wizard, "SyncNowCB")->isChecked());
    Child<QLineEdit>(wizard, "NameEd")->selectAll();
    TypeInto(wizard, "NameEd", "Mine");
    Press(wizard, "NextBtn");  // Finish, and the first run
  };
  QTimer::singleShot(0, [&] {
    script();
    // A wizard the script could not finish is cancelled, as a user would.
    if (::testing::Test::HasFailure())
      if (QWidget* wizard = ShownWindow("WizardDialog")) Press(wizard, "CancelBtn");
  });
  auto commandLine = addIn.As<com::ICommandLineAddIn>(com::IID_ICommandLineAddIn);
  int code = -1;
  ASSERT_EQ(commandLine->RunCommandLine({"--wizard"}, &code), com::S_OK);
  addIn.Disconnect();
  ASSERT_TRUE(shown);
  EXPECT_EQ(messages, std::vector<std::string>{});
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(std::filesystem::exists(home_.File("Mine.ini")));

  // The first run brought the server's items into the new data file.
  const test::ProgramResult items = test::RunProgram(QB_STORE_PATH, {"items", home_.File("Outlook.qbs"), "Calendar"}, Env());
  EXPECT_TRUE(Contains(items.Out, "Dentist")) << items.Out << items.Err;
  // An Outlook appointment of the user's own goes to the server with qb-host's next run.
  const test::ProgramResult added = test::RunProgram(
      QB_STORE_PATH,
      {"add", home_.File("Outlook.qbs"), "Calendar", "--class", "IPM.Appointment", "PR_SUBJECT_W=Lunch with Bo",
       "npAppointmentStart=2024-01-09T12:00:00Z", "npAppointmentEnd=2024-01-09T13:00:00Z"},
      Env());
  ASSERT_EQ(added.Code, 0) << added.Err;
  const test::ProgramResult run = test::RunProgram(QB_HOST_PATH, {"--headless", "--sync", "Mine"}, Env());
  EXPECT_EQ(run.Code, 0) << run.Out << run.Err;
  EXPECT_EQ(account_->Titles(calendar_), (std::vector<std::string>{"Dentist", "Lunch with Bo"}));
  EXPECT_EQ(account_->Titles(contacts_), std::vector<std::string>{"Ann Lee"});
}

}  // namespace
}  // namespace qb
