#pragma once
// The nodes of one list, in order, owned by it. The slots come from the heap, or while a parse
// fills the list from the parse's arena; a list that grows after the parse moves its slots to
// the heap, so an arena is never written after its parse.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qb {

class TXMLNode;
class TXMLNodeArena;

class TXMLNodeArray {
 public:
  TXMLNodeArray() = default;
  // Frees the nodes.
  ~TXMLNodeArray();
  TXMLNodeArray(const TXMLNodeArray&) = delete;
  TXMLNodeArray& operator=(const TXMLNodeArray&) = delete;

  size_t size() const { return FCount; }
  bool empty() const { return FCount == 0; }
  TXMLNode* operator[](size_t index) const { return FSlots[index]; }
  TXMLNode* const* begin() const { return FSlots; }
  TXMLNode* const* end() const { return FSlots + FCount; }

  // Takes node at index (0..size()); the slots grow in arena when one is given.
  void Insert(size_t index, std::unique_ptr<TXMLNode> node, TXMLNodeArena* arena = nullptr);
  void Append(std::unique_ptr<TXMLNode> node, TXMLNodeArena* arena = nullptr) {
    if (FCount == FCapacity) Grow(arena);
    FSlots[FCount++] = node.release();
  }
  // Removes the node at index and hands it over.
  std::unique_ptr<TXMLNode> Take(size_t index);
  // Removes and frees the node at index.
  void Erase(size_t index) { Take(index); }
  void Clear();

 private:
  void Grow(TXMLNodeArena* arena);

  TXMLNode** FSlots = nullptr;
  uint32_t FCount = 0;
  uint32_t FCapacity = 0;
  bool FHeapSlots = false;  // else in an arena or none
};

}  // namespace qb
