/*
 * Looks up the add-in's registration by its ProgID, compared with SameText, and returns it. When
 * there is no registration, or the library it names is no longer a regular file, it registers the
 * given library and looks again. A registration error, a second failed lookup or a load behaviour
 * that does not load at start-up throws EAddInNotLoaded with the reason.
 */
#include "apps/qb-host/addin_loader.h"

#include <filesystem>
#include <optional>

#include "platform/addin_host/hosted_addin.h"
#include "platform/rtl/text.h"
#include "platform/win/module.h"

namespace qb::host {
namespace {

std::optional<com::TRegisteredAddIn> Find() {
  for (const com::TRegisteredAddIn& addIn : com::RegisteredAddIns())
    if (SameText(addIn.ProgID, kAddInProgID)) return addIn;
  return std::nullopt;
}

[[noreturn]] void NotLoaded(const std::string& Reason) { throw com::EAddInNotLoaded("Quillbridge: not loaded: " + Reason); }

}  // namespace

std::string LibraryBesideHost() {
  return (std::filesystem::path(win::ModuleFileName()).parent_path() / "libquillbridge_addin.so").string();
}

com::TRegisteredAddIn RegisteredAddIn(const std::string& LibraryPath) {
  std::optional<com::TRegisteredAddIn> addIn = Find();
  std::error_code ec;
  // The error_code form makes a path that cannot be examined count as missing instead of throwing.
  if (!addIn || !std::filesystem::is_regular_file(addIn->LibraryPath, ec)) {
    if (const std::string error = com::RegisterLibrary(LibraryPath); !error.empty()) NotLoaded(error);
    addIn = Find();
    if (!addIn) NotLoaded("the library does not register it");
  }
  if (!addIn->LoadsAtStartup()) NotLoaded("its load behaviour does not load it at start-up");
  return *addIn;
}

}  // namespace qb::host
