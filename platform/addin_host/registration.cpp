/*
 * Writes, removes and reads the per-user registry keys of a COM add-in: the class id's keys with
 * name, library path and ProgID, the ProgID's CLSID key, and the add-in's entry under the Outlook
 * AddIns key. RegisteredAddIns follows the chain back, from ProgID to class id to library path,
 * for the host.
 */
#include "platform/addin_host/registration.h"

#include <cstdlib>

#include "platform/win/registry.h"

namespace qb::com {
namespace {

const std::string kClassesKey = "\\Software\\Classes\\";

std::string ClassKey(const CLSID& ClassID) { return kClassesKey + "CLSID\\" + win::GUIDToString(ClassID); }
std::string AddInKey(const std::string& ProgID) { return std::string(kOutlookAddInsKey) + "\\" + ProgID; }

using TValues = std::vector<std::pair<std::string, std::string>>;

void WriteKey(const std::string& Key, const TValues& Values) {
  win::TRegistry reg;
  if (!reg.OpenKey(Key, true)) throw win::ERegistryException("Failed to create key " + Key);
  for (const auto& [name, value] : Values) reg.WriteString(name, value);
}

bool DeleteValues(const std::string& Key, const std::vector<std::string>& Names) {
  win::TRegistry reg;
  // A missing key counts as deleted and absent values are skipped, so removing twice succeeds.
  if (!reg.OpenKey(Key, false)) return true;
  bool deleted = true;
  for (const std::string& name : Names)
    if (reg.ValueExists(name)) deleted = reg.DeleteValue(name) && deleted;
  return deleted;
}

std::string ReadValue(const std::string& Key, const std::string& Name) {
  win::TRegistry reg;
  return reg.OpenKeyReadOnly(Key) ? reg.ReadString(Name) : std::string();
}

}  // namespace

bool RegisterAddIn(const TAddInRegistration& AddIn) {
  const std::string classId = win::GUIDToString(AddIn.ClassID);
  // A registry failure ends registration with false; keys already written stay.
  try {
    WriteKey(ClassKey(AddIn.ClassID), {{"", AddIn.ClassName}});
    WriteKey(ClassKey(AddIn.ClassID) + "\\InprocServer32", {{"", AddIn.LibraryPath}, {"ThreadingModel", "Apartment"}});
    WriteKey(ClassKey(AddIn.ClassID) + "\\ProgID", {{"", AddIn.ProgID}});
    WriteKey(kClassesKey + AddIn.ProgID + "\\CLSID", {{"", classId}});
    WriteKey(AddInKey(AddIn.ProgID), {{"LoadBehavior", std::to_string(kLoadAtStartup)}, {"FriendlyName", AddIn.FriendlyName}});
  } catch (const win::ERegistryException&) {
    return false;
  }
  return true;
}

bool UnregisterAddIn(const CLSID& ClassID, const std::string& ProgID) {
  // Each DeleteValues runs before "&& done", so one failure does not skip the remaining deletes;
  // the result is true only when all succeed.
  bool done = DeleteValues(ClassKey(ClassID), {""});
  done = DeleteValues(ClassKey(ClassID) + "\\InprocServer32", {"", "ThreadingModel"}) && done;
  done = DeleteValues(ClassKey(ClassID) + "\\ProgID", {""}) && done;
  done = DeleteValues(kClassesKey + ProgID + "\\CLSID", {""}) && done;
  return DeleteValues(AddInKey(ProgID), {"LoadBehavior", "FriendlyName"}) && done;
}

std::vector<TRegisteredAddIn> RegisteredAddIns() {
  std::vector<TRegisteredAddIn> addIns;
  win::TRegistry reg;
  if (!reg.OpenKeyReadOnly(kOutlookAddInsKey)) return addIns;
  for (const std::string& progId : reg.GetKeyNames()) {
    const std::string loadBehavior = ReadValue(AddInKey(progId), "LoadBehavior");
    // Subkeys without a LoadBehavior value are left out.
    if (loadBehavior.empty()) continue;
    TRegisteredAddIn addIn;
    addIn.ProgID = progId;
    addIn.FriendlyName = ReadValue(AddInKey(progId), "FriendlyName");
    // atoi reads e.g. "3" as 3, which has bit 2 set, so LoadsAtStartup is true; non-numeric text
    // gives 0.
    addIn.LoadBehavior = std::atoi(loadBehavior.c_str());
    // When the ProgID's CLSID value is missing or no GUID, ClassID keeps its default and
    // LibraryPath stays empty, which THostedAddIn rejects.
    if (auto classId = win::StringToGUID(ReadValue(kClassesKey + progId + "\\CLSID", ""))) {
      addIn.ClassID = *classId;
      addIn.LibraryPath = ReadValue(ClassKey(*classId) + "\\InprocServer32", "");
    }
    addIns.push_back(std::move(addIn));
  }
  return addIns;
}

}  // namespace qb::com
