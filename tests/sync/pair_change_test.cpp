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

// Another listed tag is a server change whatever the times say: an edit made within the margin
// after a run keeps a time the margin hides. An unknown tag, listed or recorded, tells nothing.
TEST(PairChangeTest, AnotherEntityTagIsAServerChangeWithOrWithoutATime) {
  struct Case {
    const char* name;
    TDateTime server, outlook;
    const char *listed, *recorded;
    TPairChange expected;
  } cases[] = {
      {"no time, another tag", 0, At(8, 0, 0, 0), "\"2\"", "\"1\"", TPairChange::ServerWins},
      {"no time, another tag, Outlook edited too", 0, At(10, 0, 0, 0), "\"2\"", "\"1\"", TPairChange::ServerWins},
      {"no time, same tag, Outlook edited", 0, At(10, 0, 0, 0), "\"1\"", "\"1\"", TPairChange::OutlookChanged},
      {"no time, no recorded tag", 0, At(8, 0, 0, 0), "\"2\"", "", TPairChange::Unchanged},
      {"no time, no listed tag", 0, At(8, 0, 0, 0), "", "\"1\"", TPairChange::Unchanged},
      {"edited 3 s after the run", At(9, 0, 3, 0), At(8, 0, 0, 0), "\"2\"", "\"1\"", TPairChange::ServerWins},
      {"edited 3 s after the run, Outlook later", At(9, 0, 3, 0), At(9, 5, 0, 0), "\"2\"", "\"1\"",
       TPairChange::OutlookNewer},
      {"edited 3 s after the run, Outlook earlier", At(9, 0, 3, 0), At(9, 0, 2, 0), "\"2\"", "\"1\"",
       TPairChange::ServerWins},
      {"3 s after the run, same tag", At(9, 0, 3, 0), At(8, 0, 0, 0), "\"1\"", "\"1\"", TPairChange::Unchanged},
      {"3 s after the run, no recorded tag", At(9, 0, 3, 0), At(8, 0, 0, 0), "\"2\"", "", TPairChange::Unchanged},
      // The server lists whole seconds: an edit in the second of the run's own write to Outlook
      // is dated before it, and the pair before it.
      {"edited in the run's last second", At(8, 59, 59, 0), At(8, 59, 59, 600), "\"2\"", "\"1\"",
       TPairChange::ServerWins},
      {"a minute after the run, same tag", At(9, 1, 0, 0), At(8, 0, 0, 0), "\"1\"", "\"1\"", TPairChange::ServerWins},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecidePairChange({c.server, c.outlook, At(9, 0, 0, 0), c.listed, c.recorded}), c.expected);
  }
}

}  // namespace
}  // namespace qb
