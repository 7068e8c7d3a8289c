// qb-host: stands in for Outlook. It loads the add-in registered in the registry
// (libquillbridge_addin.so, registered from beside qb-host when it is not yet), connects it as
// Outlook would and shows its tab, or has it run one command of the command line. Like Outlook,
// it has a default profile with a data file: on the first start it makes one (outlook_profile.h).
//
//   qb-host [--legacy-commandbar]        a window with the add-in's tab (or its command bar);
//                                        automatic runs until the window closes, Ctrl-C or SIGTERM
//   qb-host --headless                   automatic runs on the terminal until Ctrl-C or SIGTERM
//   qb-host [--headless] --sync [NAME]   synchronise the profile NAME, or every profile
//   qb-host [--headless] --list          list the profiles
//
// Exit codes: 0 done, 1 a run failed or the add-in did not load, 2 wrong use of the command line.

#include <dlfcn.h>

#include <future>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "apps/qb-host/addin_loader.h"
#include "apps/qb-host/heap.h"
#include "apps/qb-host/host_application.h"
#include "apps/qb-host/host_windows.h"
#include "apps/qb-host/outlook_profile.h"
#include "platform/addin_host/com_ptr.h"
#include "platform/addin_host/hosted_addin.h"
#include "platform/tz/zone_database.h"
#include "platform/win/module.h"
#include "platform/win/stop_signals.h"

// LeakSanitizer, in its builds, cannot read the thread-local storage of a library that was
// unloaded (the add-in's, and the libraries loaded with it) and fails at the end of the process;
// the storage of threads is therefore not read, and what glib keeps there for Qt is left out.
extern "C" __attribute__((weak)) const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }

namespace {

enum class TCommand { Automatic, Sync, List, Wizard, Options };

struct TOptions {
  bool Headless = false;
  bool LegacyCommandBar = false;
  TCommand Command = TCommand::Automatic;
  std::string Profile;
};

constexpr const char* kUsage =
    "Usage: qb-host [--headless | --legacy-commandbar] [--sync [NAME] | --list]\n"
    "       qb-host --wizard | --options [NAME]\n"
    "  (none)               a window with the Quillbridge tab; the profiles that have an interval\n"
    "                       synchronise until the window closes, Ctrl-C or SIGTERM\n"
    "  --sync [NAME]        synchronise the profile NAME now, or every profile (stopping at the\n"
    "                       first that does not complete); Ctrl-C cancels\n"
    "  --list               list the profiles\n"
    "  --wizard             create a profile in the new-profile wizard\n"
    "  --options [NAME]     the options window, on the page of the profile NAME\n"
    "  --headless           without windows: status texts and messages on the terminal, and the\n"
    "                       folders dialog answered with what it proposes; alone, the automatic\n"
    "                       runs until Ctrl-C or SIGTERM\n"
    "  --legacy-commandbar  the window shows the command bar instead of the tab\n"
    "Profiles and logs live in $QUILLBRIDGE_HOME when set.\n";

constexpr const char* kOutlookRibbon = "Microsoft.Outlook.Explorer";

bool Parse(const std::vector<std::string>& args, TOptions& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--headless") {
      options.Headless = true;
    } else if (args[i] == "--legacy-commandbar") {
      options.LegacyCommandBar = true;
    } else if (args[i] == "--sync" && options.Command == TCommand::Automatic) {
      options.Command = TCommand::Sync;
      if (i + 1 < args.size() && !args[i + 1].starts_with("--")) options.Profile = args[++i];
    } else if (args[i] == "--list" && options.Command == TCommand::Automatic) {
      options.Command = TCommand::List;
    } else if (args[i] == "--wizard" && options.Command == TCommand::Automatic) {
      options.Command = TCommand::Wizard;
    } else if (args[i] == "--options" && options.Command == TCommand::Automatic) {
      options.Command = TCommand::Options;
      if (i + 1 < args.size() && !args[i + 1].starts_with("--")) options.Profile = args[++i];
    } else {
      return false;
    }
  }
  // The dialogs are windows a user fills in.
  const bool dialog = options.Command == TCommand::Wizard || options.Command == TCommand::Options;
  return !(options.Headless && (options.LegacyCommandBar || dialog));
}

// What the add-in is asked to do on the command line; nothing for the window.
std::vector<std::string> AddInArguments(const TOptions& options) {
  switch (options.Command) {
    case TCommand::Sync: return options.Profile.empty() ? std::vector<std::string>{"--sync"} : std::vector<std::string>{"--sync", options.Profile};
    case TCommand::List: return {"--list"};
    case TCommand::Wizard: return {"--wizard"};
    case TCommand::Options: return options.Profile.empty() ? std::vector<std::string>{"--options"} : std::vector<std::string>{"--options", options.Profile};
    case TCommand::Automatic: return {};
  }
  return {};
}

int RunCommandLine(qb::com::THostedAddIn& addIn, const TOptions& options) {
  auto commandLine = addIn.As<qb::com::ICommandLineAddIn>(qb::com::IID_ICommandLineAddIn);
  int code = 1;
  if (!commandLine || qb::com::FAILED(commandLine->RunCommandLine(AddInArguments(options), &code))) return 1;
  return code;
}

// The windows' library, beside qb-host, with the toolkit's application made. It stays loaded
// until the process ends, as the toolkit does.
std::unique_ptr<qb::host::THostWindows> LoadHostWindows(int& argc, char** argv) {
  const std::string path = qb::win::ModuleDir() + qb::host::kHostWindowsLibrary;
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) throw std::runtime_error(std::string("the window library cannot be loaded: ") + ::dlerror());
  auto factory = reinterpret_cast<qb::host::THostWindowsFactory>(::dlsym(library, qb::host::kHostWindowsFactory));
  if (!factory) throw std::runtime_error(path + " does not make windows");
  return std::unique_ptr<qb::host::THostWindows>(factory(argc, argv));
}

// Outlook's own first start: a new user has a default profile with an empty data file. Without
// it the add-in still runs the profiles that name their store files, so a failure only warns.
void MakeOutlookProfile() {
  try {
    qb::host::MakeFirstOutlookProfile();
  } catch (const std::exception& e) {
    std::cerr << "qb-host: the Outlook profile could not be made: " << e.what() << std::endl;
  }
}

int Run(const TOptions& options, qb::host::THostWindows* windows) {
  // The Outlook profile is made meanwhile, on a thread where one can be had: the add-in's library
  // loads and starts without it, and only the add-in's connection needs it.
  std::future<void> outlookProfile = std::async(std::launch::async | std::launch::deferred, MakeOutlookProfile);
  const bool window = !options.Headless && options.Command == TCommand::Automatic;
  // Only the long-running host plans automatic runs; a single command must not meet one.
  const qb::com::ext_ConnectMode mode =
      options.Command == TCommand::Automatic ? qb::com::ext_cm_Startup : qb::com::ext_cm_CommandLine;
  qb::com::TComPtr<qb::host::THostApplication> application(qb::host::THostApplication::Create(
      options.Headless ? qb::com::THostUserInterface::huiTerminal : qb::com::THostUserInterface::huiWindows));
  qb::com::THostedAddIn addIn(qb::host::RegisteredAddIn());
  outlookProfile.get();
  std::vector<qb::com::TRibbonControl> tabs =
      addIn.Connect(application.Get(), mode, window && !options.LegacyCommandBar ? kOutlookRibbon : "");
  int code = 0;
  if (window)
    // The window until it closes, or until Ctrl-C or SIGTERM closes it.
    windows->Run(addIn, std::move(tabs), [] { return qb::win::WaitForStopSignal(std::chrono::milliseconds(0)); });
  else
    code = RunCommandLine(addIn, options);
  addIn.Disconnect();
  addIn.StayLoaded();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  qb::host::SetUpHeap();
  // Before any thread starts, so that every thread leaves the stop signals to the host.
  qb::win::BlockStopSignals();
  TOptions options;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (!Parse(args, options)) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    // The add-in's first local time (the name of its log) needs the zone database, which takes
    // milliseconds to read: it is read meanwhile, while the add-in and its libraries load.
    const std::jthread zoneDatabase(qb::tz::LoadZoneDatabase);
    // Windows, and the add-in's windows, only without --headless: a run on the terminal loads
    // no window toolkit.
    std::unique_ptr<qb::host::THostWindows> windows;
    if (!options.Headless) windows = LoadHostWindows(argc, argv);
    return Run(options, windows.get());
  } catch (const std::exception& e) {
    std::cerr << "qb-host: " << e.what() << std::endl;
    return 1;
  }
}
