#include "apps/qb-host/heap.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The allocator's smallest block, its size field included: less may be left below the first
// huge page.
constexpr uintptr_t kSmallestBlock = 4 * sizeof(size_t);

struct Mapping {
  uintptr_t start = 0;
  uintptr_t end = 0;
  bool heap = false;  // the first heap's, "[heap]"
};

// The mappings of /proc/self/smaps advised as huge-page memory ("hg").
std::vector<Mapping> AdvisedMappings() {
  std::ifstream smaps("/proc/self/smaps");
  std::vector<Mapping> advised;
  Mapping mapping;  // the mapping read
  for (std::string line; std::getline(smaps, line);) {
    if (line.find('-') < line.find(' ')) {  // a mapping's first line: "start-end perms ..."
      std::istringstream range(line);
      char dash = 0;
      range >> std::hex >> mapping.start >> dash >> mapping.end;
      mapping.heap = line.ends_with("[heap]");
    } else if (line.starts_with("VmFlags:") && (line + " ").find(" hg ") != std::string::npos) {
      advised.push_back(mapping);
    }
  }
  return advised;
}

// The size in MiB of the advised mapping that holds address, 0 if none does.
int AdvisedMiBAround(uintptr_t address) {
  for (const Mapping& mapping : AdvisedMappings())
    if (address >= mapping.start && address < mapping.end) return static_cast<int>((mapping.end - mapping.start) >> 20);
  return 0;
}

// What check returns, at most 255, in a child process after lots of memory was allocated and
// freed and the heap set up: the allocator's settings do not outlive the child.
int InAChildWithTheHeapSetUp(const std::function<int()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<std::string> texts(20000, std::string(200, 'x'));
    texts.clear();
    qb::host::SetUpHeap();
    ::_exit(std::min(check(), 255));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Heap : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers replace the allocator";
#endif
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "the system has no huge pages";
  }
};

TEST_F(Heap, SixtyFourMebibytesAreReservedAtOnceAndAdvisedAsHugePageMemory) {
  const int advisedMiB = InAChildWithTheHeapSetUp([] {
    unsigned long advised = 0;
    for (const Mapping& mapping : AdvisedMappings())
      if (mapping.heap) advised += mapping.end - mapping.start;
    return static_cast<int>(advised >> 20);
  });
  // 64 MiB less what lies before the first 2 MiB boundary.
  EXPECT_GE(advisedMiB, 62);
}

// The free space at the heap's top, from which the blocks too large for any freed one come,
// begins in the huge pages, not in the small pages below the first of them.
TEST_F(Heap, TheFreeSpaceAtTheTopBeginsInHugePageMemory) {
  const int outside = InAChildWithTheHeapSetUp([] {
    const uintptr_t top = reinterpret_cast<uintptr_t>(::sbrk(0)) - mallinfo2().keepcost;
    // Less than the smallest block may be left below the first huge page.
    return AdvisedMiBAround(top + kSmallestBlock) > 0 ? 0 : 1;
  });
  EXPECT_EQ(outside, 0);
}

// A thread's memory comes from the second heap, whose first 30 MiB are advised in the same way.
TEST_F(Heap, AThreadsBlocksComeFromHugePageMemoryOfTheSecondHeap) {
  const int advisedMiB = InAChildWithTheHeapSetUp([] {
    int mib = 0;
    std::thread([&mib] {
      void* block = std::malloc(64 << 10);  // larger than any block freed in the second heap
      mib = AdvisedMiBAround(reinterpret_cast<uintptr_t>(block));
      std::free(block);
    }).join();
    return mib;
  });
  EXPECT_GE(advisedMiB, 28);
}

}  // namespace
