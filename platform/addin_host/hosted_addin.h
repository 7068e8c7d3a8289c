#pragma once
// THostedAddIn: an add-in as its host loads and drives it. The library named in the registry
// is loaded (dlopen), the add-in object made by the library's class factory, connected with
// the host's events in the host's order, and at the end disconnected, released and the library
// unloaded when it says it may be.
//
// Whatever goes wrong while loading or connecting (a library that cannot be loaded, a missing
// entry point, a start-up that fails in the library, an add-in that refuses the connection)
// raises EAddInNotLoaded with the reason; the host then goes on without the add-in.

#include <string>
#include <vector>

#include "platform/addin_host/com_ptr.h"
#include "platform/addin_host/office_addin.h"
#include "platform/addin_host/registration.h"
#include "platform/rtl/exception.h"

namespace qb::com {

class EAddInNotLoaded : public qb::Exception {
  using qb::Exception::Exception;
};

class THostedAddIn {
 public:
  explicit THostedAddIn(const TRegisteredAddIn& AddIn);
  // Disconnects when still connected, releases the add-in and unloads the library.
  ~THostedAddIn();
  THostedAddIn(const THostedAddIn&) = delete;
  THostedAddIn& operator=(const THostedAddIn&) = delete;

  // OnConnection with the host application; then, when RibbonID is not empty, the add-in's tabs
  // for that ribbon (GetCustomUI); then OnAddInsUpdate and OnStartupComplete.
  std::vector<TRibbonControl> Connect(IUnknown* Application, ext_ConnectMode Mode, const std::string& RibbonID);
  bool Connected() const { return FConnected; }
  // OnBeginShutdown, then OnDisconnection.
  void Disconnect();
  // For a host that ends with the add-in: the library is not unloaded, the process's end releases
  // it. Unloading it first, and the thirty libraries it brought, only costs the end milliseconds.
  void StayLoaded() { FStayLoaded = true; }

  // The add-in's interface of that id; empty when it has none.
  template <typename T>
  TComPtr<T> As(const IID& riid) const {
    return FAddIn.template As<T>(riid);
  }
  const TRegisteredAddIn& Registration() const { return FRegistration; }

 private:
  [[noreturn]] void Fail(const std::string& Reason);
  void Unload();

  TRegisteredAddIn FRegistration;
  void* FLibrary = nullptr;
  TDllCanUnloadNow FCanUnloadNow = nullptr;
  TComPtr<IDTExtensibility2> FAddIn;
  bool FConnected = false;
  bool FStayLoaded = false;
};

// Loads the library and calls its DllRegisterServer (or DllUnregisterServer); the failure's
// reason, or the empty text.
std::string RegisterLibrary(const std::string& LibraryPath, bool Unregister = false);

}  // namespace qb::com
