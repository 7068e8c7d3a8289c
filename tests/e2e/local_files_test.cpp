// qb-host with bad local files, run as a user runs it: a profile file that is empty or garbage,
// a damaged store, a store folder or a data folder that cannot be written. Each run fails saying
// what is wrong with which file, and loses nothing. And every file a run makes is the user's
// own: readable by the user only.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/e2e/host_fixture.h"
#include "tests/sync/support/resource_text.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using test::Contains;

class LocalFiles : public test::HostFixture {
 protected:
  // qb-host as a user without the administrator's right to write where modes forbid it (the
  // tests may run as root, for whom a read-only folder is no obstacle).
  test::ProgramResult HostAsUser(const std::vector<std::string>& Args) {
    if (::geteuid() != 0) return Host(Args);
    std::vector<std::string> args = {"--bounding-set", "-dac_override,-dac_read_search", QB_HOST_PATH};
    args.insert(args.end(), Args.begin(), Args.end());
    return test::RunProgram(Setpriv(), args, Env());
  }
  // util-linux's setpriv, found on the PATH.
  static std::string Setpriv() {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    for (size_t start = 0; start <= path.size();) {
      const size_t end = std::min(path.find(':', start), path.size());
      const std::string candidate = path.substr(start, end - start) + "/setpriv";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    ADD_FAILURE() << "setpriv is not installed (util-linux); running as root, the test needs it";
    return "setpriv";
  }
  static void Write(const std::string& Path, const std::string& Text) {
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Text;
  }
  // Moves a store file with the log files beside it.
  static void MoveStore(const std::string& From, const std::string& To) {
    for (const char* suffix : {"", "-wal", "-shm"})
      if (fs::exists(From + suffix)) fs::rename(From + suffix, To + suffix);
  }
  static std::string Garbage(size_t Size) {
    std::string bytes;
    for (size_t i = 0; i < Size; ++i) bytes += static_cast<char>((i * 131 + 7) % 256);
    return bytes;
  }
};

TEST_P(LocalFiles, ARunWithABadLocalFileSaysWhichFileIsWrongAndHow) {
  account_->Put(calendar_, "dentist.ics", test::EventText("dentist-uid", "Dentist", "20240105T100000Z", "20240105T110000Z"));
  WriteStandardProfile();
  ASSERT_EQ(Host({"--headless", "--sync", "Work"}).Code, 0);
  const std::string profile = ReadProfile();
  const std::string storeFolder = Home() + "/store";
  const std::string movedStore = storeFolder + "/outlook.qbs";
  struct Case {
    const char* what;
    std::function<void()> spoil, mend;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {"an empty profile file", [&] { Write(ProfileFile(), ""); }, [&] { Write(ProfileFile(), profile); },
       {"The synchronisation file " + ProfileFile() + " names no Outlook data file: it is empty or damaged."}},
      {"a profile file of garbage", [&] { Write(ProfileFile(), Garbage(700)); }, [&] { Write(ProfileFile(), profile); },
       {"The synchronisation file " + ProfileFile() + " names no Outlook data file: it is empty or damaged."}},
      {"a damaged store",
       [&] {
         MoveStore(StorePath(), StorePath() + ".kept");
         Write(StorePath(), Garbage(8192));
       },
       [&] { MoveStore(StorePath() + ".kept", StorePath()); },
       {"The Outlook data file " + StorePath() + " is damaged and cannot be read.", "80040600"}},
      {"a store folder that cannot be written",
       [&] {
         fs::create_directory(storeFolder);
         MoveStore(StorePath(), movedStore);
         std::string moved = profile;
         moved.replace(moved.find(StorePath()), StorePath().size(), movedStore);
         Write(ProfileFile(), moved);
         fs::permissions(storeFolder, fs::perms::owner_read | fs::perms::owner_exec);
       },
       [&] {
         fs::permissions(storeFolder, fs::perms::owner_all);
         MoveStore(movedStore, StorePath());
         Write(ProfileFile(), profile);
       },
       {"The Outlook data file " + movedStore + " cannot be written: its folder is read-only or the disk is full.",
        "80040116"}},
      {"a data folder that cannot be written, before it holds the logs",
       [&] {
         fs::remove_all(Home() + "/Logs");
         fs::permissions(Home(), fs::perms::owner_read | fs::perms::owner_exec);
       },
       [&] { fs::permissions(Home(), fs::perms::owner_all); },
       {"Cannot create the folder \"" + Home() + "/Logs/\" for the logs in the data folder. Permission denied"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    const test::ProgramResult run = HostAsUser({"--headless", "--sync", "Work"});
    c.mend();
    EXPECT_EQ(run.Code, 1);
    for (const std::string& text : c.said) EXPECT_TRUE(Contains(run.Err, text)) << run.Err;
    // Nothing was lost: the next run with the files mended completes and changes nothing.
    const test::ProgramResult again = Host({"--headless", "--sync", "Work"});
    EXPECT_EQ(again.Code, 0) << again.Err;
    EXPECT_EQ(OutlookTitles("Calendar"), std::vector<std::string>{"Dentist"});
    EXPECT_EQ(account_->Titles(calendar_), std::vector<std::string>{"Dentist"});
  }
}

// From a fresh home: qb-host's first start makes Outlook's data file, qbstore a store, a run its
// logs and the profile. Files readable by the user only, folders the user's only.
TEST_P(LocalFiles, EveryFileARunMakesIsReadableByTheUserOnly) {
  account_->Put(calendar_, "dentist.ics", test::EventText("dentist-uid", "Dentist", "20240105T100000Z", "20240105T110000Z"));
  WriteStandardProfile();
  ASSERT_EQ(Host({"--headless", "--sync", "Work"}).Code, 0);
  ASSERT_EQ(OutlookTitles("Calendar"), std::vector<std::string>{"Dentist"});
  ASSERT_TRUE(fs::exists(Home() + "/Outlook.qbs")) << "Outlook's data file of the first start";
  ASSERT_TRUE(fs::is_directory(Home() + "/Logs"));
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Home())) {
    struct stat st {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(st.st_mode & 0777, entry.is_directory() ? 0700u : 0600u);
  }
}

// A run that fails at once ends while the HTTP library it began to load at the start may still be
// loading: every such run ends with its failure, never with a crash of the process's end.
TEST_P(LocalFiles, ARunThatFailsAtOnceEndsCleanlyEveryTime) {
  WriteStandardProfile();
  Write(ProfileFile(), Garbage(4096));
  for (int run = 0; run < 20; ++run) {
    const test::ProgramResult result = Host({"--headless", "--sync", "Work"});
    ASSERT_EQ(result.Code, 1) << "run " << run << ": " << result.Err;
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, LocalFiles, ::testing::Values(test::ServerKind::Radicale), test::ServerTestName);

}  // namespace
}  // namespace qb
