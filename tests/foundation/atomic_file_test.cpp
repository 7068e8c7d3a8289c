#include "foundation/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/rtl/exception.h"
#include "tests/foundation/file_fixture.h"

namespace qb {
namespace {

using AtomicFile = TempHome;

TEST_F(AtomicFile, ReplacesWholeWithModeAndLeavesNoTemporaryFile) {
  std::string path = Home + "state.ini";
  WriteFileAtomic(path, "first\r\n", 0600);
  WriteFileAtomic(path, "second\r\n", 0640);
  EXPECT_EQ(ReadFile(path), "second\r\n");
  EXPECT_EQ(Mode(path), 0640u);
  EXPECT_EQ(Entries(Home), (std::set<std::string>{"state.ini"}));
}

TEST_F(AtomicFile, ReadingTellsAMissingFileFromAnUnreadableOne) {
  WriteFileAtomic(Home + "a", std::string("x\0y", 3), 0600);
  EXPECT_EQ(ReadFileBytes(Home + "a"), std::string("x\0y", 3));
  EXPECT_EQ(ReadFileBytes(Home + "missing"), std::nullopt);
  EXPECT_THROW(ReadFileBytes(Home), Exception);
}

TEST_F(AtomicFile, FailedWriteKeepsFormerFile) {
  std::string path = Home + "state.ini";
  WriteFileAtomic(path, "former", 0600);
  {
    FileSizeLimit limit(1000);
    EXPECT_THROW(WriteFileAtomic(path, std::string(5000, 'x'), 0600), Exception);
  }
  EXPECT_EQ(ReadFile(path), "former");
  EXPECT_EQ(Entries(Home), (std::set<std::string>{"state.ini"}));
}

TEST_F(AtomicFile, FailedRenameNamesTheFileAndLeavesNoTemporaryFile) {
  std::string path = Home + "busy";
  std::filesystem::create_directories(path + "/inside");
  try {
    WriteFileAtomic(path, "x", 0600);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
  }
  EXPECT_EQ(Entries(Home), (std::set<std::string>{"busy"}));
}

TEST_F(AtomicFile, CreateNeverReplacesAndExactlyOneConcurrentCreatorWins) {
  std::string path = Home + "key";
  constexpr int kThreads = 8;
  std::atomic<int> winners{0}, winner{-1};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      if (CreateFileAtomic(path, std::string(64, static_cast<char>('a' + t)), 0600)) {
        ++winners;
        winner = t;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(winners, 1);
  EXPECT_EQ(ReadFile(path), std::string(64, static_cast<char>('a' + winner)));
  EXPECT_FALSE(CreateFileAtomic(path, "other", 0600));
  EXPECT_EQ(Entries(Home), (std::set<std::string>{"key"}));
}

// A writer killed between creating its temporary file and renaming it leaves a whole copy of the
// file behind. The next write of that file removes it, but not the temporary file of a writer that
// is still at work (it holds a lock on it), an empty one, or those of other files.
TEST_F(AtomicFile, AWriteRemovesTemporaryFilesThatKilledWritersOfTheSameFileLeft) {
  std::string path = Home + "Work.ini";
  for (const char* name : {".Work.ini.Ab12Cd", ".Work.ini.x9Y8z7", ".Work.ini.Live00", ".Work.ini.Empty0",
                           ".Other.ini.Ab12Cd", ".Work.ini.Ab12Cd.bak", ".Work.ini.Ab12"})
    WriteFile(Home + name, std::string(name) == ".Work.ini.Empty0" ? "" : "Password={AES-GCM}secret\r\n");
  int live = ::open((Home + ".Work.ini.Live00").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  WriteFileAtomic(path, "URL=https://dav.example.com/\r\n", 0600);
  EXPECT_EQ(Entries(Home), (std::set<std::string>{"Work.ini", ".Work.ini.Live00", ".Work.ini.Empty0",
                                                  ".Other.ini.Ab12Cd", ".Work.ini.Ab12Cd.bak", ".Work.ini.Ab12"}));
  ::close(live);
  EXPECT_FALSE(CreateFileAtomic(path, "other", 0600));
  EXPECT_EQ(Entries(Home).count(".Work.ini.Live00"), 0u);
}

}  // namespace
}  // namespace qb
