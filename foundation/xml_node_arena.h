#pragma once
// Memory for the nodes one parse makes, their child slots, their names (each name kept once) and
// their texts: handed out from large blocks and released in one piece, not node by node. The
// document that parsed holds one reference, and so does every node taken out of its tree (which
// may outlive the document); the blocks go with the last reference.
//
// Only the parse allocates from an arena, on the thread that parses; afterwards only the node
// that a kept text belongs to writes it, and nothing of the arena is freed before the whole.

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qb {

class TXMLNodeArena {
 public:
  struct TReleaser {
    void operator()(TXMLNodeArena* arena) const { arena->Release(); }
  };
  using TRef = std::unique_ptr<TXMLNodeArena, TReleaser>;

  // A new arena with one reference, the caller's.
  static TRef Create();

  TXMLNodeArena(const TXMLNodeArena&) = delete;
  TXMLNodeArena& operator=(const TXMLNodeArena&) = delete;

  // size bytes aligned for any object; never null (std::bad_alloc when memory runs out).
  void* Allocate(size_t size) {
    size = (size + kAlignment - 1) & ~(kAlignment - 1);
    if (size > static_cast<size_t>(FEnd - FNext)) return AllocateInNewBlock(size);
    void* memory = FNext;
    FNext += size;
    return memory;
  }

  // A copy of name that lasts as long as the arena, for the nodes that bear it to share.
  const std::string& KeepName(std::string_view name) { return FNames.emplace_back(name); }
  // Keeps a node's text for as long as the arena lasts; the node alone reads and writes it.
  std::string& KeepText(std::string&& text) {
    void* memory = Allocate(sizeof(std::string));
    FTexts.push_back(static_cast<std::string*>(memory));  // nothing to undo when this raises
    return *new (memory) std::string(std::move(text));
  }

  void AddRef() { FRefs.fetch_add(1, std::memory_order_relaxed); }
  // Frees the arena when this was the last reference.
  void Release();

 private:
  static constexpr size_t kAlignment = alignof(std::max_align_t);
  // Blocks double from the first size up to the last: a small answer takes one small block, a
  // listing of thousands of responses a few large ones.
  static constexpr size_t kFirstBlockSize = 16 * 1024;
  static constexpr size_t kLastBlockSize = 512 * 1024;

  TXMLNodeArena() = default;
  ~TXMLNodeArena();
  void* AllocateInNewBlock(size_t size);

  std::vector<std::unique_ptr<std::byte[]>> FBlocks;
  std::deque<std::string> FNames;
  std::vector<std::string*> FTexts;  // in the blocks
  std::byte* FNext = nullptr;
  std::byte* FEnd = nullptr;
  size_t FNextBlockSize = kFirstBlockSize;
  std::atomic<int> FRefs{1};
};

}  // namespace qb
