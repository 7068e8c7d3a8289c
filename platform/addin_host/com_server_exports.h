#pragma once
// The four entry points of an add-in library, defined by the library with its start-up:
//
//   QB_COM_SERVER_EXPORTS(StartUp)
//
// once, in one source file of the library (outside any namespace). Built with
// qb_com_server_library, the library exports these four names and nothing else.

#include "platform/addin_host/com_server.h"

#define QB_COM_SERVER_EXPORTS(StartUp)                                                                      \
  extern "C" __attribute__((visibility("default"))) qb::com::HRESULT DllGetClassObject(                   \
      const qb::com::CLSID& rclsid, const qb::com::IID& riid, void** ppv) {                               \
    return qb::adx::ServerGetClassObject(StartUp, rclsid, riid, ppv);                                     \
  }                                                                                                        \
  extern "C" __attribute__((visibility("default"))) qb::com::HRESULT DllCanUnloadNow() {                  \
    return qb::adx::ServerCanUnloadNow();                                                                 \
  }                                                                                                        \
  extern "C" __attribute__((visibility("default"))) qb::com::HRESULT DllRegisterServer() {                \
    return qb::adx::ServerRegister(StartUp);                                                              \
  }                                                                                                        \
  extern "C" __attribute__((visibility("default"))) qb::com::HRESULT DllUnregisterServer() {              \
    return qb::adx::ServerUnregister(StartUp);                                                            \
  }
