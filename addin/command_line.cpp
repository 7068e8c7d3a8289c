#include "addin/command_line.h"

#include <functional>
#include <mutex>
#include <vector>

#include "addin/folders_dialog.h"
#include "addin/module_start.h"
#include "addin/options.h"
#include "addin/status.h"
#include "addin/sync_commands.h"
#include "addin/text_sync_status.h"
#include "addin/wizard.h"
#include "platform/win/stop_signals.h"
#include "foundation/lang.h"
#include "foundation/start_up.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/ui/application.h"
#include "platform/win/shell.h"
#include "sync/sync_run.h"

namespace qb {
namespace {

constexpr std::chrono::milliseconds kEventPeriod{100};

// The profiles to run: the one named (any case), or all of them; none when the name is unknown.
std::vector<TSyncParams*> Chosen(const std::string& Name) {
  std::vector<TSyncParams*> chosen;
  for (int i = 0; i < SyncParamsList->Count(); ++i) {
    if (Name.empty() || SameText(SyncParamsList->Strings(i), Name)) chosen.push_back(SyncParamsList->SyncParams(i));
  }
  return chosen;
}

void PrintRefused(const std::vector<TRefusedItem>& Refused, std::ostream& Out) {
  if (Refused.empty()) return;
  Out << GetLangStr(207) << "\n";
  for (const TRefusedItem& item : Refused)
    Out << "  " << item.Collection << "/" << item.ResourceName << " \"" << item.ShownName() << "\": " << item.Message << "\n";
}

// One run without windows; whether it completed.
bool SyncHeadless(TSyncParams& Params, TTextSyncStatus& Status, std::ostream& Out, std::ostream& Err) {
  Out << "Profile " << Params.Name << std::endl;
  std::vector<TRefusedItem> refused;
  bool completed = false;
  try {
    completed = SyncProfile(Params, TSyncRunUI{.Status = Status, .FoldersDialog = ExecuteFoldersDialog}, &refused);
  } catch (const std::exception& e) {
    Err << "qb-host: " << Params.Name << ": " << e.what() << std::endl;
    return false;
  }
  PrintRefused(refused, Out);
  if (completed) {
    Out << GetLangStr(203) << std::endl;
  } else if (Status.Cancelled()) {
    Err << "qb-host: " << Params.Name << ": User Cancel" << std::endl;
  }
  return completed;
}

// One run in the status window; whether it completed. A failure is shown in a message box.
bool SyncInWindow(TSyncParams& Params) {
  try {
    return SyncProfile(Params, true);
  } catch (const std::exception& e) {
    ShowMessageBox(e.what(), GetLangStr(80), win::MB_ICONERROR);
    return false;
  }
}

// A dialog shown modally: 0 when it closed with OK, 1 otherwise. Ctrl-C or SIGTERM closes the
// open dialogs as their Cancel buttons do.
int ShowDialog(const std::function<bool()>& Execute) {
  win::TStopWatcher watcher([](int) {
    ui::Application().Post([] {
      for (ui::TForm* form : ui::Application().Forms())
        if (form->Modal()) form->SetModalResult(ui::mrCancel);
    });
  });
  return Execute() ? 0 : 1;
}

int OpenOptions(const std::string& Name, std::ostream& Err) {
  // The list's look-up ignores case, as profile names do.
  const int index = Name.empty() ? -1 : SyncParamsList->IndexOf(Name);
  if (!Name.empty() && index < 0) {
    Err << "qb-host: there is no profile named " << Name << std::endl;
    return 1;
  }
  return ShowDialog([index] { return ExecuteOptionsDialog(index); });
}

}  // namespace

int ListProfiles(std::ostream& Out) {
  for (int i = 0; i < SyncParamsList->Count(); ++i) {
    const TSyncParams& p = *SyncParamsList->SyncParams(i);
    Out << p.Name << "\n  store: " << (p.FileName.empty() ? "(default store of " + p.ProfileName + ")" : p.FileName)
        << "\n  server: " << p.URL << (p.Login.empty() ? "" : " as " + p.Login) << "\n  "
        << (p.Interval > 0 ? Format("every %d minutes", {p.Interval}) : std::string("by hand")) << ", last run "
        << FormatDateTime("yyyy-mm-dd hh:nn:ss", p.LastSync) << "\n";
  }
  return 0;
}

int SyncProfiles(const std::string& Name, bool Headless, std::ostream& Out, std::ostream& Err) {
  const std::vector<TSyncParams*> profiles = Chosen(Name);
  if (profiles.empty()) {
    Err << "qb-host: " << (Name.empty() ? "there is no profile" : "there is no profile named " + Name) << std::endl;
    return 1;
  }
  if (Headless) {
    TTextSyncStatus status(Out);
    win::TStopWatcher watcher([&status](int) { status.Cancel(); });
    for (TSyncParams* params : profiles)
      if (!SyncHeadless(*params, status, Out, Err)) return 1;
    return 0;
  }
  win::TStopWatcher watcher([](int) { StatusCancelled = true; });
  for (TSyncParams* params : profiles)
    if (!SyncInWindow(*params)) return 1;
  ShowMessageBox(GetLangStr(203), GetLangStr(83), win::MB_ICONINFORMATION);
  return 0;
}

int RunUntilStopped(std::ostream& Out) {
  int count = 0;
  {
    // The timer thread may be loading the list again already.
    std::lock_guard users(SyncParamsList->UsersLock());
    count = SyncParamsList->Count();
  }
  Out << "Automatic synchronisation of " << count << " profiles; Ctrl-C stops." << std::endl;
  // Message boxes of the automatic runs reach this thread as posted work.
  while (win::WaitForStopSignal(kEventPeriod) == 0) ui::Application().ProcessMessages();
  return 0;
}

int RunCommandLine(const std::vector<std::string>& Arguments, bool Headless, std::ostream& Out, std::ostream& Err) {
  if (Arguments.empty()) return RunUntilStopped(Out);
  if (Arguments == std::vector<std::string>{"--list"}) return ListProfiles(Out);
  if (Arguments[0] == "--sync" && Arguments.size() <= 2)
    return SyncProfiles(Arguments.size() == 2 ? Arguments[1] : std::string(), Headless, Out, Err);
  // The dialogs are windows a user fills in.
  if (!Headless && Arguments == std::vector<std::string>{"--wizard"}) return ShowDialog(ExecuteWizard);
  if (!Headless && Arguments[0] == "--options" && Arguments.size() <= 2)
    return OpenOptions(Arguments.size() == 2 ? Arguments[1] : std::string(), Err);
  Err << "qb-host: the add-in does not know these arguments" << std::endl;
  return 2;
}

}  // namespace qb
