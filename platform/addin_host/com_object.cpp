/*
 * Counts references per object, and module-wide the living objects and server locks. Each
 * TComObject constructor and destructor moves the object count, DoRelease deletes the object when
 * its count reaches zero, and CanUnloadModule reads both counters.
 */
#include "platform/addin_host/com_object.h"

namespace qb::com {
namespace {

std::atomic<int> gObjects{0};
std::atomic<int> gLocks{0};

}  // namespace

TComObject::TComObject() { ++gObjects; }

TComObject::~TComObject() { --gObjects; }

ULONG TComObject::DoRelease() {
  const ULONG count = --refCount_;
  if (count == 0) delete this;
  return count;
}

HRESULT TComObject::DoQueryInterface(const IID& riid, void** ppvObject,
                                     std::initializer_list<std::pair<IID, IUnknown*>> interfaces) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  // IUnknown matches only the first pair's pointer, so every interface of an object reports one
  // identity.
  for (const auto& [iid, object] : interfaces)
    if (iid == riid || (riid == IID_IUnknown && object == interfaces.begin()->second)) {
      object->AddRef();
      *ppvObject = object;
      return S_OK;
    }
  return E_NOINTERFACE;
}

int LivingObjects() { return gObjects; }

void LockModule(bool lock) {
  if (lock) {
    ++gLocks;
    return;
  }
  // An unlock without a lock leaves the count at 0.
  int locks = gLocks.load();
  // Decrements only while positive; a failed exchange reloads locks and retries.
  while (locks > 0 && !gLocks.compare_exchange_weak(locks, locks - 1)) {
  }
}

HRESULT CanUnloadModule() { return gObjects == 0 && gLocks == 0 ? S_OK : S_FALSE; }

}  // namespace qb::com
