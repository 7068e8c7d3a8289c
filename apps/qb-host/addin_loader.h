#pragma once
// The add-in as qb-host finds it: its registration in the registry, as Outlook finds its
// add-ins. A host without a registration of the add-in, or whose registration names a library
// that is gone, registers the library beside itself first, as the installer would have.

#include <string>

#include "platform/addin_host/registration.h"

namespace qb::host {

inline constexpr const char* kAddInProgID = "AddIn.CoAddIn";

// The library qb-host is built with, in its own folder.
std::string LibraryBesideHost();

// The add-in's registration; raises com::EAddInNotLoaded when it cannot be registered or its
// load behaviour does not load it at start-up.
com::TRegisteredAddIn RegisteredAddIn(const std::string& LibraryPath = LibraryBesideHost());

}  // namespace qb::host
