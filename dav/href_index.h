#pragma once
// THRefIndex: finds an entry of a DAV client's owning list (events, tasks, listed items,
// contacts) by its href in constant time, so that reading a multiget answer of thousands of
// resources does not search the list once per resource. The list keeps its order; the index
// only points into it.
//
// The client tells the index of every entry it appends and of every href that changes; after
// any other change of the list (entries removed, the list cleared) it calls Invalidate, and the
// index reads the list again when it is next asked. Of several entries with one href it finds
// the first or the last in list order, as it was made for. Safe from several threads at once.
//
// Hrefs are compared as resources of one collection (HRefKey): two spellings of one href
// ("e%31.ics", "e1.ics"; "http://h/c/e1.ics", "/c/e1.ics") find the same entry.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "dav/href_resolution.h"

namespace qb {

template <class TElement>
class THRefIndex {
 public:
  enum class TPick { pkFirst, pkLast };
  using TList = std::vector<std::unique_ptr<TElement>>;

  explicit THRefIndex(TPick Pick) : FPick(Pick) {}

  // The entry of List with this href (the first or the last one); null when none.
  TElement* Find(const TList& List, const std::string& HRef) {
    std::lock_guard lock(FLock);
    if (!FValid) Build(List);
    const auto found = FEntries.find(HRefKey(HRef));
    return found == FEntries.end() ? nullptr : found->second;
  }

  // Element was appended at the end of the list.
  void Appended(TElement& Element) {
    std::lock_guard lock(FLock);
    if (!FValid) return;
    auto [entry, added] = FEntries.try_emplace(HRefKey(Element.HRef()), &Element);
    if (added) return;
    FDuplicates = true;
    if (FPick == TPick::pkLast) entry->second = &Element;
  }

  // Element's href changed from Old. An element the index does not hold under Old (one that is
  // in no list) is none of its business.
  void HRefChanged(TElement& Element, const std::string& Old) {
    std::lock_guard lock(FLock);
    if (!FValid || FDuplicates) {
      FValid = false;
      return;
    }
    const auto old = FEntries.find(HRefKey(Old));
    if (old == FEntries.end() || old->second != &Element) return;
    FEntries.erase(old);
    // Which of two entries with one href comes first, only the list can say.
    if (!FEntries.try_emplace(HRefKey(Element.HRef()), &Element).second) FValid = false;
  }

  // The list changed otherwise: entries removed, or all of them.
  void Invalidate() {
    std::lock_guard lock(FLock);
    FValid = false;
  }

 private:
  void Build(const TList& List) {
    FEntries.clear();
    FEntries.reserve(List.size());
    FDuplicates = false;
    for (const auto& element : List) {
      auto [entry, added] = FEntries.try_emplace(HRefKey(element->HRef()), element.get());
      if (added) continue;
      FDuplicates = true;
      if (FPick == TPick::pkLast) entry->second = element.get();
    }
    FValid = true;
  }

  const TPick FPick;
  std::mutex FLock;
  bool FValid = false;
  // Whether two entries of the list share an href; then only the list can say which of them
  // comes first once one of them changes its href.
  bool FDuplicates = false;
  std::unordered_map<std::string, TElement*> FEntries;
};

}  // namespace qb
