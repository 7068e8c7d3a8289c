#pragma once
// TProfilesInUse: while one lives, the window's handlers have the global profile list to
// themselves: the timer thread does not load the list again under them, and an automatic run
// that falls due meanwhile waits until they are done. Held on the user-interface thread around
// every handler that reads the list, opens a dialog or starts a run; uses nest.

#include <mutex>

#include "addin/module_start.h"

namespace qb {

class TProfilesInUse {
 public:
  TProfilesInUse() {
    if (SyncParamsList) FLock = std::unique_lock(SyncParamsList->UsersLock());
  }

 private:
  std::unique_lock<std::recursive_mutex> FLock;
};

}  // namespace qb
