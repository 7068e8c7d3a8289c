#pragma once
// The few rules of COM that an add-in and its host share: result codes, interface ids,
// IUnknown with its reference count, and the class factory that makes a class's objects.
//
// An object lives while it is referenced: AddRef and Release count the references, and the
// last Release frees it. QueryInterface gives the object's interface of a given id (with a
// reference of its own), or E_NOINTERFACE. Interfaces are C++ classes of pure virtual
// functions; host and add-in are built by one compiler, so their tables agree. No exception
// crosses an interface: failures are result codes.

#include <cstdint>

#include "platform/win/guid.h"
#include "platform/win/guid_text.h"

namespace qb::com {

using HRESULT = int32_t;
using ULONG = uint32_t;
using IID = win::TGUID;
using CLSID = win::TGUID;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// An interface id of the standard family {xxxxxxxx-0000-0000-C000-000000000046}.
constexpr IID MakeOleIID(uint32_t d1) { return IID{d1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}; }

constexpr IID IID_IUnknown = MakeOleIID(0x00000000);
constexpr IID IID_IClassFactory = MakeOleIID(0x00000001);

class IUnknown {
 public:
  virtual HRESULT QueryInterface(const IID& riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
 public:
  // A new object of the class, as its interface riid; CLASS_E_NOAGGREGATION with an outer object.
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, const IID& riid, void** ppvObject) = 0;
  // Keeps the module loaded while locked (DllCanUnloadNow).
  virtual HRESULT LockServer(bool fLock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The entry points of a module (a shared library) that serves COM classes.
using TDllGetClassObject = HRESULT (*)(const CLSID& rclsid, const IID& riid, void** ppv);
using TDllCanUnloadNow = HRESULT (*)();
using TDllRegisterServer = HRESULT (*)();
using TDllUnregisterServer = HRESULT (*)();

}  // namespace qb::com
