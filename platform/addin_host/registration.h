#pragma once
// Where a COM add-in is registered, in the current user's part of the registry:
//
//   [Software\Classes\CLSID\{class id}]                 = the class's name
//   [Software\Classes\CLSID\{class id}\InprocServer32]   = the library's path; ThreadingModel
//   [Software\Classes\CLSID\{class id}\ProgID]          = the ProgID
//   [Software\Classes\<ProgID>\CLSID]                   = {class id}
//   [Software\Microsoft\Office\Outlook\AddIns\<ProgID>] LoadBehavior, FriendlyName
//
// ("=" stands for the key's default value, the value of the empty name.) A host loads at its
// start every add-in of its AddIns key whose LoadBehavior has the bit "load at start-up" set.

#include <string>
#include <vector>

#include "platform/addin_host/com.h"

namespace qb::com {

inline constexpr const char* kOutlookAddInsKey = "\\Software\\Microsoft\\Office\\Outlook\\AddIns";
// LoadBehavior: connected (1) and loaded at start-up (2).
constexpr int kLoadAtStartup = 3;

struct TAddInRegistration {
  CLSID ClassID;
  std::string ClassName;
  std::string ProgID;
  std::string FriendlyName;
  std::string LibraryPath;
};

// Writes the keys; false when the registry cannot be written.
bool RegisterAddIn(const TAddInRegistration& AddIn);
// Removes the values RegisterAddIn wrote (other values of the add-in's key, its settings, stay).
bool UnregisterAddIn(const CLSID& ClassID, const std::string& ProgID);

// An add-in as the host finds it; LibraryPath is empty when the class is not registered.
struct TRegisteredAddIn {
  std::string ProgID;
  std::string FriendlyName;
  int LoadBehavior = 0;
  CLSID ClassID;
  std::string LibraryPath;
  bool LoadsAtStartup() const { return (LoadBehavior & 2) != 0; }
};

// The add-ins of the host's AddIns key that have a LoadBehavior, in the key's order.
std::vector<TRegisteredAddIn> RegisteredAddIns();

}  // namespace qb::com
