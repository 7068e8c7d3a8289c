// The run journal: its lines read back as written, cut-off and damaged lines record nothing, and
// its records go onto the item states of the mapping they name.

#include "sync/run_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/foundation/file_fixture.h"

namespace qb {
namespace {

// A calendar addition whose state line has five comma fields, and an address-book deletion that
// carries only the key and the resource name, as in the ApplyJournalRecord cases below.
const TJournalRecord kAdded{TJournalList::Calendars, "home", "F1", false, "0000000A,new.ics,3914472600250Z,1,e-1"};
const TJournalRecord kDeleted{TJournalList::AddrBooks, "people", "F2", true, "0000000B,gone.vcf"};

// A vector lets EXPECT_EQ compare and print the lines element by element.
std::vector<std::string> Lines(const TStringList& List) { return List.ToVector(); }

// Builds an item-state list holding the given lines in order.
TStringList StateLines(std::initializer_list<const char*> Lines) {
  TStringList list;
  list.Delimiter = '|';
  for (const char* line : Lines) list.Add(line);
  return list;
}

void ExpectRecord(const TJournalRecord& Expected, const TJournalRecord& Read) {
  EXPECT_EQ(Read.List, Expected.List);
  EXPECT_EQ(Read.Collection, Expected.Collection);
  EXPECT_EQ(Read.Folder, Expected.Folder);
  EXPECT_EQ(Read.Deletion, Expected.Deletion);
  EXPECT_EQ(Read.StateLine, Expected.StateLine);
}

TEST(RunJournalTest, LinesReadBackAsWrittenAndCutOffOrDamagedOnesRecordNothing) {
  const std::string added = JournalLine(kAdded);
  const std::string deleted = JournalLine(kDeleted);
  std::string damaged = added;
  // The line's check then no longer matches its content, so the reader drops that line and still
  // reads the lines after it.
  damaged[damaged.size() - 3] ^= 1;  // a byte of the state line
  // Dropping the first nine characters leaves the line without its leading checksum, the case
  // named "a line without its checksum".
  const std::string body = added.substr(9);
  struct Case {
    const char* Name;
    std::string Text;
    std::vector<TJournalRecord> Expected;
  };
  // The cases cut the last line one byte short and then after five bytes, and put a bad line
  // between whole ones, to show that reading goes on past it.
  const std::vector<Case> cases = {
      {"whole lines of both lists and kinds", added + deleted, {kAdded, kDeleted}},
      {"a last line cut off by a kill", added + deleted.substr(0, deleted.size() - 1), {kAdded}},
      {"a last line cut off in its checksum", added + deleted.substr(0, 5), {kAdded}},
      {"a damaged line among whole ones", deleted + damaged + added, {kDeleted, kAdded}},
      {"a line without its checksum", body + added, {kAdded}},
      {"an empty journal", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<TJournalRecord> read = ReadJournal(c.Text);
    // ASSERT rather than EXPECT, so the loop below never indexes past either vector.
    ASSERT_EQ(read.size(), c.Expected.size());
    for (size_t i = 0; i < read.size(); ++i) ExpectRecord(c.Expected[i], read[i]);
  }
}

// A line break in a server's key would split the record: control characters become blanks.
TEST(RunJournalTest, ControlCharactersInFieldsDoNotSplitTheLine) {
  // Each of \n, \t and \r becomes a single blank, as the expectations below show.
  const TJournalRecord record{TJournalList::AddrBooks, "bo\nok", "F\t2", false, "0000000C,a\rb.vcf"};
  const std::vector<TJournalRecord> read = ReadJournal(JournalLine(record));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].Collection, "bo ok");
  EXPECT_EQ(read[0].Folder, "F 2");
  EXPECT_EQ(read[0].StateLine, "0000000C,a b.vcf");
}

TEST(RunJournalTest, ARecordReplacesTheEntriesOfItsKeysAndADeletionRemovesItsResource) {
  struct Case {
    const char* Name;
    TJournalRecord Record;
    std::vector<std::string> Expected;
  };
  // List, collection and folder are fixed; only the deletion flag and the state line vary.
  const auto added = [](const char* Line) { return TJournalRecord{TJournalList::Calendars, "c", "f", false, Line}; };
  const auto deleted = [](const char* Line) { return TJournalRecord{TJournalList::Calendars, "c", "f", true, Line}; };
  // An addition replaces any entry that shares its first field (the item's key) or its resource
  // name, and goes at the end. Resource names compare with their percent escapes in either case,
  // so "b%2cx.ics" replaces "b%2Cx.ics". A deletion matches on the resource name alone, so
  // "0000000A,elsewhere.ics" leaves "0000000A,a.ics" in place.
  const std::vector<Case> cases = {
      {"a new pair is appended", added("0000000C,c.ics,1Z,1,t"),
       {"0000000A,a.ics,1Z,1,x", "0000000B,b%2Cx.ics,1Z,2,y", "0000000C,c.ics,1Z,1,t"}},
      {"an edited pair is replaced", added("0000000A,a.ics,5Z,1,new"),
       {"0000000B,b%2Cx.ics,1Z,2,y", "0000000A,a.ics,5Z,1,new"}},
      {"the same resource under its other spelling", added("0000000D,b%2cx.ics,5Z,2,z"),
       {"0000000A,a.ics,1Z,1,x", "0000000D,b%2cx.ics,5Z,2,z"}},
      {"an Outlook item paired anew", added("0000000A,other.ics,5Z,1,o"),
       {"0000000B,b%2Cx.ics,1Z,2,y", "0000000A,other.ics,5Z,1,o"}},
      {"a deleted resource leaves", deleted("0000000B,b%2Cx.ics"), {"0000000A,a.ics,1Z,1,x"}},
      {"a deletion keeps another pair of its Outlook key", deleted("0000000A,elsewhere.ics"),
       {"0000000A,a.ics,1Z,1,x", "0000000B,b%2Cx.ics,1Z,2,y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh list for each case, so the cases do not build on one another.
    TStringList lines = StateLines({"0000000A,a.ics,1Z,1,x", "0000000B,b%2Cx.ics,1Z,2,y"});
    ApplyJournalRecord(lines, c.Record);
    EXPECT_EQ(Lines(lines), c.Expected);
    // Applying the same record a second time must change nothing.
    ApplyJournalRecord(lines, c.Record);
    EXPECT_EQ(Lines(lines), c.Expected) << "applied twice";
  }
}

class RunJournalFile : public TempHome {};

// A killed run's journal goes onto the mapping of its collection and folder; a record of a
// pair no longer mapped, and the cut-off tail, change nothing.
TEST_F(RunJournalFile, AJournalGoesOntoTheMappingsItNamesAndNoOther) {
  TSyncParams params(nullptr);
  params.Name = "Work";
  // Each sync-info line names a folder, a collection and a display name; the object attached to
  // the entry holds that pair's item states.
  params.CalendarsSyncInfo.Add("F1,home,Home");
  params.CalendarsSyncInfo.SetObject(0, std::make_shared<TStringList>(StateLines({"00000009,a.ics,1Z,1,x"})));
  // ApplyRunJournal must create this state list, which the ASSERT_NE below checks.
  params.AddrBooksSyncInfo.Add("F2,people,People");  // no item states yet
  EXPECT_FALSE(ApplyRunJournal(params)) << "no journal";

  TRunJournal journal(RunJournalPath("Work"));
  journal.Append(kAdded);
  journal.Append(kDeleted);
  journal.Append({TJournalList::AddrBooks, "people", "F2", false, "0000000E,e.vcf,2Z,1,t"});
  // Only records whose list, collection and folder all match a mapping are applied, so these three
  // change nothing.
  journal.Append({TJournalList::Calendars, "home", "F9", false, "0000000F,f.ics,2Z,1,t"});  // another folder
  journal.Append({TJournalList::Calendars, "gone", "F1", false, "0000000F,f.ics,2Z,1,t"});  // unmapped
  journal.Append({TJournalList::AddrBooks, "home", "F1", false, "0000000F,f.vcf,2Z,1,t"});  // the other list
  struct stat info {};
  ASSERT_EQ(::stat(RunJournalPath("Work").c_str(), &info), 0);
  // The journal is readable and writable by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  {
    std::ofstream tail(RunJournalPath("Work"), std::ios::app);
    // Thirty bytes of a deletion line and no line end stand in for a write cut off by a kill, so
    // "00000009,a.ics" must survive.
    tail << JournalLine({TJournalList::Calendars, "home", "F1", true, "00000009,a.ics"}).substr(0, 30);
  }

  ASSERT_TRUE(ApplyRunJournal(params));
  EXPECT_EQ(Lines(*params.CalendarsSyncInfo.ObjectAs<TStringList>(0)),
            (std::vector<std::string>{"00000009,a.ics,1Z,1,x", kAdded.StateLine}));
  ASSERT_NE(params.AddrBooksSyncInfo.ObjectAs<TStringList>(0), nullptr);
  EXPECT_EQ(Lines(*params.AddrBooksSyncInfo.ObjectAs<TStringList>(0)),
            (std::vector<std::string>{"0000000E,e.vcf,2Z,1,t"}));

  journal.Remove();
  EXPECT_FALSE(std::filesystem::exists(RunJournalPath("Work")));
  // A second Remove finds no file and must not fail.
  journal.Remove();  // none left: nothing to do
  journal.Append(kAdded);
  EXPECT_EQ(ReadJournal(ReadFile(RunJournalPath("Work"))).size(), 1u) << "a fresh journal after the removal";
}

}  // namespace
}  // namespace qb
