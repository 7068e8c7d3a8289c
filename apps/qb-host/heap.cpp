#include "apps/qb-host/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

namespace qb::host {
namespace {

constexpr int kKeptBlockSize = 32 << 20;
constexpr int kKeptHeapTop = 256 << 20;
constexpr int kHugePageHeap = 64 << 20;
constexpr size_t kSecondHugePageHeap = 30 << 20;  // below kKeptBlockSize, so it comes from the heap
constexpr int kDefaultTopPad = 128 << 10;
constexpr size_t kGrowth = 64 << 10;
constexpr uintptr_t kHugePage = 2 << 20;
// The allocator's smallest block, its size field included.
constexpr uintptr_t kSmallestBlock = 4 * sizeof(size_t);

uintptr_t ProgramBreak() { return reinterpret_cast<uintptr_t>(::sbrk(0)); }

// Advises the calling thread's heap, from top (where the free space at its top begins) to end, as
// huge-page memory; false where the system has no huge pages. Below the first huge page's start
// the heap has small pages only, and the first megabytes a thread allocates would fault in there
// page by page: the free space below it is taken by a block of its own, never used, so that what
// the thread allocates comes from the huge pages. Should the allocator serve that block from
// elsewhere, it goes back.
bool AdviseHugePages(uintptr_t top, uintptr_t end) {
  const uintptr_t start = (top + kHugePage - 1) & ~(kHugePage - 1);
  if (end <= start || ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) != 0) return false;
  if (start - top < kSmallestBlock) return true;
  void* skipped = std::malloc(start - top - sizeof(size_t));
  if (reinterpret_cast<uintptr_t>(skipped) != top + 2 * sizeof(size_t)) std::free(skipped);
  return true;
}

}  // namespace

void SetUpHeap() {
  mallopt(M_MMAP_THRESHOLD, kKeptBlockSize);
  mallopt(M_TRIM_THRESHOLD, kKeptHeapTop);
  mallopt(M_ARENA_MAX, 2);
  // A block larger than the free space at the heap's top makes the heap grow, by the block and
  // the top pad.
  mallopt(M_TOP_PAD, kHugePageHeap);
  void* volatile grow = std::malloc(mallinfo2().keepcost + kGrowth);
  std::free(grow);
  mallopt(M_TOP_PAD, kDefaultTopPad);
  const uintptr_t after = ProgramBreak();
  if (!AdviseHugePages(after - mallinfo2().keepcost, after)) return;
  // The second heap is made by the first thread other than main to allocate. Made here, on a
  // thread of its own, it is set up as the first was, and goes to the next thread to allocate.
  std::thread([] {
    void* block = std::malloc(kSecondHugePageHeap);
    if (block == nullptr) return;
    const uintptr_t top = reinterpret_cast<uintptr_t>(block) - 2 * sizeof(size_t);
    std::free(block);
    AdviseHugePages(top, top + kSecondHugePageHeap);
  }).join();
}

}  // namespace qb::host
