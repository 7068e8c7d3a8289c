#include "sync/run_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <system_error>

#include "foundation/atomic_file.h"
#include "foundation/data_dir.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "sync/sync_info.h"
#include "sync/sync_info_text.h"
#include "sync/sync_state.h"

namespace qb {
namespace {

constexpr mode_t kJournalMode = 0600;
constexpr size_t kChecksumDigits = 8;
constexpr char kFieldSeparator = '\t';

// FNV-1a, 32 bits: enough to tell a whole line from a cut-off or damaged one.
uint32_t Checksum(std::string_view Text) {
  uint32_t hash = 2166136261u;
  for (const char c : Text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

std::string Hex8(uint32_t Value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(kChecksumDigits, '0');
  for (size_t i = kChecksumDigits; i-- > 0; Value >>= 4) text[i] = kDigits[Value & 0xF];
  return text;
}

// A field holds no line break and no separator: control characters become blanks, as they do
// in the profile file.
std::string Field(std::string_view Text) {
  std::string out(Text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

const char* ListCode(TJournalList List) { return List == TJournalList::Calendars ? "C" : "A"; }

// The first two fields of a state line: its Outlook key and its server key.
std::pair<std::string, std::string> KeysOf(std::string_view StateLine) {
  int pos = 1;
  std::string outlook(NextCommaField(StateLine, pos));
  return {std::move(outlook), std::string(NextCommaField(StateLine, pos))};
}

[[noreturn]] void Fail(const char* Action, const std::string& Path, int Error) {
  throw Exception(Format("Cannot %s the run journal \"%s\": %s", {Action, Path, std::generic_category().message(Error)}));
}

}  // namespace

// A journal line: a checksum, a blank, and five fields separated by TAB, ending with LF:
//   3f9a0c11 C<TAB>home<TAB>0001A2B3C4D5<TAB>+<TAB>0001A2B3,work-meeting.ics,3914472600250Z,1,6e5d-2
//   1 eight lower-case hexadecimal digits: FNV-1a (32 bits) of the rest of the line after the
//     blank, LF excluded
//   2 the list: "C" calendars and task lists, "A" address books
//   3 the collection key and 4 the folder key of the mapping
//   5 "+" the entry is added or replaced, "-" the entry leaves the state
//   6 the item state line (sync/sync_info.cpp)
// Control characters in fields become blanks. A line without its LF, with a checksum that does
// not match, or with another list or kind is left out.
std::string JournalLine(const TJournalRecord& Record) {
  const std::string sep(1, kFieldSeparator);
  const std::string body = std::string(ListCode(Record.List)) + sep + Field(Record.Collection) + sep +
                           Field(Record.Folder) + sep + (Record.Deletion ? "-" : "+") + sep +
                           Field(Record.StateLine);
  return Hex8(Checksum(body)) + " " + body + "\n";
}

std::vector<TJournalRecord> ReadJournal(std::string_view Text) {
  std::vector<TJournalRecord> records;
  for (size_t end; (end = Text.find('\n')) != std::string_view::npos; Text.remove_prefix(end + 1)) {
    const std::string_view line = Text.substr(0, end);
    if (line.size() < kChecksumDigits + 1 || line[kChecksumDigits] != ' ') continue;
    const std::string_view body = line.substr(kChecksumDigits + 1);
    if (line.substr(0, kChecksumDigits) != Hex8(Checksum(body))) continue;
    const std::vector<std::string> fields = SplitString(body, kFieldSeparator);
    if (fields.size() != 5 || (fields[0] != "C" && fields[0] != "A") || (fields[3] != "+" && fields[3] != "-")) continue;
    records.push_back({fields[0] == "C" ? TJournalList::Calendars : TJournalList::AddrBooks, fields[1], fields[2],
                       fields[3] == "-", fields[4]});
  }
  return records;
}

void ApplyJournalRecord(TStringList& StateLines, const TJournalRecord& Record) {
  const auto [outlook, server] = KeysOf(Record.StateLine);
  for (int i = StateLines.Count() - 1; i >= 0; --i) {
    const auto [lineOutlook, lineServer] = KeysOf(StateLines.Strings(i));
    if (ServerKeyOf(lineServer) == ServerKeyOf(server) || (!Record.Deletion && lineOutlook == outlook))
      StateLines.Delete(i);
  }
  if (!Record.Deletion) StateLines.Add(Record.StateLine);
}

std::string RunJournalPath(const std::string& ProfileName) { return DataDir() + "." + ProfileName + ".ini.journal"; }

bool ApplyRunJournal(TSyncParams& Params) {
  const std::string path = RunJournalPath(Params.Name);
  const std::optional<std::string> text = ReadFileBytes(path);
  if (!text) return false;
  // The mappings of each list, read once: applying records changes only their item states.
  TSyncInfoTextList calendars, addrBooks;
  calendars.LoadFromStrings(Params.CalendarsSyncInfo);
  addrBooks.LoadFromStrings(Params.AddrBooksSyncInfo);
  for (const TJournalRecord& record : ReadJournal(*text)) {
    const bool calendar = record.List == TJournalList::Calendars;
    TStringList& lines = calendar ? Params.CalendarsSyncInfo : Params.AddrBooksSyncInfo;
    const TSyncInfoTextList& mappings = calendar ? calendars : addrBooks;
    for (int i = mappings.Count() - 1; i >= 0; --i) {
      if (mappings[i]->idCDRecord != record.Collection || mappings[i]->idOutlRecord != record.Folder) continue;
      if (!lines.ObjectAs<TStringList>(i)) {
        auto states = std::make_shared<TStringList>();
        states->Delimiter = '|';
        lines.SetObject(i, std::move(states));
      }
      ApplyJournalRecord(*lines.ObjectAs<TStringList>(i), record);
      break;
    }
  }
  return true;
}

TRunJournal::~TRunJournal() {
  if (FFile >= 0) ::close(FFile);
}

void TRunJournal::Append(const TJournalRecord& Record) {
  if (FFile < 0) {
    do FFile = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kJournalMode);
    while (FFile < 0 && errno == EINTR);
    if (FFile < 0) Fail("write", FPath, errno);
  }
  const std::string line = JournalLine(Record);
  ssize_t written;
  do written = ::write(FFile, line.data(), line.size());
  while (written < 0 && errno == EINTR);
  if (written < 0) Fail("write", FPath, errno);
  // A short write (a full disk) leaves a cut-off line, which a reader leaves out.
  if (static_cast<size_t>(written) != line.size()) Fail("write", FPath, ENOSPC);
}

void TRunJournal::Sync() {
  if (FFile >= 0 && ::fdatasync(FFile) != 0) Fail("write", FPath, errno);
}

void TRunJournal::Remove() {
  if (FFile >= 0) {
    ::close(FFile);
    FFile = -1;
  }
  if (::unlink(FPath.c_str()) != 0 && errno != ENOENT) Fail("remove", FPath, errno);
}

}  // namespace qb
