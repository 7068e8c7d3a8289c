#include "apps/qb-host/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace qb::host {
namespace {

constexpr int kKeptBlockSize = 32 << 20;
constexpr int kKeptHeapTop = 256 << 20;
constexpr int kHugePageHeap = 64 << 20;
constexpr int kDefaultTopPad = 128 << 10;
constexpr size_t kGrowth = 64 << 10;
constexpr uintptr_t kHugePage = 2 << 20;
// The allocator's smallest block, its size field included.
constexpr uintptr_t kSmallestBlock = 4 * sizeof(size_t);

uintptr_t ProgramBreak() { return reinterpret_cast<uintptr_t>(::sbrk(0)); }

}  // namespace

void SetUpHeap() {
  mallopt(M_MMAP_THRESHOLD, kKeptBlockSize);
  mallopt(M_TRIM_THRESHOLD, kKeptHeapTop);
  mallopt(M_ARENA_MAX, 2);
  // A block larger than the free space at the heap's top makes the heap grow, by the block and
  // the top pad.
  mallopt(M_TOP_PAD, kHugePageHeap);
  const uintptr_t before = ProgramBreak();
  void* volatile grow = std::malloc(mallinfo2().keepcost + kGrowth);
  std::free(grow);
  const uintptr_t after = ProgramBreak();
  mallopt(M_TOP_PAD, kDefaultTopPad);
  const uintptr_t start = (before + kHugePage - 1) & ~(kHugePage - 1);
  if (after <= start) return;
  // Where the system has no huge pages, the advice fails and the heap stays as it was.
  if (::madvise(reinterpret_cast<void*>(start), after - start, MADV_HUGEPAGE) != 0) return;
  // Below the first huge page's start the heap has small pages only, and the first megabytes a
  // run allocates would fault in there page by page. The free space below it is taken by a block
  // of its own, never used, so that what the run allocates comes from the huge pages. Should the
  // allocator serve that block from elsewhere, it goes back.
  const uintptr_t top = after - mallinfo2().keepcost;  // where the free space at the top begins
  if (top > start || start - top < kSmallestBlock) return;
  void* skipped = std::malloc(start - top - sizeof(size_t));
  if (reinterpret_cast<uintptr_t>(skipped) != top + 2 * sizeof(size_t)) std::free(skipped);
}

}  // namespace qb::host
