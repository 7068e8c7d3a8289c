#pragma once
// The name, interval and validity of a profile as the wizard and the options window offer them.

#include <string>

#include "foundation/sync_params_list.h"

namespace qb {

// The name proposed for a new profile of the server URL: its host (with a port when the URL
// names one): the text after the first "//" up to the next "/". When List holds a profile of
// that name (without regard to case), the host followed by 2, 3, ... without separator.
std::string UniqueSyncName(const std::string& URL, const TSyncParamsList& List);

// The position in SyncIntervals of the interval nearest to Interval minutes (the first, that is
// the shorter one, on a tie).
int NearestIntervalIndex(int Interval);
// The interval at a position of the interval list. A language's list may have more or fewer
// entries than SyncIntervals: a position beyond the last interval takes the last, no choice at
// all (-1) the default of 30 minutes.
int SyncIntervalAt(int Index);
// The position of the default interval (30 minutes).
int DefaultIntervalIndex();

// Raises ESyncParamsError when Name cannot name a profile beside the profiles of List: it is
// no plain file name (empty, "." or "..", holding "/", "\" or a control character), or another
// profile than Self is listed under that name without regard to case. Self may be null (a new
// profile).
void CheckSyncName(const std::string& Name, const TSyncParamsList& List, const TSyncParams* Self);

}  // namespace qb
