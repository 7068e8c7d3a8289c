#pragma once
// TStoreWriteGroup: a store's write group (TMsgStore::BeginWriteGroup) for the length of a scope.
// Its saves survive a killed process only once the group committed: at End(), at a CommitDue()
// that found the group open long enough (it ends and begins the group again, so that other
// writers of the store never wait long), or when a group left by an exception is committed
// quietly (so that every save that succeeded stays as it would without the group). After each
// commit, Committed is called: only then may whoever records the group's saves elsewhere record
// them. End() and CommitDue() raise what the commit or Committed raise; the quiet commit raises
// nothing and calls Committed only when it succeeded.

#include <chrono>
#include <functional>

#include "outlook_store/msg_store.h"

namespace qb {

class TStoreWriteGroup {
 public:
  // How long the group keeps other writers of the store waiting at most: far below the store's
  // busy wait.
  static constexpr std::chrono::milliseconds kCommitInterval{1000};

  explicit TStoreWriteGroup(TMsgStore& Store, std::function<void()> Committed = nullptr)
      : FStore(&Store), FCommitted(std::move(Committed)), FBegun(std::chrono::steady_clock::now()) {
    Store.BeginWriteGroup();
  }
  TStoreWriteGroup(const TStoreWriteGroup&) = delete;
  TStoreWriteGroup& operator=(const TStoreWriteGroup&) = delete;
  ~TStoreWriteGroup() {
    try {
      if (FStore) End();
    } catch (...) {
    }
  }

  void End() {
    TMsgStore* store = FStore;
    FStore = nullptr;
    store->EndWriteGroup();
    if (FCommitted) FCommitted();
  }

  // Between two saves: commits and begins again once the group has been open for
  // kCommitInterval.
  void CommitDue() {
    if (std::chrono::steady_clock::now() - FBegun < kCommitInterval) return;
    TMsgStore& store = *FStore;
    End();
    store.BeginWriteGroup();
    FStore = &store;
    FBegun = std::chrono::steady_clock::now();
  }

 private:
  TMsgStore* FStore;
  std::function<void()> FCommitted;
  std::chrono::steady_clock::time_point FBegun;
};

}  // namespace qb
