#pragma once
// TPassJournal: the records of one pass's writes that landed (sync/run_journal.h), kept for the
// pass and appended to the run's journal file as each write is known to have landed, and of
// the new resources it sends before they go:
//   the PUT of a new resource before it is sent, its pair pending (Sending), so that a run
//   killed before it reads the answer leaves the resource's name behind (these records are
//   flushed to disk before the batch begins: one wait for the disk a pass, for all of them);
//   a PUT or DELETE at once, when the server confirmed it (Landed);
//   an Outlook save only once the store committed it (Saved, then Committed): a record naming
//   an Outlook item that a kill rolled back would make the next run take it for one the user
//   deleted, and delete its server copy.
// A kill loses no record once it was appended. Against a power cut, the records of a commit are
// appended only once the store flushed it to disk (a record naming an item the power cut took
// away would delete its server copy) and are then flushed themselves, once a commit, about once
// a second; a server write's record is not waited for (a flush for every write would slow the
// batch down), so a power cut may lose the last ones. A new resource's pending record is on
// disk before it is sent, so the next run finds it pending (and pairs it by its listing) even
// then; the next run takes an edit or a deletion whose record was lost this way for a change
// on the server, which leaves both sides as they were.
// Each record is stamped with the time it is recorded (a pending one before its write, the
// others after theirs), so that the next run sees neither side of the pair changed. A pass that
// ends before it commits its state puts the kept records onto its state lines (ApplyTo), so a
// failure or a Cancel keeps them too.

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/string_list.h"
#include "sync/run_journal.h"
#include "sync/sync_info.h"

namespace qb {

// Where a pass's records go: the run's journal file (none: kept by the pass only) and the
// mapping of the pass's collection.
struct TJournalScope {
  TRunJournal* File = nullptr;
  TJournalList List = TJournalList::Calendars;
  std::string Collection;
  std::string Folder;
};

class TPassJournal {
 public:
  explicit TPassJournal(TJournalScope Scope) : FScope(std::move(Scope)) {}

  // The new resources of the pending pairs of Entries are about to be sent: recorded, and on
  // disk, before they go.
  void Sending(const std::vector<TSyncInfo>& Entries);
  // A server write of the pair of Entry (as it stands after the write) that the server confirmed.
  void Landed(const TSyncInfo& Entry, bool Deletion);
  // An Outlook save of the pair of Entry inside the pass's write group.
  void Saved(const TSyncInfo& Entry);
  // The write group committed every save so far: their records are kept, and appended to the
  // file once MakeDurable (the store's flush) returned.
  void Committed(const std::function<void()>& MakeDurable);
  // Puts every kept record onto the state lines, in order.
  void ApplyTo(TStringList& StateLines) const;

 private:
  TJournalRecord Record(TSyncInfo Entry, bool Deletion, bool Pending = false) const;
  void Keep(TJournalRecord Record);

  TJournalScope FScope;
  std::vector<TJournalRecord> FKept;
  std::vector<TSyncInfo> FSaved;  // saves not committed yet
};

}  // namespace qb
