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

uintptr_t ProgramBreak() { return reinterpret_cast<uintptr_t>(::sbrk(0)); }

}  // namespace

void SetUpHeap() {
  mallopt(M_MMAP_THRESHOLD, kKeptBlockSize);
  mallopt(M_TRIM_THRESHOLD, kKeptHeapTop);
  mallopt(M_ARENA_MAX, 1);
  // A block larger than the free space at the heap's top makes the heap grow, by the block and
  // the top pad.
  mallopt(M_TOP_PAD, kHugePageHeap);
  const uintptr_t before = ProgramBreak();
  void* volatile grow = std::malloc(mallinfo2().keepcost + kGrowth);
  std::free(grow);
  const uintptr_t after = ProgramBreak();
  mallopt(M_TOP_PAD, kDefaultTopPad);
  const uintptr_t start = (before + kHugePage - 1) & ~(kHugePage - 1);
  // Where the system has no huge pages, the advice fails and the heap stays as it was.
  if (after > start) ::madvise(reinterpret_cast<void*>(start), after - start, MADV_HUGEPAGE);
}

}  // namespace qb::host
