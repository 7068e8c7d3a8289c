// The add-in library as qb-host loads it: registered, found in the registry, opened with
// dlopen, its add-in made by its class factory and connected; what it exports; and qb-host's
// window with the add-in's tab and with its command bar, kept as pictures in the artifacts.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "apps/qb-host/addin_loader.h"
#include "apps/qb-host/host_application.h"
#include "apps/qb-host/host_window.h"
#include "platform/addin_host/hosted_addin.h"
#include "platform/win/stop_signals.h"
#include "tests/ui/qt_test_app.h"

namespace qb::host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRibbon = "Microsoft.Outlook.Explorer";

class AddInLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("qb-addin-library-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    ::setenv("QUILLBRIDGE_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QUILLBRIDGE_HOME");
    fs::remove_all(home_);
  }

  // The add-in connected as qb-host connects it.
  struct TConnected {
    explicit TConnected(com::THostUserInterface UserInterface, com::ext_ConnectMode Mode, const std::string& Ribbon)
        : Application(THostApplication::Create(UserInterface)), AddIn(RegisteredAddIn(QB_ADDIN_LIBRARY)) {
      Tabs = AddIn.Connect(Application.Get(), Mode, Ribbon);
    }
    com::TComPtr<THostApplication> Application;
    com::THostedAddIn AddIn;
    std::vector<com::TRibbonControl> Tabs;
  };

  fs::path home_;
};

std::set<std::string> DynamicSymbols(const std::string& library) {
  std::set<std::string> names;
  FILE* nm = ::popen(("nm -D --defined-only '" + library + "'").c_str(), "r");
  if (!nm) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, nm)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) names.insert(name);
  }
  ::pclose(nm);
  return names;
}

TEST_F(AddInLibrary, ExportsTheFourEntryPointsAndNothingElse) {
  EXPECT_EQ(DynamicSymbols(QB_ADDIN_LIBRARY),
            (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"}));
}

TEST_F(AddInLibrary, IsRegisteredAndLoadedAsQbHostLoadsIt) {
  const com::TRegisteredAddIn registered = RegisteredAddIn(QB_ADDIN_LIBRARY);
  EXPECT_EQ(registered.LibraryPath, QB_ADDIN_LIBRARY);
  EXPECT_EQ(registered.ProgID, kAddInProgID);
  EXPECT_TRUE(registered.LoadsAtStartup());

  TConnected connected(com::THostUserInterface::huiTerminal, com::ext_cm_CommandLine, kRibbon);
  ASSERT_EQ(connected.Tabs.size(), 1u);
  auto ribbon = connected.AddIn.As<com::IRibbonCallbacks>(com::IID_IRibbonCallbacks);
  std::string label;
  ASSERT_EQ(ribbon->GetLabel(connected.Tabs[0].Id, &label), com::S_OK);
  EXPECT_EQ(label, "Quillbridge");
  auto commandLine = connected.AddIn.As<com::ICommandLineAddIn>(com::IID_ICommandLineAddIn);
  int code = -1;
  ASSERT_EQ(commandLine->RunCommandLine({"--list"}, &code), com::S_OK);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(commandLine->RunCommandLine({"--sync", "Nobody"}, &code), com::S_OK);
  EXPECT_EQ(code, 1);
  connected.AddIn.Disconnect();
}

// A library whose start-up fails (here: no language file beside it) is not loaded, and the
// host is told why.
TEST_F(AddInLibrary, AStartUpThatFailsIsReportedAsNotLoaded) {
  const fs::path copy = home_ / "alone" / "libquillbridge_addin.so";
  fs::create_directories(copy.parent_path());
  fs::copy_file(QB_ADDIN_LIBRARY, copy);
  try {
    com::THostedAddIn addIn(RegisteredAddIn(copy.string()));
    FAIL() << "loaded";
  } catch (const com::EAddInNotLoaded& e) {
    EXPECT_NE(std::string(e.what()).find("not loaded"), std::string::npos) << e.what();
  }
}

QStringList ToolBarTexts(const QMainWindow& window) {
  QStringList texts;
  for (const QToolBar* bar : window.findChildren<QToolBar*>())
    for (const QToolButton* button : bar->findChildren<QToolButton*>())
      if (button->isVisibleTo(&window)) texts << button->text();
  return texts;
}

void SavePicture(QWidget& window, const std::string& name) {
  fs::create_directories(QB_ARTIFACT_DIR);
  window.grab().save(QString::fromStdString(std::string(QB_ARTIFACT_DIR) + "/" + name), "PNG");
}

TEST_F(AddInLibrary, TheHostsWindowShowsTheTabOrTheCommandBar) {
  ui::QtTestApp();
  {
    TConnected connected(com::THostUserInterface::huiWindows, com::ext_cm_Startup, kRibbon);
    THostWindow window(connected.AddIn, connected.Tabs);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(ToolBarTexts(window), (QStringList{"Sync", "Options", "Help"}));
    EXPECT_EQ(window.findChildren<QToolBar*>().front()->windowTitle(), "Quillbridge");
    SavePicture(window, "qb-host.png");
    window.close();
    connected.AddIn.Disconnect();
  }
  {
    TConnected connected(com::THostUserInterface::huiWindows, com::ext_cm_Startup, "");
    THostWindow window(connected.AddIn, connected.Tabs);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(ToolBarTexts(window), (QStringList{"Sync", "Options"}));
    SavePicture(window, "qb-host-commandbar.png");
    window.close();
    connected.AddIn.Disconnect();
  }
}

// The add-in's windows are drawn by its window library, and its message boxes with them: a run
// that fails in windows says why in a message box.
TEST_F(AddInLibrary, AFailedRunInWindowsSaysWhyInAMessageBox) {
  // As qb-host does first: a run leaves the stop signals to the host.
  win::BlockStopSignals();
  ui::QtTestApp();
  const fs::path store = home_ / "missing.qbs";
  std::ofstream(home_ / "Work.ini", std::ios::binary)
      << "FileName=" << store.string() << "\r\nURL=http://127.0.0.1:9/\r\nCalSyncInfo=00,calendar,calendar\r\n";
  TConnected connected(com::THostUserInterface::huiWindows, com::ext_cm_CommandLine, "");
  // The user reads each message box and presses OK.
  std::vector<std::string> shown;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&shown] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
        shown.push_back(box->text().toStdString());
        box->done(QMessageBox::Ok);
      }
  });
  user.start(50);
  auto commandLine = connected.AddIn.As<com::ICommandLineAddIn>(com::IID_ICommandLineAddIn);
  int code = -1;
  ASSERT_EQ(commandLine->RunCommandLine({"--sync", "Work"}, &code), com::S_OK);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(shown, std::vector<std::string>{"The personal folders file " + store.string() + " does not exist."});
  connected.AddIn.Disconnect();
}

}  // namespace
}  // namespace qb::host
