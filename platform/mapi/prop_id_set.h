#pragma once
// A set of property IDs kept as a sorted vector: an object's pending changes and deletions are a
// few dozen IDs, added one by one and read in order once per save, so one buffer serves them
// better than a node per ID.

#include <algorithm>
#include <vector>

#include "platform/mapi/mapi_types.h"

namespace qb::mapi {

class PropIdSet {
 public:
  using const_iterator = std::vector<ULONG>::const_iterator;

  void insert(ULONG id) {
    auto it = std::ranges::lower_bound(ids_, id);
    if (it == ids_.end() || *it != id) ids_.insert(it, id);
  }
  void erase(ULONG id) {
    auto it = std::ranges::lower_bound(ids_, id);
    if (it != ids_.end() && *it == id) ids_.erase(it);
  }
  bool contains(ULONG id) const { return std::ranges::binary_search(ids_, id); }
  void clear() { ids_.clear(); }
  size_t size() const { return ids_.size(); }
  const_iterator begin() const { return ids_.begin(); }
  const_iterator end() const { return ids_.end(); }

 private:
  std::vector<ULONG> ids_;
};

}  // namespace qb::mapi
