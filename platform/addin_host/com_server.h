#pragma once
// The COM server of an add-in library: what its four exported entry points do.
//
//   DllGetClassObject    the class factory of a class id
//   DllCanUnloadNow      S_OK when no object of the library lives and no factory is locked
//   DllRegisterServer    registers every class as an Office add-in, with the library's path
//   DllUnregisterServer  removes those registrations
//
// The library's start-up (its files, its log, its language, its factories) runs once, on the
// first call of an entry point that needs it, never in a static constructor. A start-up that
// fails (returns false or raises) is not tried again: the entry points then fail, and the host
// reports the add-in as not loaded.

#include "platform/addin_host/com.h"

namespace qb::adx {

using TModuleStartUp = bool (*)();

com::HRESULT ServerGetClassObject(TModuleStartUp StartUp, const com::CLSID& rclsid, const com::IID& riid, void** ppv);
com::HRESULT ServerCanUnloadNow();
com::HRESULT ServerRegister(TModuleStartUp StartUp);
com::HRESULT ServerUnregister(TModuleStartUp StartUp);

// Whether the start-up ran and succeeded.
bool ModuleStarted();

}  // namespace qb::adx
