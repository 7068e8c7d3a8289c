#pragma once
// The host application as qb-host hands it to the add-in when it connects it: it tells the
// add-in whether the host shows windows or runs on a terminal.

#include "platform/addin_host/com_object.h"
#include "platform/addin_host/office_addin.h"

namespace qb::host {

class THostApplication : public com::TComObject, public com::IHostApplication {
 public:
  // With one reference, the caller's.
  static THostApplication* Create(com::THostUserInterface UserInterface);

  com::HRESULT QueryInterface(const com::IID& riid, void** ppvObject) override;
  com::ULONG AddRef() override { return DoAddRef(); }
  com::ULONG Release() override { return DoRelease(); }
  com::HRESULT GetUserInterface(com::THostUserInterface* Value) override;

 private:
  explicit THostApplication(com::THostUserInterface UserInterface) : FUserInterface(UserInterface) {}
  com::THostUserInterface FUserInterface;
};

}  // namespace qb::host
