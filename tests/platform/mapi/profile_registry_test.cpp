#include "platform/mapi/profile_registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace qb::mapi
