// The add-in library: its start-up, on the host's first request for its class factory; its one
// class, whose module is the add-in module (addin/addin_module.h); and the windows it shows,
// which follow the host's: Qt windows beside a host that shows windows, drawn by the window
// library beside the add-in (loaded only then, so that a run on the terminal loads no window
// toolkit), and text on the terminal beside a host that shows none.

#include <future>
#include <iostream>
#include <memory>
#include <system_error>

#include "addin/addin_module.h"
#include "addin/command_line.h"
#include "addin/help_viewer.h"
#include "addin/terminal_backend.h"
#include "foundation/lang.h"
#include "foundation/password_vault.h"
#include "foundation/start_up.h"
#include "platform/addin_host/adx_factory.h"
#include "platform/addin_host/com_ptr.h"
#include "platform/addin_host/com_server_exports.h"
#include "platform/http/curl_library.h"
#include "platform/rtl/exception.h"
#include "platform/ui/application.h"
#include "platform/ui/backend_library.h"
#include "platform/win/module.h"
#include "platform/win/shell.h"
#include "platform/win/stop_signals.h"

namespace qb {
namespace {

// Fixed: the registry keeps it.
constexpr com::CLSID kCoAddInClassID{0x5E8B3C71, 0x2A4D, 0x4F96, {0xB1, 0x0C, 0x7D, 0x3E, 0x9A, 0x52, 0x64, 0xF8}};
constexpr const char* kCoAddInProgID = "AddIn.CoAddIn";

constexpr const char* kWindowLibrary = "libquillbridge_ui.so";

// The add-in's windows while the host is connected: the terminal's, or the window library's.
std::unique_ptr<TTerminalBackend> gTerminal;
std::unique_ptr<ui::TBackendLibrary> gWindows;
// The password cipher, readied while the add-in starts.
std::future<void> gCipherReady;

com::THostUserInterface HostUserInterface(com::IUnknown* Application) {
  com::THostUserInterface kind = com::THostUserInterface::huiWindows;
  com::TComPtr<com::IHostApplication> host;
  if (Application && com::SUCCEEDED(Application->QueryInterface(com::IID_IHostApplication, host.Put())))
    host->GetUserInterface(&kind);
  return kind;
}

// The add-in module as the library's class makes it: the windows are set up before the module's
// own connection and go after its disconnection.
std::unique_ptr<adx::TadxCOMAddInModule> CreateModule() {
  auto module = std::make_unique<TAddInModule>();
  module->OnCreate = [onCreate = module->OnCreate](adx::TadxCOMAddInModule* Sender) {
    // The password cipher and the HTTP library get ready while the add-in starts: loading the
    // profiles decrypts their passwords, and the first request needs the library.
    try {
      gCipherReady = std::async(std::launch::async, PreparePasswordCipher);
    } catch (const std::system_error&) {
      // No thread to spare: the first decryption readies the cipher itself.
    }
    // A command line watches for Ctrl-C while it works; its watcher's thread is started before
    // the library's load, which would hold up a thread started during it.
    if (Sender->ConnectMode() == com::ext_cm_CommandLine) win::StartWatcherThreadAhead();
    http::LoadCurlInBackground();
    if (HostUserInterface(Sender->HostApplication()) == com::THostUserInterface::huiTerminal)
      gTerminal = std::make_unique<TTerminalBackend>(std::cerr);
    else
      gWindows = std::make_unique<ui::TBackendLibrary>(win::ModuleDir() + kWindowLibrary);
    // The form model is a library of its own, with its own message-box sink, which the backend
    // set: the add-in's message boxes go there too.
    win::SetMessageBoxSink([](const win::TMessageBoxRequest& Request) { return ui::Application().RouteMessageBox(Request); });
    onCreate(Sender);
  };
  module->OnDestroy = [onDestroy = module->OnDestroy](adx::TadxCOMAddInModule* Sender) {
    // A run that failed at once ends while the cipher and the HTTP library may still be getting
    // ready; neither may meet the crypto library's end.
    if (gCipherReady.valid()) gCipherReady.wait();
    http::FinishLoadingCurl();
    onDestroy(Sender);
    win::SetMessageBoxSink({});
    gTerminal.reset();
    gWindows.reset();
  };
  module->OnCommandLine = [](adx::TadxCOMAddInModule*, const std::vector<std::string>& Arguments) {
    return RunCommandLine(Arguments, gTerminal != nullptr, std::cout, std::cerr);
  };
  return module;
}

// A failure that leaves a command is shown to the user; the host goes on.
void ShowFailure(std::exception_ptr Failure) {
  try {
    std::rethrow_exception(Failure);
  } catch (const std::exception& e) {
    ShowMessageBox(e.what(), GetLangStr(80), win::MB_ICONERROR);
  }
}

void InitAddInUnit() {
  StartLog()->Add("TadxFactory.Create");
  adx::TadxFactory::Create<adx::TadxAddin>(kCoAddInClassID, "CoAddIn", kCoAddInProgID, CreateModule);
  StartLog()->Add("TadxFactory.Create OK");
}

bool StartUp() {
  if (!InitParams()) return false;
  InitHtmlHelpUnit();
  adx::SetExceptionHandler(ShowFailure);
  InitAddInUnit();
  return true;
}

}  // namespace
}  // namespace qb

QB_COM_SERVER_EXPORTS(qb::StartUp)
