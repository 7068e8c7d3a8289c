// The item state lines and the collection mapping lines: reading, writing and look-ups.

#include "sync/sync_info.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "foundation/time_conversions.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "platform/win/clock.h"
#include "platform/win/time_zone_information.h"
#include "sync/sync_info_text.h"
#include "sync/sync_state.h"

namespace qb {
namespace {

TStringList Lines(std::initializer_list<const char*> lines) {
  TStringList list;
  for (const char* line : lines) list.Add(line);
  return list;
}

// The machine's zone is Berlin for the test's lifetime.
class BerlinMachine {
 public:
  BerlinMachine() {
    win::SetTimeZoneInformationForTesting(
        win::TimeZoneInformationOfZone("Europe/Berlin", std::chrono::sys_days{std::chrono::year{2024} / 6 / 1}));
  }
  ~BerlinMachine() { win::SetTimeZoneInformationForTesting(std::nullopt); }
};

// A state line, the fields it reads as, and the line it is written back as.
struct TStateLineCase {
  std::string line;
  std::string outlook;
  std::string server;
  int64_t utcMs;
  int type;
  std::string etag;
  std::string written;
  bool pending = false;
};

// Each line read alone: its fields, its entry found by either key, the line written back.
void CheckStateLines(const std::vector<TStateLineCase>& cases) {
  for (const TStateLineCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line.substr(0, 80)));
    TStringList lines;
    lines.Add(c.line);
    TSyncInfoList list;
    list.LoadFromStrings(lines);
    ASSERT_EQ(list.Count(), 1);
    const TSyncInfo& entry = *list[0];
    EXPECT_EQ(entry.idOutlRecord, c.outlook);
    EXPECT_EQ(entry.idCDRecord, c.server);
    EXPECT_EQ(MilliSecondsOf(entry.LastChanged), c.utcMs);
    EXPECT_EQ(entry.ItemType, c.type);
    EXPECT_EQ(entry.ETag, c.etag);
    EXPECT_EQ(entry.Pending, c.pending);
    EXPECT_FALSE(entry.Changed);
    EXPECT_EQ(entry.II, nullptr);
    EXPECT_EQ(list.IndexOfSyncInfo(c.server, false), 0);
    EXPECT_EQ(list.IndexOfSyncInfo(c.outlook, true), 0);
    TStringList written;
    list.StoreToStrings(written);
    ASSERT_EQ(written.Count(), 1);
    EXPECT_EQ(written.Strings(0), c.written);
    EXPECT_EQ(StateLineOf(entry), c.written);
  }
}

// Times are written in UTC, marked "Z"; a bare number, as earlier versions wrote it, is local.
// 3914472600250 is 2024-01-15 09:30:00.250 UTC, 10:30:00.250 in Berlin.
TEST(SyncInfoListTest, StateLinesReadAndWriteBackWithTheirTimesInUTC) {
  const BerlinMachine berlin;
  CheckStateLines({
      {"0001A2B3,work-meeting.ics", "0001A2B3", "work-meeting.ics", 0, 0, "", "0001A2B3,work-meeting.ics"},
      {"0001A2B3,work-meeting.ics,3914472600250Z,1", "0001A2B3", "work-meeting.ics", 3914472600250, 1, "",
       "0001A2B3,work-meeting.ics,3914472600250Z,1"},
      // Written by an earlier version: local time, written back in UTC.
      {"0001A2B3,work-meeting.ics,3914476200250,1", "0001A2B3", "work-meeting.ics", 3914472600250, 1, "",
       "0001A2B3,work-meeting.ics,3914472600250Z,1"},
      {"0001A2B3", "0001A2B3", "", 0, 0, "", "0001A2B3,"},
      {",", "", "", 0, 0, "", ","},
      {"A,b.vcf,12x,zz", "A", "b.vcf", 0, 0, "", "A,b.vcf"},
      {"A,b.vcf,12xZ,1", "A", "b.vcf", 0, 1, "", "A,b.vcf,0,1"},
      {"A,b.vcf,Z,1", "A", "b.vcf", 0, 1, "", "A,b.vcf,0,1"},
      {"A,b.vcf,0Z", "A", "b.vcf", 0, 0, "", "A,b.vcf"},
      {"A,b.ics,3914472600250Z,2,\"e%2C1%25\",more", "A", "b.ics", 3914472600250, 2, "\"e,1%\"",
       "A,b.ics,3914472600250Z,2,\"e%2C1%25\""},
      // Fields are read by position: a zero before a later field is written, not left out.
      {"A,b.ics,0,1", "A", "b.ics", 0, 1, "", "A,b.ics,0,1"},
      {"A,b.ics,0,0,\"x\"", "A", "b.ics", 0, 0, "\"x\"", "A,b.ics,0,0,\"x\""},
      // A comma in a resource name is written as "%2C".
      {"A,a%2Cb.ics,3914472600250Z", "A", "a%2Cb.ics", 3914472600250, 0, "", "A,a%2Cb.ics,3914472600250Z"},
      // A pending pair (sent, its answer never read) has a sixth field; "1" alone means pending.
      {"A,b.ics,3914472600250Z,2,,1", "A", "b.ics", 3914472600250, 2, "", "A,b.ics,3914472600250Z,2,,1", true},
      {"A,b.vcf,1Z,1,\"e\",1", "A", "b.vcf", 1, 1, "\"e\"", "A,b.vcf,1Z,1,\"e\",1", true},
      {"A,b.ics,1Z,1,,0", "A", "b.ics", 1, 1, "", "A,b.ics,1Z,1"},
      {"A,b.ics,1Z,1,,11", "A", "b.ics", 1, 1, "", "A,b.ics,1Z,1"},
  });
}

// Awkward state lines as a file or a hand may leave them: empty fields and lines, the escape
// character alone, cut short, encoded twice or in lower case, numbers that do not read or
// overflow, signs, blanks, quotes, bars, line ends, non-ASCII, very long fields. Each is read
// into its fields, written back, and found again by its server key.
TEST(SyncInfoListTest, AwkwardStateLinesReadAndWriteBackAsTheyAlwaysDid) {
  const std::string longKey(5000, 'k'), longTag(20000, 'e');
  CheckStateLines({
      {"", "", "", 0, 0, "", ","},
      {",,,,", "", "", 0, 0, "", ","},
      {",,,,,,", "", "", 0, 0, "", ","},
      {"A,b,,,\"e\"", "A", "b", 0, 0, "\"e\"", "A,b,0,0,\"e\""},
      {"A,b,,7", "A", "b", 0, 7, "", "A,b,0,7"},
      {"A,b,1Z,1,%", "A", "b", 1, 1, "%", "A,b,1Z,1,%25"},
      {"A,b,1Z,1,%2", "A", "b", 1, 1, "%2", "A,b,1Z,1,%252"},
      {"A,b,1Z,1,%2c%2C%25", "A", "b", 1, 1, ",,%", "A,b,1Z,1,%2C%2C%25"},
      {"A,b,1Z,1,%252C", "A", "b", 1, 1, "%2C", "A,b,1Z,1,%252C"},
      {"A,b,1Z,1,%%2C%", "A", "b", 1, 1, "%,%", "A,b,1Z,1,%25%2C%25"},
      {"A,b,1Z,1,x%2", "A", "b", 1, 1, "x%2", "A,b,1Z,1,x%252"},
      {"A,b,1Z,1,\"\"|\" \"\t", "A", "b", 1, 1, "\"\"|\" \"\t", "A,b,1Z,1,\"\"|\" \"\t"},
      {"A,a%2cb.ics,2Z", "A", "a%2cb.ics", 2, 0, "", "A,a%2cb.ics,2Z"},
      {"A,%2C%2c%,3Z", "A", "%2C%2c%", 3, 0, "", "A,%2C%2c%,3Z"},
      {"A,b,-5Z,-1", "A", "b", -5, -1, "", "A,b,-5Z,-1"},
      {"A,b,+5Z,+3", "A", "b", 5, 3, "", "A,b,5Z,3"},
      {"A,b, 5Z, 3", "A", "b", 0, 0, "", "A,b"},
      {"A,b,99999999999999999999Z,2147483648", "A", "b", 0, 0, "", "A,b"},
      {"A,b,5ZZ,1", "A", "b", 0, 1, "", "A,b,0,1"},
      {"A,b,Z", "A", "b", 0, 0, "", "A,b"},
      {"0000000038A1BB1005E5101AA1BB08002B2A56C2,b", "0000000038A1BB1005E5101AA1BB08002B2A56C2", "b", 0, 0, "",
       "2B2A56C2,b"},
      {"{5C1E-long-entry-id},b", "{5C1E-long-entry-id}", "b", 0, 0, "", "{5C1E-long-entry-id},b"},
      {"\xC3\x84\xC3\xB6,\xE2\x82\xAC \xE6\x97\xA5.ics,1Z,1,\"\xC3\xA9\"", "\xC3\x84\xC3\xB6",
       "\xE2\x82\xAC \xE6\x97\xA5.ics", 1, 1, "\"\xC3\xA9\"", "\xC3\x84\xC3\xB6,\xE2\x82\xAC \xE6\x97\xA5.ics,1Z,1,\"\xC3\xA9\""},
      {"A,b\r\nc.ics,1Z,1,e\rf", "A", "b\r\nc.ics", 1, 1, "e\rf", "A,b\r\nc.ics,1Z,1,e\rf"},
      {std::string("A\0,b", 4), std::string("A\0", 2), "b", 0, 0, "", std::string("A\0,b", 4)},
      {"A," + longKey + ",1Z,1," + longTag, "A", longKey, 1, 1, longTag, "A," + longKey + ",1Z,1," + longTag},
  });
}

// Entries made in memory hold what no line can: commas in every field. The server key writes
// its commas as "%2C" and the entity tag its "%" and ","; read back, each names the same.
TEST(SyncInfoListTest, CommasAndPercentsOfEntriesMadeInMemoryAreWrittenSoTheyReadBack) {
  struct Case {
    std::string server;
    std::string etag;
    std::string written;
    std::string readServer;
  } cases[] = {
      {"a,b.ics", "W/\"1,2\"", "K,a%2Cb.ics,1Z,1,W/\"1%2C2\"", "a%2Cb.ics"},
      {",", "%", "K,%2C,1Z,1,%25", "%2C"},
      {"%2c,%2C", "%2C,%25", "K,%2c%2C%2C,1Z,1,%252C%2C%2525", "%2c%2C%2C"},
      {"", ",", "K,,1Z,1,%2C", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    TSyncInfoList list;
    list.Add("K", c.server, 1);
    list[0]->ETag = c.etag;
    list[0]->LastChanged = DateTimeFromMilliSeconds(1);
    list[0]->Changed = false;
    EXPECT_EQ(StateLineOf(*list[0]), c.written);
    TStringList written;
    list.StoreToStrings(written);
    TSyncInfoList read;
    read.LoadFromStrings(written);
    EXPECT_EQ(read[0]->idCDRecord, c.readServer);
    EXPECT_EQ(read[0]->ETag, c.etag);
    EXPECT_EQ(read.IndexOfSyncInfo(c.server, false), 0);
    EXPECT_EQ(read.IndexOfSyncInfo(c.readServer, false), 0);
  }
}

// A local time of an earlier version is read by the machine's rules, as it always was; in the
// hour repeated when summer time ends it is the earlier moment, so an edit after it is not
// missed. A UTC time needs no rules: two stamps 40 minutes apart across the change keep their
// order although their wall times do not.
TEST(SyncInfoListTest, LocalTimesOfEarlierVersionsAreReadAsTheMachinesWallClock) {
  const BerlinMachine berlin;
  const auto ms = [](int month, int day, int hour, int minute) {
    return MilliSecondsOf(EncodeDateTime(2024, month, day, hour, minute, 0, 0));
  };
  struct Case {
    const char* name;
    std::string field;
    int64_t utcMs;
  } cases[] = {
      {"winter", IntToStr(ms(1, 15, 10, 30)), ms(1, 15, 9, 30)},
      {"summer", IntToStr(ms(7, 1, 12, 0)), ms(7, 1, 10, 0)},
      {"the repeated hour", IntToStr(ms(10, 27, 2, 40)), ms(10, 27, 0, 40)},
      {"after the change back", IntToStr(ms(10, 27, 3, 0)), ms(10, 27, 2, 0)},
      {"UTC in the repeated hour, summer", IntToStr(ms(10, 27, 0, 40)) + "Z", ms(10, 27, 0, 40)},
      {"UTC in the repeated hour, winter", IntToStr(ms(10, 27, 1, 20)) + "Z", ms(10, 27, 1, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSyncInfoList list;
    list.LoadFromStrings(Lines({("A,b.ics," + c.field).c_str()}));
    EXPECT_EQ(MilliSecondsOf(list[0]->LastChanged), c.utcMs);
  }
  TSyncInfoList list;
  list.LoadFromStrings(Lines({"0001A2B3,work-meeting.ics,3914476200250,1"}));
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", UTCToLocalDateTime(list[0]->LastChanged)),
            "2024-01-15 10:30:00.250");
}

TEST(SyncInfoListTest, StoringCutsEntryIdsAndStampsChangedEntriesAfterNowInUTC) {
  const BerlinMachine berlin;
  const auto now = std::chrono::sys_days{std::chrono::year{2024} / 3 / 1} + std::chrono::hours{9} +
                   std::chrono::microseconds{500};  // half a millisecond past a whole one
  win::SetSystemClockForTesting([now] { return now; });
  TSyncInfoList list;
  list.Add("0000000038A1BB1005E5101AA1BB08002B2A56C20001A2B3", "a,b.ics", 1);
  list.Add("{5C1E}", "c.ics", 2);
  list.Add("A1B2C", "d.ics", 0);
  list[2]->Changed = false;
  list[2]->LastChanged = 1.5;
  TStringList written;
  list.StoreToStrings(written);
  win::SetSystemClockForTesting(nullptr);

  const TDateTime stamp = list[0]->LastChanged;
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", stamp), "2024-03-01 09:00:00.001");
  const std::string ms = IntToStr(MilliSecondsOf(stamp));
  EXPECT_EQ(written.Text(),
            "0001A2B3,a%2Cb.ics," + ms + "Z,1\r\n{5C1E},c.ics," + ms + "Z,2\r\nA1B2C,d.ics,129600000Z\r\n");

  // Read back, the stamp is the same time, so an item saved just before it is not newer.
  TSyncInfoList read;
  read.LoadFromStrings(written);
  EXPECT_EQ(read[0]->LastChanged, stamp);
  EXPECT_EQ(read.IndexOfSyncInfo("a,b.ics", false), 0);
}

TEST(SyncInfoListTest, LookUpsFindTheLastEntryOfAKeyAndFollowTheListsChanges) {
  TSyncInfoList list;
  list.LoadFromStrings(Lines({"A,x.ics", "B,y.ics", "C,x.ics", "D,a%2cb.ics"}));
  EXPECT_EQ(list.IndexOfSyncInfo("x.ics", false), 2);
  EXPECT_EQ(list.IndexOfSyncInfo("A", true), 0);
  EXPECT_EQ(list.IndexOfSyncInfo("a", true), -1);  // keys are compared exactly
  EXPECT_EQ(list.IndexOfSyncInfo("x.ICS", false), -1);
  EXPECT_EQ(list.IndexOfSyncInfo("a,b.ics", false), 3);
  EXPECT_EQ(list.IndexOfSyncInfo("a%2Cb.ics", false), 3);

  EXPECT_EQ(list.Add("E", "x.ics", 1), 4);
  EXPECT_EQ(list.IndexOfSyncInfo("x.ics", false), 4);
  list.Delete(4);
  list.Delete(0);
  EXPECT_EQ(list.IndexOfSyncInfo("x.ics", false), 1);
  EXPECT_EQ(list.IndexOfSyncInfo("B", true), 0);
  EXPECT_EQ(list.IndexOfSyncInfo("A", true), -1);
  EXPECT_THROW(list.Delete(9), EListError);
  EXPECT_THROW(list.Get(-1), EListError);

  list.LoadFromStrings(TStringList());
  EXPECT_EQ(list.Count(), 0);
  TStringList written = Lines({"left over"});
  list.StoreToStrings(written);
  EXPECT_EQ(written.Count(), 0);
}

// Storing writes over whatever the lines held before: more lines, fewer, the same ones, lines
// with objects, a sorted list (which takes each line by order, as it always did).
TEST(SyncInfoListTest, StoringReplacesWhateverTheLinesHeld) {
  TSyncInfoList list;
  list.LoadFromStrings(Lines({"B,b.ics", "A,a.ics,1Z", "C,c.ics"}));
  const std::vector<std::string> stored{"B,b.ics", "A,a.ics,1Z", "C,c.ics"};
  struct Case {
    const char* name;
    std::vector<std::string> before;
    bool sorted;
    std::vector<std::string> after;
  } cases[] = {
      {"none", {}, false, stored},
      {"fewer", {"A,a.ics,1Z"}, false, stored},
      {"the same", stored, false, stored},
      {"more", {"x", "y", "C,c.ics", "z", "w"}, false, stored},
      {"sorted", {"z"}, true, {"A,a.ics,1Z", "B,b.ics", "C,c.ics"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringList written;
    for (const std::string& line : c.before) written.AddObject(line, std::make_shared<TStringList>());
    written.SetSorted(c.sorted);
    list.StoreToStrings(written);
    EXPECT_EQ(written.ToVector(), c.after);
    for (int i = 0; i < written.Count(); ++i) EXPECT_EQ(written.Objects(i), nullptr) << i;
  }
}

TEST(SyncInfoTextListTest, MappingLinesKeepTheirFieldsAndCutTheNameAtAComma) {
  TSyncInfoTextList list;
  list.LoadFromStrings(Lines({",home,Family", "9A4F,home,Family, Friends", "9A4F,work"}));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0]->idOutlRecord, "");
  EXPECT_EQ(list[0]->Text, "Family");
  EXPECT_EQ(list[1]->idOutlRecord, "9A4F");
  EXPECT_EQ(list[1]->Text, "Family");
  EXPECT_EQ(list.IndexOfSyncInfo("home", false), 1);
  EXPECT_EQ(list.Add("0000000038A1BB1005E5", "new", "New, with comma"), 3);
  EXPECT_TRUE(list[3]->Changed);

  TStringList written;
  list.StoreToStrings(written);
  EXPECT_EQ(written.Text(),
            ",home,Family\r\n9A4F,home,Family\r\n9A4F,work,\r\n0000000038A1BB1005E5,new,New, with comma\r\n");
}

TEST(SyncStateTest, CollectionKeysAndCommaFields) {
  EXPECT_EQ(CollectionNameFromURL("https://dav.example.com/calendars/user/home/"), "home");
  EXPECT_EQ(CollectionNameFromURL("https://dav.example.com/calendars/user/home"), "home");
  EXPECT_EQ(CollectionNameFromURL("/"), "");
  EXPECT_EQ(CollectionNameFromURL(""), "");
  EXPECT_EQ(CollectionNameFromURL("plain"), "plain");

  int pos = 1;
  EXPECT_EQ(NextCommaField("a,,bc", pos), "a");
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(NextCommaField("a,,bc", pos), "");
  EXPECT_EQ(NextCommaField("a,,bc", pos), "bc");
  EXPECT_EQ(NextCommaField("a,,bc", pos), "");
  EXPECT_EQ(NextCommaField("x;y", pos = 1, ';'), "x");
}

}  // namespace
}  // namespace qb
