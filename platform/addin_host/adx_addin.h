#pragma once
// TadxAddin: the add-in object the host creates through the class factory. It creates the
// module when the host connects (OnConnection) and frees it when the host disconnects, turns
// the host's calls into the module's events, describes the module's ribbon tabs and command
// bars, and answers the ribbon's questions about a control through the control's
// OnPropertyChanging (its own, else that of the nearest control it lies in).
//
// A failure inside an event or a click is shown (HandleException) and reported to the host as
// DISP_E_EXCEPTION; the add-in stays usable. A failure in OnCreate fails the connection: the
// module's OnDestroy undoes what OnCreate had done, and the host does not load the add-in.

#include <functional>
#include <memory>

#include "platform/addin_host/com_addin_module.h"
#include "platform/addin_host/com_object.h"
#include "platform/addin_host/office_addin.h"

namespace qb::adx {

using TadxModuleClass = std::function<std::unique_ptr<TadxCOMAddInModule>()>;

class TadxAddin : public com::TComObject,
                  public com::IDTExtensibility2,
                  public com::IRibbonExtensibility,
                  public com::IRibbonCallbacks,
                  public com::ICommandBarSource,
                  public com::ICommandLineAddIn {
 public:
  explicit TadxAddin(TadxModuleClass ModuleClass);
  ~TadxAddin() override;

  com::HRESULT QueryInterface(const com::IID& riid, void** ppvObject) override;
  com::ULONG AddRef() override { return DoAddRef(); }
  com::ULONG Release() override { return DoRelease(); }

  com::HRESULT OnConnection(com::IUnknown* Application, com::ext_ConnectMode ConnectMode, com::IUnknown* AddInInst) override;
  com::HRESULT OnDisconnection(com::ext_DisconnectMode RemoveMode) override;
  com::HRESULT OnAddInsUpdate() override { return com::S_OK; }
  com::HRESULT OnStartupComplete() override;
  com::HRESULT OnBeginShutdown() override { return com::S_OK; }

  com::HRESULT GetCustomUI(const std::string& RibbonID, std::vector<com::TRibbonControl>* Tabs) override;

  com::HRESULT GetLabel(const std::string& ControlId, std::string* Label) override;
  com::HRESULT GetImage(const std::string& ControlId, std::string* Png) override;
  com::HRESULT GetVisible(const std::string& ControlId, bool* Visible) override;
  com::HRESULT GetContent(const std::string& MenuId, std::vector<com::TRibbonControl>* Controls) override;
  com::HRESULT OnAction(const std::string& ControlId) override;

  com::HRESULT GetCommandBars(std::vector<com::TCommandBar>* Bars) override;
  com::HRESULT Click(const std::string& OfficeTag) override;

  // The module's OnCommandLine; E_NOTIMPL for a module without one. A failure is shown and
  // becomes DISP_E_EXCEPTION.
  com::HRESULT RunCommandLine(const std::vector<std::string>& Arguments, int* ExitCode) override;

  // The connected module; null while the host is not connected.
  TadxCOMAddInModule* Module() const { return FModule.get(); }

 private:
  // Runs the module's code; a failure is shown and becomes DISP_E_EXCEPTION.
  com::HRESULT Guarded(const std::function<void()>& Code);
  // The value the host is given for the control's property.
  com::HRESULT AskProperty(const std::string& ControlId, TadxRibbonControlPropertyType PropType, TadxPropertyValue& Value);
  void ReleaseModule();

  TadxModuleClass FModuleClass;
  std::unique_ptr<TadxCOMAddInModule> FModule;
  com::IUnknown* FApplication = nullptr;  // one reference while connected
  bool FRibbonShown = false;
};

}  // namespace qb::adx
