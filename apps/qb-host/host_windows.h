#pragma once
// qb-host's windows, in a library of their own beside qb-host (libqb-host_windows.so), which
// qb-host loads only when it shows windows: a run on the terminal loads no window toolkit. The
// library exports one function, kHostWindowsFactory, that makes THostWindows.

#include <functional>
#include <vector>

#include "platform/addin_host/hosted_addin.h"

namespace qb::host {

class THostWindows {
 public:
  // Frees the toolkit's application object; the add-in's windows are gone by then.
  virtual ~THostWindows() = default;
  // The window with the add-in's tab (or, with no tabs, its command bars) until the user closes
  // it or StopRequested, asked every 100 ms, says to.
  virtual void Run(com::THostedAddIn& AddIn, std::vector<com::TRibbonControl> Tabs,
                   const std::function<bool()>& StopRequested) = 0;
};

// Makes the toolkit's application object for the process at once: the add-in's windows need it
// from its connection on. Argc and argv are the program's and outlive the object.
using THostWindowsFactory = THostWindows* (*)(int& argc, char** argv);
inline constexpr const char* kHostWindowsFactory = "QbCreateHostWindows";
inline constexpr const char* kHostWindowsLibrary = "libqb-host_windows.so";

}  // namespace qb::host
