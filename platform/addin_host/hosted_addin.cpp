/*
 * Loads an add-in library with dlopen, finds DllGetClassObject and DllCanUnloadNow, creates the
 * add-in through the class factory and drives its connection events. Every failure in the
 * constructor or Connect goes through Fail, which releases the add-in, unloads the library and
 * throws. The destructor disconnects, releases and unloads, in that order.
 */
#include "platform/addin_host/hosted_addin.h"

#include <dlfcn.h>

#include <cstdio>

namespace qb::com {
namespace {

std::string HResultText(HRESULT hr) {
  char text[16];
  // The HRESULT's bits as eight hex digits, e.g. E_FAIL gives "0x80004005"; 16 chars hold those 10
  // plus the terminator.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

std::string DlError() {
  const char* error = ::dlerror();
  return error ? error : "unknown error";
}

template <typename T>
T Symbol(void* Library, const char* Name) {
  return reinterpret_cast<T>(::dlsym(Library, Name));
}

}  // namespace

THostedAddIn::THostedAddIn(const TRegisteredAddIn& AddIn) : FRegistration(AddIn) {
  if (AddIn.LibraryPath.empty()) Fail("its class is not registered");
  FLibrary = ::dlopen(AddIn.LibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!FLibrary) Fail(DlError());
  auto getClassObject = Symbol<TDllGetClassObject>(FLibrary, "DllGetClassObject");
  FCanUnloadNow = Symbol<TDllCanUnloadNow>(FLibrary, "DllCanUnloadNow");
  if (!getClassObject || !FCanUnloadNow) Fail("the library is no COM server");

  TComPtr<IClassFactory> factory;
  HRESULT hr = getClassObject(AddIn.ClassID, IID_IClassFactory, factory.Put());
  if (FAILED(hr)) Fail("the library did not start (" + HResultText(hr) + ")");
  hr = factory->CreateInstance(nullptr, IID_IDTExtensibility2, FAddIn.Put());
  // Released before a failure unloads the library that holds its code.
  factory.Reset();
  if (FAILED(hr)) Fail("the add-in could not be created (" + HResultText(hr) + ")");
}

THostedAddIn::~THostedAddIn() {
  if (FConnected) Disconnect();
  // Released before Unload so the add-in's last Release can bring the library's object count to
  // zero before DllCanUnloadNow is asked.
  FAddIn.Reset();
  Unload();
}

// A throwing constructor never runs the destructor, so Fail itself must drop the add-in and the
// library before throwing.
void THostedAddIn::Fail(const std::string& Reason) {
  FAddIn.Reset();
  Unload();
  const std::string& name = FRegistration.FriendlyName.empty() ? FRegistration.ProgID : FRegistration.FriendlyName;
  throw EAddInNotLoaded(name + ": not loaded: " + Reason);
}

// Like the system's freeing of unused libraries: a library that still serves objects stays.
void THostedAddIn::Unload() {
  // A library without DllCanUnloadNow is closed outright; FLibrary is cleared even when the
  // library stays, so it is never closed twice.
  if (FLibrary && !FStayLoaded && (!FCanUnloadNow || FCanUnloadNow() == S_OK)) ::dlclose(FLibrary);
  FLibrary = nullptr;
}

std::vector<TRibbonControl> THostedAddIn::Connect(IUnknown* Application, ext_ConnectMode Mode,
                                                  const std::string& RibbonID) {
  const HRESULT hr = FAddIn->OnConnection(Application, Mode, nullptr);
  if (FAILED(hr)) Fail("the add-in refused the connection (" + HResultText(hr) + ")");
  FConnected = true;
  std::vector<TRibbonControl> tabs;
  // Tabs stay empty with no RibbonID or no IRibbonExtensibility; GetCustomUI's HRESULT is not
  // checked.
  if (!RibbonID.empty())
    if (auto ribbon = As<IRibbonExtensibility>(IID_IRibbonExtensibility)) ribbon->GetCustomUI(RibbonID, &tabs);
  FAddIn->OnAddInsUpdate();
  FAddIn->OnStartupComplete();
  return tabs;
}

void THostedAddIn::Disconnect() {
  if (!FConnected) return;
  // Cleared first, so a second Disconnect, from the destructor too, does nothing.
  FConnected = false;
  FAddIn->OnBeginShutdown();
  FAddIn->OnDisconnection(ext_dm_HostShutdown);
}

std::string RegisterLibrary(const std::string& LibraryPath, bool Unregister) {
  void* library = ::dlopen(LibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return DlError();
  const char* entry = Unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto server = Symbol<TDllRegisterServer>(library, entry);
  // Stays empty on success; the library is closed whatever the entry point did.
  std::string error;
  if (!server) error = std::string("the library has no ") + entry;
  else if (const HRESULT hr = server(); FAILED(hr)) error = std::string(entry) + " failed (" + HResultText(hr) + ")";
  ::dlclose(library);
  return error;
}

}  // namespace qb::com
