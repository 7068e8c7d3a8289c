/*
 * Checks the add-in's naming rules on lists built in memory: a new synchronisation is named from
 * the server URL's host and port and numbered past the names already taken, intervals convert
 * between minutes and list positions, and CheckSyncName throws ESyncParamsError for names that
 * cannot be a profile's own.
 */
#include "addin/profile_naming.h"

#include <gtest/gtest.h>

#include "tests/addin/language_fixture.h"

namespace qb {
namespace {

void AddProfile(TSyncParamsList& list, const std::string& name) {
  auto params = std::make_shared<TSyncParams>(&list);
  params->Name = name;
  list.AddSyncParams(params);
}

TEST(ProfileNaming, UniqueSyncNameIsTheHostNumberedPastTheNamesTaken) {
  TSyncParamsList list(false);
  EXPECT_EQ(UniqueSyncName("https://dav.example.org/dav/anna/", list), "dav.example.org");
  EXPECT_EQ(UniqueSyncName("http://dav.example.org:5232", list), "dav.example.org:5232");
  EXPECT_EQ(UniqueSyncName("dav.example.org/x", list), "dav.example.org");
  AddProfile(list, "dav.example.org");
  AddProfile(list, "DAV.example.org2");  // names are compared without regard to case
  // With dav.example.org and dav.example.org2 both taken, in whatever case, numbering skips both
  // and lands on 3; a case-sensitive comparison would have given dav.example.org2.
  EXPECT_EQ(UniqueSyncName("https://dav.example.org/", list), "dav.example.org3");
  EXPECT_EQ(UniqueSyncName("https://other.example.org/", list), "other.example.org");
}

TEST(ProfileNaming, IntervalsByPosition) {
  struct Case {
    int minutes, index;
  };
  for (const Case& c : std::vector<Case>{{0, 0}, {1, 0}, {2, 1}, {10, 2} /* a tie takes the shorter */, {12, 3}, {45, 4}, {90, 5}, {100, 6}, {240, 7}, {1000, 7}, {-5, 0}}) {
    SCOPED_TRACE(c.minutes);
    EXPECT_EQ(NearestIntervalIndex(c.minutes), c.index);
  }
  EXPECT_EQ(DefaultIntervalIndex(), 4);
  // A language's list of other than eight entries: beyond the last interval, or no choice.
  EXPECT_EQ(SyncIntervalAt(0), 0);
  EXPECT_EQ(SyncIntervalAt(4), 30);
  EXPECT_EQ(SyncIntervalAt(7), 240);
  // Index 9 lies past the last interval and gives its 240; -1 is no choice and gives 30, the value
  // at the default position 4.
  EXPECT_EQ(SyncIntervalAt(9), 240);
  EXPECT_EQ(SyncIntervalAt(-1), 30);
}

class ProfileNames : public ProductLanguage {};

TEST_F(ProfileNames, CheckSyncNameRefusesWhatCannotNameAFileOfItsOwn) {
  TSyncParamsList list(false);
  AddProfile(list, "Work");
  AddProfile(list, "Home");
  // Passed as the profile being renamed, home may keep its own name in another case but may not
  // take Work's.
  const TSyncParams* home = list.SyncParams(list.IndexOf("Home"));
  for (const char* name : {"", ".", "..", "a/b", "a\\b", "tab\there", "work", "WORK"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(CheckSyncName(name, list, nullptr), ESyncParamsError);
  }
  EXPECT_NO_THROW(CheckSyncName("Work 2", list, nullptr));
  EXPECT_NO_THROW(CheckSyncName("home", list, home));  // its own name in other case
  EXPECT_THROW(CheckSyncName("work", list, home), ESyncParamsError);
  try {
    CheckSyncName("work", list, nullptr);
  } catch (const ESyncParamsError& e) {
    EXPECT_EQ(e.Message(), "A synchronisation named \"work\" exists already. Please choose another name.");
  }
}

}  // namespace
}  // namespace qb
