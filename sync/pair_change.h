#pragma once
// The one rule that decides what happens to a pair whose Outlook item and server resource both
// still exist: which side changed since the pair last agreed, and which side wins when both did.

#include <string>

#include "foundation/date_time.h"

namespace qb {

enum class TPairChange {
  Unchanged,       // nothing to do
  OutlookChanged,  // only Outlook changed: Outlook's fields go to the server
  OutlookNewer,    // both changed and Outlook's change is the later: Outlook's fields go to the server
  ServerWins,      // the server changed and Outlook's change, if any, is not later: the server's go to Outlook
};

struct TPairTimes {
  // Moments in UTC, so that the hour repeated when daylight saving ends orders like any other.
  // The resource's last-modified time from the listing; 0 when the listing has none.
  TDateTime Server = 0;
  // The Outlook item's last modification time.
  TDateTime Outlook = 0;
  // When the pair last agreed (TSyncInfo::LastChanged).
  TDateTime LastChanged = 0;
  // The entity tag of the listing, and the one recorded when the pair last agreed ('' unknown).
  std::string ListedETag;
  std::string RecordedETag;
};

// The server changed when the listing names an entity tag other than the recorded one (an
// unknown tag, listed or recorded, tells nothing), or when its time lies more than 10 seconds after
// LastChanged (the margin absorbs the difference between the server's clock and this
// machine's). The tag is the sure sign: a resource edited within the margin after a run keeps a
// time the margin hides, but not its tag; the pass records the tag of its own writes, so they
// are not taken for changes. Outlook changed when its time lies after LastChanged, with no
// margin. When both changed, the later time wins and equal times go to the server; a server
// change without a time counts as the later. An Outlook item that did not change never wins,
// though its time may lie after the server's: a server that lists whole seconds dates an edit
// made in the second of a run's own write to Outlook before that write. Times are compared in whole milliseconds, as the
// state keeps them.
//
//   LastChanged 09:00:00.000, Outlook unchanged, tag as recorded: server at 09:00:10.000 ->
//   Unchanged, at 09:00:10.001 -> ServerWins; another tag at 09:00:03 -> ServerWins.
//   Server 10:00:07, Outlook 10:00:05 -> ServerWins; Outlook 10:00:08 -> OutlookNewer; both
//   10:00:05 -> ServerWins.
TPairChange DecidePairChange(const TPairTimes& Times);

}  // namespace qb
