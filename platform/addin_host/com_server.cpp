/*
 * Runs the library's start-up once, on first need, then serves class factories and registration
 * from the factory list. Each entry point that needs the factories goes through Start first and
 * fails with its own error code when start-up failed.
 */
#include "platform/addin_host/com_server.h"

#include <mutex>

#include "platform/addin_host/adx_factory.h"
#include "platform/addin_host/registration.h"
#include "platform/win/module.h"

namespace qb::adx {
namespace {

std::once_flag gStartOnce;
bool gStarted = false;

bool Start(TModuleStartUp StartUp) {
  // call_once completes because the lambda catches every exception, so a start-up that raised is
  // marked done with gStarted false and never retried.
  std::call_once(gStartOnce, [StartUp] {
    try {
      gStarted = StartUp();
    } catch (...) {
      HandleException(std::current_exception());
      gStarted = false;
    }
  });
  return gStarted;
}

}  // namespace

bool ModuleStarted() { return gStarted; }

com::HRESULT ServerGetClassObject(TModuleStartUp StartUp, const com::CLSID& rclsid, const com::IID& riid, void** ppv) {
  if (!ppv) return com::E_POINTER;
  *ppv = nullptr;
  if (!Start(StartUp)) return com::E_UNEXPECTED;
  // The first factory with that class id answers; its QueryInterface fills ppv with a new
  // reference.
  for (const auto& factory : Factories())
    if (factory->ClassID() == rclsid) return factory->QueryInterface(riid, ppv);
  return com::CLASS_E_CLASSNOTAVAILABLE;
}

com::HRESULT ServerCanUnloadNow() { return com::CanUnloadModule(); }

com::HRESULT ServerRegister(TModuleStartUp StartUp) {
  if (!Start(StartUp)) return com::SELFREG_E_CLASS;
  const std::string library = win::ModuleFileName();
  // Stops at the first factory that fails; registrations already written for earlier factories
  // stay.
  for (const auto& factory : Factories()) {
    std::string name;
    try {
      // The module's settings, without its events.
      name = factory->ModuleClass()()->AddInName;
    } catch (...) {
      HandleException(std::current_exception());
      return com::SELFREG_E_CLASS;
    }
    if (!com::RegisterAddIn({factory->ClassID(), factory->ClassName(), factory->ProgID(), name, library}))
      return com::SELFREG_E_CLASS;
  }
  return com::S_OK;
}

com::HRESULT ServerUnregister(TModuleStartUp StartUp) {
  if (!Start(StartUp)) return com::SELFREG_E_CLASS;
  for (const auto& factory : Factories())
    if (!com::UnregisterAddIn(factory->ClassID(), factory->ProgID())) return com::SELFREG_E_CLASS;
  return com::S_OK;
}

}  // namespace qb::adx
