#pragma once
// TadxFactory: the class factory of an add-in class. The factories created make the module's
// COM server (com_server.h); they live as long as the module, their references not counted.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/addin_host/adx_addin.h"

namespace qb::adx {

// Makes the add-in object of a class (TadxAddin or a subclass) around its module class.
using TadxCoClass = std::function<TadxAddin*(TadxModuleClass)>;

class TadxFactory final : public com::IClassFactory {
 public:
  // Makes the factory of the class and adds it to the module's server. The ProgID names the
  // class in the registry; the module class also gives the add-in's name (AddInName) when the
  // module is registered.
  static TadxFactory* Create(const com::CLSID& ClassID, std::string ClassName, std::string ProgID, TadxCoClass CoClass,
                             TadxModuleClass ModuleClass);
  template <typename TCoClass>
  static TadxFactory* Create(const com::CLSID& ClassID, std::string ClassName, std::string ProgID,
                             TadxModuleClass ModuleClass) {
    return Create(ClassID, std::move(ClassName), std::move(ProgID),
                  [](TadxModuleClass m) -> TadxAddin* { return new TCoClass(std::move(m)); }, std::move(ModuleClass));
  }

  com::HRESULT QueryInterface(const com::IID& riid, void** ppvObject) override;
  com::ULONG AddRef() override { return 2; }
  com::ULONG Release() override { return 1; }
  com::HRESULT CreateInstance(com::IUnknown* pUnkOuter, const com::IID& riid, void** ppvObject) override;
  com::HRESULT LockServer(bool fLock) override;

  const com::CLSID& ClassID() const { return FClassID; }
  const std::string& ClassName() const { return FClassName; }
  const std::string& ProgID() const { return FProgID; }
  const TadxModuleClass& ModuleClass() const { return FModuleClass; }

 private:
  TadxFactory(const com::CLSID& ClassID, std::string ClassName, std::string ProgID, TadxCoClass CoClass,
              TadxModuleClass ModuleClass);

  com::CLSID FClassID;
  std::string FClassName;
  std::string FProgID;
  TadxCoClass FCoClass;
  TadxModuleClass FModuleClass;
};

// The factories created, in order; ClearFactories forgets them (the module's unload).
const std::vector<std::unique_ptr<TadxFactory>>& Factories();
void ClearFactories();

}  // namespace qb::adx
