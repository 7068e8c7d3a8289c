#pragma once
// The objects a module serves: TComObject counts their references and frees an object with its
// last Release; the module counts its living objects and its server locks, which together say
// whether it may be unloaded (DllCanUnloadNow).

#include <atomic>
#include <initializer_list>
#include <utility>

#include "platform/addin_host/com.h"

namespace qb::com {

class TComObject {
 public:
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;

 protected:
  TComObject();
  virtual ~TComObject();

  ULONG DoAddRef() { return ++refCount_; }
  ULONG DoRelease();

  // QueryInterface over the object's interfaces, each given with its id: the one of riid, or
  // IUnknown's (the first interface), with a new reference.
  HRESULT DoQueryInterface(const IID& riid, void** ppvObject, std::initializer_list<std::pair<IID, IUnknown*>> interfaces);

 private:
  std::atomic<ULONG> refCount_{0};
};

// The objects of this module that live, and the server locks it holds.
int LivingObjects();
void LockModule(bool lock);
// S_OK when nothing lives and nothing is locked, else S_FALSE.
HRESULT CanUnloadModule();

}  // namespace qb::com
