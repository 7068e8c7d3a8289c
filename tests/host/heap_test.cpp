#include "apps/qb-host/heap.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The allocator's smallest block, its size field included: less may be left below the first
// huge page.
constexpr uintptr_t kSmallestBlock = 4 * sizeof(size_t);

// The "[heap]" mappings of /proc/self/smaps advised as huge-page memory ("hg"), as [start, end).
std::vector<std::pair<uintptr_t, uintptr_t>> AdvisedHeap() {
  std::ifstream smaps("/proc/self/smaps");
  std::vector<std::pair<uintptr_t, uintptr_t>> advised;
  std::pair<uintptr_t, uintptr_t> heap{};  // the mapping read, when it is the heap
  for (std::string line; std::getline(smaps, line);) {
    if (line.find('-') < line.find(' ')) {  // a mapping's first line: "start-end perms ..."
      heap = {};
      if (line.ends_with("[heap]")) {
        std::istringstream range(line);
        char dash = 0;
        range >> std::hex >> heap.first >> dash >> heap.second;
      }
    } else if (line.starts_with("VmFlags:") && (line + " ").find(" hg ") != std::string::npos && heap.second) {
      advised.push_back(heap);
    }
  }
  return advised;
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
    for (const auto& [start, end] : AdvisedHeap()) advised += end - start;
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
    const auto advised = AdvisedHeap();
    return std::any_of(advised.begin(), advised.end(),
                       [top](const auto& range) { return top + kSmallestBlock >= range.first && top < range.second; })
               ? 0
               : 1;
  });
  EXPECT_EQ(outside, 0);
}

}  // namespace
