/*
 * Implements the add-in object. The host's ribbon, command-bar and command-line calls answer
 * E_UNEXPECTED while no module is connected, and E_INVALIDARG when the control they name is not
 * found. Module code always runs through Guarded, so an exception is shown by HandleException and
 * becomes DISP_E_EXCEPTION. OnConnection builds the module and holds one reference to the host
 * application until ReleaseModule gives it back. Ribbon questions go through AskProperty, which
 * fills a default value that the nearest OnPropertyChanging handler may change. Whether
 * GetCustomUI has run decides which command bars GetCommandBars offers.
 */
#include "platform/addin_host/adx_addin.h"

namespace qb::adx {
namespace {

// The control's own handler, else the nearest one of the controls it lies in.
const TadxPropertyChangingEvent* PropertyHandler(TadxRibbonControl* Control) {
  // Walks up through Parent() from the control itself, so a handler set on a tab or group answers
  // for every control inside it that has none of its own; the first handler found wins.
  for (TadxRibbonControl* c = Control; c; c = c->Parent())
    if (c->OnPropertyChanging) return &c->OnPropertyChanging;
  return nullptr;
}

}  // namespace

TadxAddin::TadxAddin(TadxModuleClass ModuleClass) : FModuleClass(std::move(ModuleClass)) {}

// A host that releases the add-in without disconnecting still has the module's OnDestroy run.
TadxAddin::~TadxAddin() {
  // FModule is null after OnDisconnection, because ReleaseModule cleared it, so OnDestroy never
  // runs twice.
  if (FModule) OnDisconnection(com::ext_dm_HostShutdown);
}

com::HRESULT TadxAddin::QueryInterface(const com::IID& riid, void** ppvObject) {
  return DoQueryInterface(riid, ppvObject,
                          {{com::IID_IDTExtensibility2, static_cast<com::IDTExtensibility2*>(this)},
                           {com::IID_IRibbonExtensibility, static_cast<com::IRibbonExtensibility*>(this)},
                           {com::IID_IRibbonCallbacks, static_cast<com::IRibbonCallbacks*>(this)},
                           {com::IID_ICommandBarSource, static_cast<com::ICommandBarSource*>(this)},
                           {com::IID_ICommandLineAddIn, static_cast<com::ICommandLineAddIn*>(this)}});
}

// Catches every exception, std or not, so none crosses the COM interface.
com::HRESULT TadxAddin::Guarded(const std::function<void()>& Code) {
  try {
    Code();
    return com::S_OK;
  } catch (...) {
    HandleException(std::current_exception());
    return com::DISP_E_EXCEPTION;
  }
}

com::HRESULT TadxAddin::OnConnection(com::IUnknown* Application, com::ext_ConnectMode ConnectMode, com::IUnknown*) {
  // A second connection without a disconnect in between is refused, so the first module is not
  // replaced.
  if (FModule) return com::E_UNEXPECTED;
  // When the module class throws, the failure is returned before FApplication is set, so no host
  // reference is taken.
  const com::HRESULT created = Guarded([&] { FModule = FModuleClass(); });
  if (com::FAILED(created)) return created;
  FApplication = Application;
  if (FApplication) FApplication->AddRef();
  // Set before OnCreate runs, so OnCreate already sees the host and the connect mode.
  FModule->SetConnection(FApplication, ConnectMode);
  const com::HRESULT result = Guarded([this] {
    if (FModule->OnCreate) FModule->OnCreate(FModule.get());
  });
  // Runs OnDestroy and releases the module and the host reference; the result returned is still
  // the failure of OnCreate.
  if (com::FAILED(result)) OnDisconnection(com::ext_dm_HostShutdown);
  return result;
}

com::HRESULT TadxAddin::OnStartupComplete() {
  if (!FModule) return com::E_UNEXPECTED;
  return Guarded([this] {
    if (FModule->OnAddInStartupComplete) FModule->OnAddInStartupComplete(FModule.get());
  });
}

com::HRESULT TadxAddin::OnDisconnection(com::ext_DisconnectMode) {
  if (!FModule) return com::E_UNEXPECTED;
  const com::HRESULT result = Guarded([this] {
    if (FModule->OnDestroy) FModule->OnDestroy(FModule.get());
  });
  // Runs even when OnDestroy failed, so the module is freed and the host can connect again.
  ReleaseModule();
  return result;
}

void TadxAddin::ReleaseModule() {
  FModule.reset();
  // Reset so that after a reconnection GetCommandBars again offers every bar until GetCustomUI
  // runs.
  FRibbonShown = false;
  if (FApplication) FApplication->Release();
  FApplication = nullptr;
}

com::HRESULT TadxAddin::GetCustomUI(const std::string& RibbonID, std::vector<com::TRibbonControl>* Tabs) {
  if (!Tabs) return com::E_POINTER;
  if (!FModule) return com::E_UNEXPECTED;
  Tabs->clear();
  // Set even when no tab matches: from now on GetCommandBars offers only bars marked UseForRibbon.
  FRibbonShown = true;
  // A tab is described for each ribbon id it lists: a tab with Ribbons {"A","B"} is returned for
  // RibbonID "A" and for "B", not for "C".
  for (const auto& tab : FModule->RibbonTabs())
    for (const std::string& ribbon : tab->Ribbons)
      if (ribbon == RibbonID) Tabs->push_back(tab->Describe());
  return com::S_OK;
}

com::HRESULT TadxAddin::AskProperty(const std::string& ControlId, TadxRibbonControlPropertyType PropType,
                                    TadxPropertyValue& Value) {
  if (!FModule) return com::E_UNEXPECTED;
  TadxRibbonControl* control = FModule->FindRibbonControl(ControlId);
  if (!control) return com::E_INVALIDARG;
  // The glyph default is always empty, so an image comes only from a handler. A type outside these
  // three cases leaves Value as it was.
  switch (PropType) {
    case TadxRibbonControlPropertyType::rcptCaption: Value = control->Caption; break;
    case TadxRibbonControlPropertyType::rcptGlyph: Value = std::string(); break;
    case TadxRibbonControlPropertyType::rcptVisible: Value = control->Visible; break;
  }
  const TadxPropertyChangingEvent* handler = PropertyHandler(control);
  // The handler gets Value by reference and may overwrite it, even with another type. When it
  // fails, the callers return before writing their output.
  return handler ? Guarded([&] { (*handler)(control, PropType, Value); }) : com::S_OK;
}

com::HRESULT TadxAddin::GetLabel(const std::string& ControlId, std::string* Label) {
  if (!Label) return com::E_POINTER;
  TadxPropertyValue value;
  const com::HRESULT result = AskProperty(ControlId, TadxRibbonControlPropertyType::rcptCaption, value);
  if (com::FAILED(result)) return result;
  // A handler that left a non-text value yields an empty label.
  const std::string* text = std::get_if<std::string>(&value);
  *Label = text ? *text : std::string();
  return result;
}

com::HRESULT TadxAddin::GetImage(const std::string& ControlId, std::string* Png) {
  if (!Png) return com::E_POINTER;
  TadxPropertyValue value;
  const com::HRESULT result = AskProperty(ControlId, TadxRibbonControlPropertyType::rcptGlyph, value);
  if (com::FAILED(result)) return result;
  const std::string* bytes = std::get_if<std::string>(&value);
  *Png = bytes ? *bytes : std::string();
  return result;
}

com::HRESULT TadxAddin::GetVisible(const std::string& ControlId, bool* Visible) {
  if (!Visible) return com::E_POINTER;
  TadxPropertyValue value;
  const com::HRESULT result = AskProperty(ControlId, TadxRibbonControlPropertyType::rcptVisible, value);
  if (com::FAILED(result)) return result;
  const bool* shown = std::get_if<bool>(&value);
  *Visible = shown ? *shown : true;
  return result;
}

com::HRESULT TadxAddin::GetContent(const std::string& MenuId, std::vector<com::TRibbonControl>* Controls) {
  if (!Controls) return com::E_POINTER;
  if (!FModule) return com::E_UNEXPECTED;
  auto* menu = dynamic_cast<TadxRibbonMenu*>(FModule->FindRibbonControl(MenuId));
  if (!menu) return com::E_INVALIDARG;
  // The menu's OnCreate runs before it is described, so it can build the items. Even when it
  // fails, the items are described and returned along with DISP_E_EXCEPTION.
  const com::HRESULT result = Guarded([menu] {
    if (menu->OnCreate) menu->OnCreate(menu);
  });
  *Controls = menu->Describe().Controls;
  return result;
}

com::HRESULT TadxAddin::OnAction(const std::string& ControlId) {
  if (!FModule) return com::E_UNEXPECTED;
  TadxRibbonControl* control = FModule->FindRibbonControl(ControlId);
  if (!control) return com::E_INVALIDARG;
  return Guarded([control] {
    if (control->OnClick) control->OnClick(control);
  });
}

com::HRESULT TadxAddin::GetCommandBars(std::vector<com::TCommandBar>* Bars) {
  if (!Bars) return com::E_POINTER;
  if (!FModule) return com::E_UNEXPECTED;
  Bars->clear();
  for (const auto& bar : FModule->CommandBars())
    if (bar->UseForRibbon || !FRibbonShown) Bars->push_back(bar->Describe());
  return com::S_OK;
}

com::HRESULT TadxAddin::Click(const std::string& OfficeTag) {
  if (!FModule) return com::E_UNEXPECTED;
  TadxCommandBarControl* control = FModule->FindCommandBarControl(OfficeTag);
  if (!control) return com::E_INVALIDARG;
  return Guarded([control] {
    if (control->OnClick) control->OnClick(control);
  });
}

com::HRESULT TadxAddin::RunCommandLine(const std::vector<std::string>& Arguments, int* ExitCode) {
  if (!ExitCode) return com::E_POINTER;
  if (!FModule) return com::E_UNEXPECTED;
  // E_NOTIMPL lets the host tell a module without a command line apart from a failing one.
  if (!FModule->OnCommandLine) return com::E_NOTIMPL;
  // ExitCode is written only when OnCommandLine returns; when it throws, ExitCode keeps the
  // caller's value.
  return Guarded([&] { *ExitCode = FModule->OnCommandLine(FModule.get(), Arguments); });
}

}  // namespace qb::adx
