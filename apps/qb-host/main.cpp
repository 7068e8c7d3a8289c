// qb-host: stands in for Outlook. It loads and starts the add-in as Outlook would, and runs its
// synchronisations: in Qt windows, or with --headless as text on the terminal.
//
//   qb-host [--headless]                 automatic runs of the profiles until Ctrl-C or SIGTERM
//   qb-host [--headless] --sync [NAME]   synchronise the profile NAME, or every profile
//   qb-host [--headless] --list          list the profiles
//
// Exit codes: 0 done, 1 a run or the start failed, 2 wrong use of the command line.

#include <QApplication>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "addin/module_start.h"
#include "apps/qb-host/host_backend.h"
#include "apps/qb-host/host_commands.h"
#include "apps/qb-host/stop_signals.h"
#include "foundation/start_up.h"
#include "platform/ui/qt/qt_backend.h"

namespace {

enum class TCommand { Automatic, Sync, List };

struct TOptions {
  bool Headless = false;
  TCommand Command = TCommand::Automatic;
  std::string Profile;
};

constexpr const char* kUsage =
    "Usage: qb-host [--headless] [--sync [NAME] | --list]\n"
    "  (none)         synchronise the profiles that have an interval, until Ctrl-C or SIGTERM\n"
    "  --sync [NAME]  synchronise the profile NAME now, or every profile (stopping at the first\n"
    "                 that does not complete); Ctrl-C cancels\n"
    "  --list         list the profiles\n"
    "  --headless     without windows: status texts and messages on the terminal, and the folders\n"
    "                 dialog answered with what it proposes\n"
    "Profiles and logs live in $QUILLBRIDGE_HOME when set.\n";

bool Parse(const std::vector<std::string>& args, TOptions& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--headless") {
      options.Headless = true;
    } else if (args[i] == "--sync" && options.Command == TCommand::Automatic) {
      options.Command = TCommand::Sync;
      if (i + 1 < args.size() && !args[i + 1].starts_with("--")) options.Profile = args[++i];
    } else if (args[i] == "--list" && options.Command == TCommand::Automatic) {
      options.Command = TCommand::List;
    } else {
      return false;
    }
  }
  return true;
}

int Run(const TOptions& options) {
  if (!qb::InitParams()) return 1;
  // Only the long-running host plans automatic runs; a single command must not meet one.
  qb::StartSyncProfiles(options.Command == TCommand::Automatic);
  int code = 1;
  try {
    switch (options.Command) {
      case TCommand::List: code = qb::host::ListProfiles(std::cout); break;
      case TCommand::Sync: code = qb::host::SyncProfiles(options.Profile, options.Headless, std::cout, std::cerr); break;
      case TCommand::Automatic: code = qb::host::RunUntilStopped(std::cout); break;
    }
  } catch (...) {
    qb::StopSyncProfiles();
    throw;
  }
  qb::StopSyncProfiles();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, so that every thread leaves the stop signals to the host.
  qb::host::BlockStopSignals();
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
  std::unique_ptr<QApplication> app;
  std::unique_ptr<qb::ui::TBackend> backend;
  if (options.Headless) {
    backend = std::make_unique<qb::host::THostHeadlessBackend>(std::cerr);
  } else {
    app = std::make_unique<QApplication>(argc, argv);
    backend = std::make_unique<qb::ui::TQtBackend>();
  }
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::cerr << "qb-host: " << e.what() << std::endl;
    return 1;
  }
}
