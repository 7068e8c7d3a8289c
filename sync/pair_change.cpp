/*
 * Turns a pair's three times and two entity tags into one of four outcomes, comparing the times in
 * whole milliseconds.
 */
#include "sync/pair_change.h"

namespace qb {

namespace {
constexpr int64_t kServerMarginMs = 10000;
}

TPairChange DecidePairChange(const TPairTimes& Times) {
  const int64_t server = MilliSecondsOf(Times.Server);
  const int64_t outlook = MilliSecondsOf(Times.Outlook);
  const int64_t agreed = MilliSecondsOf(Times.LastChanged);
  const bool otherTag =
      !Times.ListedETag.empty() && !Times.RecordedETag.empty() && Times.ListedETag != Times.RecordedETag;
  const bool serverChanged = otherTag || (Times.Server != 0 && server - agreed > kServerMarginMs);
  const bool outlookChanged = outlook > agreed;
  // When Server is 0, the server's change has no time to compare against, so Outlook can never win
  // it.
  if (serverChanged)
    return outlookChanged && Times.Server != 0 && outlook > server ? TPairChange::OutlookNewer
                                                                   : TPairChange::ServerWins;
  return outlookChanged ? TPairChange::OutlookChanged : TPairChange::Unchanged;
}

}  // namespace qb
