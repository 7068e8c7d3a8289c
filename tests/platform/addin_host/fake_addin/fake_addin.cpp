// A small add-in: one tab with a button and a command bar with a button. It writes what happens
// to it, one line each, to the file named by QB_FAKE_ADDIN_LOG, and QB_FAKE_ADDIN makes it fail
// where a test wants it to: "fail-start" (its start-up), "refuse" (its OnCreate).

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/addin_host/adx_factory.h"
#include "platform/addin_host/com_server_exports.h"
#include "platform/rtl/exception.h"
#include "tests/platform/addin_host/fake_addin/fake_addin.h"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void Log(const std::string& line) {
  const std::string path = Env("QB_FAKE_ADDIN_LOG");
  if (!path.empty()) std::ofstream(path, std::ios::app) << line << "\n";
}

class TFakeModule : public qb::adx::TadxCOMAddInModule {
 public:
  TFakeModule() {
    AddInName = "Fake add-in";
    OnCreate = [this](TadxCOMAddInModule*) {
      Log("create " + std::to_string(ConnectMode()));
      if (Env("QB_FAKE_ADDIN") == "refuse") throw qb::Exception("refused");
    };
    OnAddInStartupComplete = [this](TadxCOMAddInModule*) {
      Log("startup complete");
      Button->Caption = "Started";
    };
    OnDestroy = [](TadxCOMAddInModule*) { Log("destroy"); };
    qb::adx::TadxRibbonTab* tab = AddRibbonTab("fakeTab");
    tab->Ribbons = {qb::test::kFakeRibbonID};
    Button = tab->Add(qb::com::TRibbonControlKind::Group, "fakeGroup")->Add(qb::com::TRibbonControlKind::Button, "fakeButton");
    Button->Caption = "Not started";
    Button->OnClick = [](qb::adx::TadxRibbonControl*) { Log("click"); };
    AddCommandBar("Fake")->Add(qb::com::TCommandBarControlKind::Button, "{fake}")->Caption = "Fake";
  }
  qb::adx::TadxRibbonControl* Button;
};

// Unloading the library ends the start-up's work.
struct TUnloadLog {
  ~TUnloadLog() {
    if (qb::adx::ModuleStarted()) Log("unload");
  }
} gUnloadLog;

bool StartUp() {
  Log("start-up");
  if (Env("QB_FAKE_ADDIN") == "fail-start") return false;
  qb::adx::TadxFactory::Create<qb::adx::TadxAddin>(qb::test::kFakeClassID, "FakeAddIn", qb::test::kFakeProgID,
                                                   [] { return std::make_unique<TFakeModule>(); });
  return true;
}

}  // namespace

QB_COM_SERVER_EXPORTS(StartUp)
