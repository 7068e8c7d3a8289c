#pragma once
// The batch store of one list of server items as a pass needs it: every item flagged for
// storing or deletion is tried, a refusal of one item's content does not keep the others from
// being sent, and what failed is classified (sync/store_failure.h).
//
// The client's batch stops starting items after the first failure; a failed item keeps its
// message and is not sent again, so the batch is run again until every item was tried or a
// failure ends the pass.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sync/item_pass.h"
#include "sync/store_failure.h"

namespace qb {

template <class TItem>
struct TBatchTarget {
  // The items of the list as it stands.
  std::function<std::vector<TItem*>()> Items;
  // One batch store of the client over the list, with failures left on the items.
  std::function<void()> Batch;
  // Takes an item off the client's list (which frees it).
  std::function<void(TItem&)> Remove;
};

// Runs Body with the client's OnBatchStoreError replaced by one that does nothing, so that the
// batch raises nothing and its failures stay on the items for the pass to sort, and with Stored
// as the client's OnItemStored; both handlers are put back however Body ends.
template <class TClient, class TStored, class TBody>
auto KeepingStoreFailures(TClient& Client, TStored Stored, TBody Body) {
  auto handler = std::exchange(Client.OnBatchStoreError, [](auto*, const std::string&) {});
  auto stored = std::exchange(Client.OnItemStored, std::move(Stored));
  struct TRestore {
    TClient& Client;
    decltype(handler)& Handler;
    decltype(stored)& Stored;
    ~TRestore() {
      Client.OnBatchStoreError = std::move(Handler);
      Client.OnItemStored = std::move(Stored);
    }
  } restore{Client, handler, stored};
  return Body();
}

template <class TItem>
void ResetItemStoring(TItem& Item) {
  if constexpr (requires { Item.ResetBatchStoring(); })
    Item.ResetBatchStoring();
  else
    Item.ResetStoring();
}

// The failures of the list's items: refused ones lose their flags (they are reported, not
// sent again); fatal ones keep theirs; a deletion that found its resource gone counts as done.
template <class TItem>
std::vector<TStoreFailure> StoreInBatches(const TBatchTarget<TItem>& Target) {
  std::vector<TStoreFailure> failures;
  const auto unstarted = [&] {
    size_t count = 0;
    for (TItem* item : Target.Items())
      if ((item->ToStore() || item->ToDelete()) && item->StoreError().empty()) ++count;
    return count;
  };
  for (size_t left = unstarted(); left > 0;) {
    Target.Batch();
    bool fatal = false;
    std::vector<TItem*> gone;
    for (TItem* item : Target.Items()) {
      if (item->StoreError().empty() || item->StoreError() == "OK") continue;
      const std::string message = item->StoreError();
      switch (KindOfStoreFailure(item->StoreFailure(), item->ToDelete())) {
        case TStoreFailureKind::Gone:
          gone.push_back(item);
          break;
        case TStoreFailureKind::Refused:
          failures.push_back({item->ID(), true, message});
          ResetItemStoring(*item);
          item->SetStoreError("");
          item->SetStoreFailure({});
          break;
        case TStoreFailureKind::Fatal:
          failures.push_back({item->ID(), false, message});
          fatal = true;
          break;
      }
    }
    for (TItem* item : gone) Target.Remove(*item);
    const size_t before = left;
    left = unstarted();
    if (fatal || left == before) break;
  }
  return failures;
}

}  // namespace qb
