#pragma once
// TStoreWriteGroup: a store's write group (TMsgStore::BeginWriteGroup) for the length of a scope.
// End() commits and raises what the commit raises; a group left by an exception is committed too,
// quietly, so that every save that succeeded stays as it would without the group.

#include "outlook_store/msg_store.h"

namespace qb {

class TStoreWriteGroup {
 public:
  explicit TStoreWriteGroup(TMsgStore& Store) : FStore(&Store) { Store.BeginWriteGroup(); }
  TStoreWriteGroup(const TStoreWriteGroup&) = delete;
  TStoreWriteGroup& operator=(const TStoreWriteGroup&) = delete;
  ~TStoreWriteGroup() {
    try {
      if (FStore) FStore->EndWriteGroup();
    } catch (...) {
    }
  }

  void End() {
    TMsgStore* store = FStore;
    FStore = nullptr;
    store->EndWriteGroup();
  }

 private:
  TMsgStore* FStore;
};

}  // namespace qb
