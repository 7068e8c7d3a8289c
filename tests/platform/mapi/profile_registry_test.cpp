#include "platform/mapi/profile_registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mapi/mapi_entry.h"
#include "tests/platform/mapi/temp_home.h"

namespace qb::mapi {
namespace {

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& profile : ProfileRegistry().Profiles()) names.push_back(profile.name);
  return names;
}

// The process keeps a connection to the registry it uses: a child forked meanwhile, another
// home and the return to the first one each see the registry of their own home, whole.
TEST(ProfileRegistryTest, AForkedChildAndAnotherHomeSeeTheirOwnRegistryWhole) {
  testing::TempHome first;
  ProfileRegistry().CreateProfile("Outlook");

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 0;
    try {
      ProfileRegistry().CreateProfile("Child");
      code = ProfileRegistry().Exists("Outlook") ? 0 : 2;
    } catch (...) {
      code = 3;
    }
    std::exit(code);  // runs what an exiting process runs
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Child", "Outlook"}));
  ProfileRegistry().CreateProfile("After");

  {
    testing::TempHome second;
    EXPECT_EQ(Names(), std::vector<std::string>{});
    ProfileRegistry().CreateProfile("Elsewhere");
    EXPECT_EQ(Names(), std::vector<std::string>{"Elsewhere"});
  }
  ::setenv("QUILLBRIDGE_HOME", first.dir().c_str(), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"After", "Child", "Outlook"}));
  ProfileRegistry().DeleteProfile("Child");
  EXPECT_EQ(Names(), (std::vector<std::string>{"After", "Outlook"}));
}

// What each use finds, and writes, is the file's: also when another use is under way, when the
// file was deleted between uses, or when another file was put in its place.
TEST(ProfileRegistryTest, EveryUseWorksOnTheFileThatIsThere) {
  testing::TempHome home;
  const std::string path = ProfileRegistryPath();
  const auto onDisk = [&] {  // through a connection of this test's own
    std::vector<std::string> names;
    SqliteDb db(path, SqliteDb::OpenMode::kReadOnly);
    for (auto stmt = db.Prepare("SELECT name FROM profiles ORDER BY name"); stmt.Step();) names.push_back(stmt.Bytes(0));
    return names;
  };
  const auto removeFile = [&] {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  };
  {
    ProfileRegistry first;
    ProfileRegistry second;
    first.CreateProfile("Outlook");
    EXPECT_TRUE(second.Exists("Outlook"));
    second.CreateProfile("Second");
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"Outlook", "Second"}));
  EXPECT_EQ(onDisk(), (std::vector<std::string>{"Outlook", "Second"}));

  removeFile();
  EXPECT_EQ(Names(), std::vector<std::string>{});
  ProfileRegistry().CreateProfile("After deletion");
  EXPECT_EQ(onDisk(), std::vector<std::string>{"After deletion"});

  // Another registry, made elsewhere, is moved into place.
  const std::string other = path + ".other";
  {
    SqliteDb db(other, SqliteDb::OpenMode::kCreate);
    db.Exec("CREATE TABLE profiles(name TEXT PRIMARY KEY COLLATE NOCASE, is_default INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE services(seq INTEGER PRIMARY KEY AUTOINCREMENT, uid BLOB NOT NULL UNIQUE,"
            " profile TEXT NOT NULL COLLATE NOCASE, service TEXT NOT NULL, display_name TEXT NOT NULL DEFAULT '',"
            " path TEXT NOT NULL DEFAULT '', is_default INTEGER NOT NULL DEFAULT 0);"
            "INSERT INTO profiles(name) VALUES('Restored');");
  }
  removeFile();
  std::filesystem::rename(other, path);
  EXPECT_EQ(Names(), std::vector<std::string>{"Restored"});
  ProfileRegistry().CreateProfile("Added");
  EXPECT_EQ(onDisk(), (std::vector<std::string>{"Added", "Restored"}));
}

}  // namespace
}  // namespace qb::mapi
