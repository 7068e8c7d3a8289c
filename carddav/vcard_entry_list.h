#pragma once
// TVCardEntryList: a contact's owning list of one kind of typed entry, which also remembers the
// line each entry was read from and what the entry said then, so that an entry nobody changed is
// written back as that line and a changed one changes only what differs.

#include <memory>
#include <vector>

#include "carddav/vcard_field.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"

namespace qb {

template <typename T>
class TVCardEntryList {
 public:
  int Count() const { return static_cast<int>(slots_.size()); }

  // EListError outside the list.
  T* Get(int Index) const { return slots_[Checked(Index)].Entry.get(); }

  // Appends a new entry with the type's defaults.
  T* New() {
    slots_.push_back(Slot{std::make_unique<T>(), nullptr, T{}});
    return slots_.back().Entry.get();
  }

  int IndexOf(const T* Entry) const {
    for (size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].Entry.get() == Entry) return static_cast<int>(i);
    return -1;
  }

  // Removes and frees the entry; EListError outside the list.
  void Delete(int Index) { slots_.erase(slots_.begin() + Checked(Index)); }
  // Removes and frees the entry; nothing when the list does not hold it.
  void Delete(const T* Entry) {
    if (const int index = IndexOf(Entry); index >= 0) Delete(index);
  }
  void Clear() { slots_.clear(); }

  // Ties the entry at Index to the line it was read from, with what the entry says now.
  void SetSource(int Index, std::shared_ptr<TVCardField> Line) {
    Slot& slot = slots_[Checked(Index)];
    slot.Source = std::move(Line);
    slot.AsRead = *slot.Entry;
  }

  // The line the entry at Index was read from (or last written to); null for a new entry.
  const std::shared_ptr<TVCardField>& Source(int Index) const { return slots_[Checked(Index)].Source; }
  // What the entry at Index said when it was tied to its line; null for a new entry.
  const T* AsRead(int Index) const {
    const Slot& slot = slots_[Checked(Index)];
    return slot.Source ? &slot.AsRead : nullptr;
  }

 private:
  struct Slot {
    std::unique_ptr<T> Entry;
    std::shared_ptr<TVCardField> Source;
    T AsRead;
  };

  size_t Checked(int Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
    return static_cast<size_t>(Index);
  }

  std::vector<Slot> slots_;
};

}  // namespace qb
