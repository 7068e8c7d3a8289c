/*
 * Hands out arena memory from blocks that start at 16 KB and double up to 512 KB. At the last
 * release, each kept text is destroyed in place before the blocks are freed.
 */
#include "foundation/xml_node_arena.h"

#include <algorithm>
#include <cstdint>

namespace qb {

TXMLNodeArena::TRef TXMLNodeArena::Create() { return TRef(new TXMLNodeArena); }

TXMLNodeArena::~TXMLNodeArena() {
  // The texts live inside the blocks, so freeing the blocks would never run their destructors;
  // this loop must run first.
  for (std::string* text : FTexts) std::destroy_at(text);
}

void* TXMLNodeArena::AllocateInNewBlock(size_t size) {
  // A request larger than the next block size gets a block of exactly its own size.
  const size_t blockSize = std::max(size, FNextBlockSize);
  FBlocks.reserve(FBlocks.size() + 1);  // so that the new block cannot leak
  FBlocks.push_back(std::make_unique_for_overwrite<std::byte[]>(blockSize));
  FNext = FBlocks.back().get();
  FEnd = FNext + blockSize;
  FNextBlockSize = std::min(FNextBlockSize * 2, kLastBlockSize);
  void* memory = FNext;
  FNext += size;
  return memory;
}

void TXMLNodeArena::Release() {
  if (FRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

}  // namespace qb
