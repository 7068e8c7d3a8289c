/*
 * Keeps owned node pointers in slots that grow 3, 6, 12 and so on. Each Grow takes arena or heap
 * memory, and FHeapSlots records which, so only heap slots are ever freed. Insert and Take shift
 * the later slots by one, and Clear deletes nodes from the back.
 */
#include "foundation/xml_node_array.h"

#include <algorithm>
#include <limits>
#include <new>

#include "foundation/xml_node.h"
#include "foundation/xml_node_arena.h"

namespace qb {
namespace {

// Most elements have one to three children.
constexpr uint32_t kFirstCapacity = 3;

}  // namespace

TXMLNodeArray::~TXMLNodeArray() {
  Clear();
  if (FHeapSlots) ::operator delete(FSlots);
}

void TXMLNodeArray::Grow(TXMLNodeArena* arena) {
  // Doubling past half the 32-bit range would overflow the capacity, so it reports bad_alloc
  // instead.
  if (FCapacity > std::numeric_limits<uint32_t>::max() / 2) throw std::bad_alloc();
  const uint32_t capacity = FCapacity == 0 ? kFirstCapacity : FCapacity * 2;
  const size_t bytes = capacity * sizeof(TXMLNode*);
  auto** slots = static_cast<TXMLNode**>(arena ? arena->Allocate(bytes) : ::operator new(bytes));
  std::copy(FSlots, FSlots + FCount, slots);
  // Arena slots that are left behind are not freed here; they go with the arena as a whole.
  if (FHeapSlots) ::operator delete(FSlots);
  FSlots = slots;
  FCapacity = capacity;
  FHeapSlots = !arena;
}

void TXMLNodeArray::Insert(size_t index, std::unique_ptr<TXMLNode> node, TXMLNodeArena* arena) {
  if (FCount == FCapacity) Grow(arena);
  std::copy_backward(FSlots + index, FSlots + FCount, FSlots + FCount + 1);
  FSlots[index] = node.release();
  ++FCount;
}

std::unique_ptr<TXMLNode> TXMLNodeArray::Take(size_t index) {
  std::unique_ptr<TXMLNode> node(FSlots[index]);
  std::copy(FSlots + index + 1, FSlots + FCount, FSlots + index);
  --FCount;
  return node;
}

void TXMLNodeArray::Clear() {
  while (FCount > 0) delete FSlots[--FCount];
}

}  // namespace qb
