/*
 * Creates the host application object handed to the add-in. It answers QueryInterface only for
 * IHostApplication, and reports the user-interface kind fixed when it was created.
 */
#include "apps/qb-host/host_application.h"

namespace qb::host {

THostApplication* THostApplication::Create(com::THostUserInterface UserInterface) {
  auto* application = new THostApplication(UserInterface);
  application->AddRef();
  return application;
}

com::HRESULT THostApplication::QueryInterface(const com::IID& riid, void** ppvObject) {
  return DoQueryInterface(riid, ppvObject, {{com::IID_IHostApplication, static_cast<com::IHostApplication*>(this)}});
}

com::HRESULT THostApplication::GetUserInterface(com::THostUserInterface* Value) {
  if (!Value) return com::E_POINTER;
  *Value = FUserInterface;
  return com::S_OK;
}

}  // namespace qb::host
