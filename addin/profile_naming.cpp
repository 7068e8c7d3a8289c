#include "addin/profile_naming.h"

#include <cstdlib>

#include "foundation/lang.h"
#include "foundation/start_up.h"
#include "platform/rtl/text.h"

namespace qb {

namespace {

constexpr int kDefaultInterval = 30;

// Another profile has the name, as it was listed or as it is about to be saved: its file would
// be taken.
bool NameTaken(const std::string& name, const TSyncParamsList& list, const TSyncParams* self) {
  for (int i = 0; i < list.Count(); ++i) {
    const TSyncParams* other = list.SyncParams(i);
    if (other == self) continue;
    if (SameText(list.Strings(i), name) || (other && SameText(other->Name, name))) return true;
  }
  return false;
}

}  // namespace

std::string UniqueSyncName(const std::string& URL, const TSyncParamsList& List) {
  std::string host = URL;
  if (const auto slashes = host.find("//"); slashes != std::string::npos) host.erase(0, slashes + 2);
  if (const auto slash = host.find('/'); slash != std::string::npos) host.erase(slash);
  std::string name = host;
  for (int n = 2; NameTaken(name, List, nullptr); ++n) name = host + std::to_string(n);
  return name;
}

int NearestIntervalIndex(int Interval) {
  int best = 0;
  for (int i = 1; i < static_cast<int>(SyncIntervals.size()); ++i)
    if (std::abs(SyncIntervals[i] - Interval) < std::abs(SyncIntervals[best] - Interval)) best = i;
  return best;
}

int SyncIntervalAt(int Index) {
  if (Index < 0) return kDefaultInterval;
  return SyncIntervals[std::min<size_t>(static_cast<size_t>(Index), SyncIntervals.size() - 1)];
}

int DefaultIntervalIndex() { return NearestIntervalIndex(kDefaultInterval); }

void CheckSyncName(const std::string& Name, const TSyncParamsList& List, const TSyncParams* Self) {
  try {
    CheckProfileName(Name);
  } catch (const ESyncParamsError&) {
    throw ESyncParamsError(GetLangStr(425));
  }
  if (NameTaken(Name, List, Self)) throw ESyncParamsError(FormatLangStr(424, {Name}));
}

}  // namespace qb
