#include "apps/qb-host/heap.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The bytes of the "[heap]" mappings of /proc/self/smaps advised as huge-page memory ("hg").
unsigned long AdvisedHeapSize() {
  std::ifstream smaps("/proc/self/smaps");
  unsigned long advised = 0;
  unsigned long size = 0;  // of the mapping read, when it is the heap
  for (std::string line; std::getline(smaps, line);) {
    if (line.find('-') < line.find(' ')) {  // a mapping's first line: "start-end perms ..."
      size = 0;
      if (line.ends_with("[heap]")) {
        std::istringstream range(line);
        unsigned long start = 0, end = 0;
        char dash = 0;
        range >> std::hex >> start >> dash >> end;
        size = end - start;
      }
    } else if (line.starts_with("VmFlags:") && (line + " ").find(" hg ") != std::string::npos) {
      advised += size;
    }
  }
  return advised;
}

// In a child process, which the allocator's settings do not outlive, after lots of memory was
// allocated and freed: the heap's advised bytes, in MiB.
int AdvisedHeapInAChild() {
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<std::string> texts(20000, std::string(200, 'x'));
    texts.clear();
    qb::host::SetUpHeap();
    ::_exit(static_cast<int>(std::min(AdvisedHeapSize() >> 20, 255ul)));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Heap, SixtyFourMebibytesAreReservedAtOnceAndAdvisedAsHugePageMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers replace the allocator";
#endif
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "the system has no huge pages";
  // 64 MiB less what lies before the first 2 MiB boundary.
  EXPECT_GE(AdvisedHeapInAChild(), 62);
}

}  // namespace
