#pragma once
// TadxCOMAddInModule: the add-in as its own code sees it. A module holds the ribbon tabs and
// command bars it adds to the host and gets the host's events; the add-in object (TadxAddin)
// creates one module when the host connects and frees it when the host disconnects:
//
//   host connects           -> the module is created, OnCreate
//   host's start-up is done -> OnAddInStartupComplete
//   host disconnects        -> OnDestroy, the module is freed
//
// Events and clicks run on the host's user-interface thread. A failure that leaves one is shown
// through the exception handler (SetExceptionHandler) and the host goes on.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/addin_host/command_bar.h"
#include "platform/addin_host/office_addin.h"
#include "platform/addin_host/ribbon_control.h"

namespace qb::adx {

class TadxCOMAddInModule;
using TadxModuleEvent = std::function<void(TadxCOMAddInModule* Sender)>;
// The host's command line: the arguments meant for the add-in; returns the exit code.
using TadxCommandLineEvent = std::function<int(TadxCOMAddInModule* Sender, const std::vector<std::string>& Arguments)>;

class TadxCOMAddInModule {
 public:
  TadxCOMAddInModule() = default;
  virtual ~TadxCOMAddInModule() = default;
  TadxCOMAddInModule(const TadxCOMAddInModule&) = delete;
  TadxCOMAddInModule& operator=(const TadxCOMAddInModule&) = delete;

  std::string AddInName;
  TadxModuleEvent OnCreate;
  TadxModuleEvent OnDestroy;
  TadxModuleEvent OnAddInStartupComplete;
  TadxCommandLineEvent OnCommandLine;

  TadxRibbonTab* AddRibbonTab(std::string Id);
  TadxCommandBar* AddCommandBar(std::string Name);
  const std::vector<std::unique_ptr<TadxRibbonTab>>& RibbonTabs() const { return FRibbonTabs; }
  const std::vector<std::unique_ptr<TadxCommandBar>>& CommandBars() const { return FCommandBars; }

  // A ribbon control of any tab by Id; a command-bar control of any bar by Office tag.
  TadxRibbonControl* FindRibbonControl(const std::string& Id) const;
  TadxCommandBarControl* FindCommandBarControl(const std::string& OfficeTag) const;

  // The host application while connected (no reference of its own), and how it connected.
  com::IUnknown* HostApplication() const { return FHostApplication; }
  com::ext_ConnectMode ConnectMode() const { return FConnectMode; }
  void SetConnection(com::IUnknown* HostApplication, com::ext_ConnectMode ConnectMode) {
    FHostApplication = HostApplication;
    FConnectMode = ConnectMode;
  }

 private:
  std::vector<std::unique_ptr<TadxRibbonTab>> FRibbonTabs;
  std::vector<std::unique_ptr<TadxCommandBar>> FCommandBars;
  com::IUnknown* FHostApplication = nullptr;
  com::ext_ConnectMode FConnectMode = com::ext_cm_Startup;
};

// Where a failure that leaves an event or a click is shown; without a handler it is written to
// the standard error stream.
void SetExceptionHandler(std::function<void(std::exception_ptr)> Handler);
void HandleException(std::exception_ptr Failure);

}  // namespace qb::adx
