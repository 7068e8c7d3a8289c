#pragma once
// The run journal: every write of a pass that landed (a PUT or DELETE the server confirmed, an
// Outlook save the store committed) as one line appended to a file beside the profile,
// ".<name>.ini.journal" (mode 0600), at once, so that a run killed before it records a pass's
// state (sync/sync_run.h) leaves what it wrote behind. Only the run holding the profile's run
// lock writes it; the run removes it whenever the profile has recorded the passes' states.
// The next run, before anything else, puts a journal it finds onto the item states, records
// them in the profile and removes the journal (ApplyRunJournal): a new Outlook item and a new
// resource that the killed run paired stay paired instead of being doubled on both sides.
//
// A record is the pair's item state entry as it stands after the write (a deletion: the entry
// leaves the state); for a new resource about to be sent, the entry it will have, pending until
// a later record or the next listing confirms it. The line format is quoted in run_journal.cpp
// above its reader.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/sync_params.h"
#include "platform/rtl/string_list.h"

namespace qb {

// Which of the profile's mapping lists a record's collection is in.
enum class TJournalList { Calendars, AddrBooks };

struct TJournalRecord {
  TJournalList List = TJournalList::Calendars;
  std::string Collection;  // the mapping's collection key
  std::string Folder;      // the mapping's folder key
  bool Deletion = false;   // the entry leaves the state; else it is added or replaced
  std::string StateLine;   // the entry's item state line (sync/sync_info.h); of a deletion, its keys
};

// The line of a record, LF included.
std::string JournalLine(const TJournalRecord& Record);
// The records of a journal's text, in order. A line cut off by a killed or failed write, or
// damaged, is left out (it records nothing), and so is one this version cannot read.
std::vector<TJournalRecord> ReadJournal(std::string_view Text);

// Puts the record onto one collection's item state lines: the entries with its server key (and,
// unless it is a deletion, with its Outlook key) leave, and its entry, unless it is a deletion,
// is appended. Applying a record twice gives what applying it once gives.
void ApplyJournalRecord(TStringList& StateLines, const TJournalRecord& Record);

// The journal file of the profile.
std::string RunJournalPath(const std::string& ProfileName);

// Puts the records of the profile's journal file onto its item states, each onto the mapping of
// its collection and folder (a record of a pair no longer mapped is dropped). False, changing
// nothing, when there is no journal. Raises qb::Exception naming the file when it can't be read.
bool ApplyRunJournal(TSyncParams& Params);

// The journal file of one run, written by appending.
class TRunJournal {
 public:
  explicit TRunJournal(std::string Path) : FPath(std::move(Path)) {}
  ~TRunJournal();
  TRunJournal(const TRunJournal&) = delete;
  TRunJournal& operator=(const TRunJournal&) = delete;

  // Appends the record's line with one write, creating the file when there is none: a process
  // killed after it returned leaves the line whole. Raises qb::Exception naming the file when
  // the line could not be written whole.
  void Append(const TJournalRecord& Record);
  // Waits until the lines appended so far are on disk (nothing when none were). Raises
  // qb::Exception naming the file when the disk fails.
  void Sync();
  // Removes the file (there may be none). Raises qb::Exception naming the file when it stays.
  void Remove();

 private:
  std::string FPath;
  int FFile = -1;
};

}  // namespace qb
