/*
 * Keeps every class factory in one list that owns them. Create appends a factory and returns a
 * pointer that stays valid until ClearFactories, since a unique_ptr keeps the factory in place
 * when the vector grows. CreateInstance builds the add-in object by passing the module class to
 * the co-class function, and hands it out through QueryInterface.
 */
#include "platform/addin_host/adx_factory.h"


namespace qb::adx {
namespace {

// A function-local static is built on first use, so factories can be created during other files'
// static initialization.
std::vector<std::unique_ptr<TadxFactory>>& FactoryList() {
  static std::vector<std::unique_ptr<TadxFactory>> factories;
  return factories;
}

}  // namespace

const std::vector<std::unique_ptr<TadxFactory>>& Factories() { return FactoryList(); }

TadxFactory::TadxFactory(const com::CLSID& ClassID, std::string ClassName, std::string ProgID, TadxCoClass CoClass,
                         TadxModuleClass ModuleClass)
    : FClassID(ClassID),
      FClassName(std::move(ClassName)),
      FProgID(std::move(ProgID)),
      FCoClass(std::move(CoClass)),
      FModuleClass(std::move(ModuleClass)) {}

TadxFactory* TadxFactory::Create(const com::CLSID& ClassID, std::string ClassName, std::string ProgID,
                                 TadxCoClass CoClass, TadxModuleClass ModuleClass) {
  FactoryList().push_back(std::unique_ptr<TadxFactory>(
      new TadxFactory(ClassID, std::move(ClassName), std::move(ProgID), std::move(CoClass), std::move(ModuleClass))));
  return FactoryList().back().get();
}

com::HRESULT TadxFactory::QueryInterface(const com::IID& riid, void** ppvObject) {
  if (!ppvObject) return com::E_POINTER;
  *ppvObject = nullptr;
  // Only IUnknown and IClassFactory; no AddRef, since a factory's references are not counted.
  if (riid != com::IID_IUnknown && riid != com::IID_IClassFactory) return com::E_NOINTERFACE;
  *ppvObject = static_cast<com::IClassFactory*>(this);
  return com::S_OK;
}

com::HRESULT TadxFactory::CreateInstance(com::IUnknown* pUnkOuter, const com::IID& riid, void** ppvObject) {
  if (!ppvObject) return com::E_POINTER;
  *ppvObject = nullptr;
  if (pUnkOuter) return com::CLASS_E_NOAGGREGATION;
  TadxAddin* addIn = nullptr;
  try {
    // A co-class that throws is shown and answered with E_FAIL, and no object exists.
    addIn = FCoClass(FModuleClass);
  } catch (...) {
    HandleException(std::current_exception());
    return com::E_FAIL;
  }
  // The query's reference is the only one: a failed query frees the object again.
  addIn->AddRef();
  const com::HRESULT result = addIn->QueryInterface(riid, ppvObject);
  addIn->Release();
  return result;
}

com::HRESULT TadxFactory::LockServer(bool fLock) {
  // Forwards to the module's lock count.
  com::LockModule(fLock);
  return com::S_OK;
}

void ClearFactories() { FactoryList().clear(); }

}  // namespace qb::adx
