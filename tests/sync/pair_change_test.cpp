// The rule that decides a pair whose both sides exist.

#include "sync/pair_change.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TDateTime At(int hour, int minute, int second, int ms) { return EncodeDateTime(2024, 1, 15, hour, minute, second, ms); }

TEST(PairChangeTest, TheServerCountsAfterTenSecondsAndTiesGoToIt) {
  struct Case {
    const char* name;
    TDateTime server, outlook;
    TPairChange expected;
  } cases[] = {
      {"nothing changed", At(9, 0, 5, 0), At(8, 0, 0, 0), TPairChange::Unchanged},
      {"server 10.000 s later", At(9, 0, 10, 0), At(8, 0, 0, 0), TPairChange::Unchanged},
      {"server 10.001 s later", At(9, 0, 10, 1), At(8, 0, 0, 0), TPairChange::ServerWins},
      {"Outlook 1 ms later", At(9, 0, 5, 0), At(9, 0, 0, 1), TPairChange::OutlookChanged},
      {"Outlook at the pair's time", At(9, 0, 5, 0), At(9, 0, 0, 0), TPairChange::Unchanged},
      {"both, server later", At(10, 0, 7, 0), At(10, 0, 5, 0), TPairChange::ServerWins},
      {"both, Outlook later", At(10, 0, 7, 0), At(10, 0, 7, 1), TPairChange::OutlookNewer},
      {"both at once", At(10, 0, 5, 0), At(10, 0, 5, 0), TPairChange::ServerWins},
      {"server unlisted time, nothing else", 0, At(8, 0, 0, 0), TPairChange::Unchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecidePairChange({c.server, c.outlook, At(9, 0, 0, 0), "\"1\"", "\"1\""}), c.expected);
  }
}

TEST(PairChangeTest, WithoutAListedTimeAnotherEntityTagIsAServerChangeThatWins) {
  const TDateTime agreed = At(9, 0, 0, 0);
  EXPECT_EQ(DecidePairChange({0, At(8, 0, 0, 0), agreed, "\"2\"", "\"1\""}), TPairChange::ServerWins);
  EXPECT_EQ(DecidePairChange({0, At(10, 0, 0, 0), agreed, "\"2\"", "\"1\""}), TPairChange::ServerWins);
  EXPECT_EQ(DecidePairChange({0, At(10, 0, 0, 0), agreed, "\"1\"", "\"1\""}), TPairChange::OutlookChanged);
  // An unknown recorded tag tells nothing.
  EXPECT_EQ(DecidePairChange({0, At(8, 0, 0, 0), agreed, "\"2\"", ""}), TPairChange::Unchanged);
  // A listed time decides, whatever the tags say.
  EXPECT_EQ(DecidePairChange({At(9, 0, 1, 0), At(8, 0, 0, 0), agreed, "\"2\"", "\"1\""}), TPairChange::Unchanged);
}

}  // namespace
}  // namespace qb
