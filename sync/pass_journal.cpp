#include "sync/pass_journal.h"

namespace qb {

// Only the record of a new resource about to be sent is pending: every other write is recorded
// once the server confirmed it or the store committed it.
TJournalRecord TPassJournal::Record(TSyncInfo Entry, bool Deletion, bool Pending) const {
  Entry.LastChanged = SyncStampTime();
  Entry.Pending = Pending;
  return {FScope.List, FScope.Collection, FScope.Folder, Deletion, StateLineOf(Entry)};
}

// Kept first: a record whose line the file refused is still put onto the state by a pass that
// ends with that failure.
void TPassJournal::Keep(TJournalRecord Record) {
  FKept.push_back(std::move(Record));
  if (FScope.File) FScope.File->Append(FKept.back());
}

void TPassJournal::Sending(const std::vector<TSyncInfo>& Entries) {
  if (Entries.empty()) return;
  for (const TSyncInfo& entry : Entries) Keep(Record(entry, false, true));
  if (FScope.File) FScope.File->Sync();
}

void TPassJournal::Landed(const TSyncInfo& Entry, bool Deletion) { Keep(Record(Entry, Deletion)); }

void TPassJournal::Saved(const TSyncInfo& Entry) { FSaved.push_back(Entry); }

void TPassJournal::Committed(const std::function<void()>& MakeDurable) {
  if (FSaved.empty()) return;
  const size_t first = FKept.size();
  for (const TSyncInfo& entry : FSaved) FKept.push_back(Record(entry, false));
  FSaved.clear();
  if (!FScope.File) return;
  MakeDurable();
  for (size_t i = first; i < FKept.size(); ++i) FScope.File->Append(FKept[i]);
  FScope.File->Sync();
}

void TPassJournal::ApplyTo(TStringList& StateLines) const {
  for (const TJournalRecord& record : FKept) ApplyJournalRecord(StateLines, record);
}

}  // namespace qb
