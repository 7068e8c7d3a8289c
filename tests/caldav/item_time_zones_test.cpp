/*
 * Checks that VTIMEZONE blocks read by TVTimeZone::FromBlock give the same UTC offsets and
 * wall-time conversions as the bundled database zones. Block assembles a block from observances
 * written with '|' between their lines. ExpectOffsetsOf samples moments roughly every month and on
 * both sides of each transition that the date library lists, then compares the read zone with the
 * bundled zone of the same name. The cases cover forms written by other clients, every block of
 * the zone table, wall times at the changes, the offset before the first onset, and blocks that
 * must be rejected.
 */
#include "caldav/item_time_zones.h"

#include <date/date.h>
#include <date/tz.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "caldav/ical_text.h"
#include "platform/rtl/text.h"
#include "tests/caldav/item_test_support.h"

namespace qb {
namespace {

using std::chrono::hours;
using std::chrono::seconds;
using std::chrono::sys_seconds;
using test::Utc;

// Returns whatever FromBlock gives, which is null for a block it cannot read completely; the TZID
// is passed both as the argument and as the block's TZID line.
std::unique_ptr<TVTimeZone> Block(const std::string& tzid, const std::vector<std::string>& observances) {
  std::vector<std::string> lines = {"BEGIN:VTIMEZONE", "TZID:" + tzid};
  for (const std::string& text : observances)
    for (const std::string& line : SplitString(text, '|')) lines.push_back(line);
  lines.push_back("END:VTIMEZONE");
  return TVTimeZone::FromBlock(tzid, lines);
}

// Differences from the database zone from one year up to another: on both sides of each change
// its file lists and about every month. At most three are reported.
void ExpectOffsetsOf(const TBundledTimeZone& zone, const std::string& databaseZone, int from, int to) {
  // date::locate_zone throws for a name the database does not know.
  const date::time_zone* database = date::locate_zone(databaseZone);
  const TBundledTimeZone& bundled = *TBundledTimeZone::GetTimeZone(databaseZone);  // beyond the file's years too
  std::vector<sys_seconds> moments;
  // Samples every 30 days from 15 January of the first year to just before 1 January of the last
  // year, e.g. about 1,270 moments for 1996 to 2100.
  for (sys_seconds t = Utc(from, 1, 15); t < Utc(to, 1, 1); t += date::days{30}) moments.push_back(t);
  // Each sys_info ends at the next transition, and asking for the info at that end gives the
  // following interval; a zone with no further changes ends at the maximum time, which stops the
  // loop.
  for (date::sys_info info = database->get_info(Utc(from, 1, 1)); info.end < Utc(to, 1, 1);
       info = database->get_info(info.end)) {
    // One second before and exactly at each change, so a transition that is off by even one second
    // is caught.
    moments.push_back(info.end - seconds(1));
    moments.push_back(info.end);
  }
  int mismatches = 0;
  for (sys_seconds t : moments) {
    // The expected offset comes from the bundled zone; the database only supplies the moments to
    // sample.
    const seconds expected = bundled.OffsetAt(t), actual = zone.OffsetAt(t);
    if (actual == expected) continue;
    // Reports three mismatches and stops at the fourth, so one wrong rule does not flood the log.
    if (++mismatches > 3) break;
    ADD_FAILURE() << date::format("%F %T", t) << " UTC: " << actual.count() << " s, database " << expected.count() << " s";
  }
}

// The forms other clients write, each against the database zone it stands for.
TEST(ItemTimeZoneTest, BlocksOfOtherClientsGiveTheirZonesOffsets) {
  struct Case {
    const char* name;
    std::vector<std::string> observances;
    const char* zone;
    int from, to;
  } cases[] = {
      {"Exchange, rules since 1601",
       {"BEGIN:STANDARD|DTSTART:16010101T030000|TZOFFSETFROM:+0200|TZOFFSETTO:+0100|"
        "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10|END:STANDARD",
        "BEGIN:DAYLIGHT|DTSTART:16010101T020000|TZOFFSETFROM:+0100|TZOFFSETTO:+0200|"
        "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3|END:DAYLIGHT"},
       "Europe/Berlin", 1996, 2100},
      {"rules that ended (UNTIL) and their successors",
       {"BEGIN:DAYLIGHT|TZOFFSETFROM:-0500|TZOFFSETTO:-0400|DTSTART:19870405T020000|"
        "RRULE:FREQ=YEARLY;UNTIL=20060402T070000Z;BYMONTH=4;BYDAY=1SU|END:DAYLIGHT",
        "BEGIN:STANDARD|TZOFFSETFROM:-0400|TZOFFSETTO:-0500|DTSTART:19671029T020000|"
        "RRULE:FREQ=YEARLY;UNTIL=20061029T060000Z;BYMONTH=10;BYDAY=-1SU|END:STANDARD",
        "BEGIN:DAYLIGHT|TZOFFSETFROM:-0500|TZOFFSETTO:-0400|DTSTART:20070311T020000|"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU|END:DAYLIGHT",
        "BEGIN:STANDARD|TZOFFSETFROM:-0400|TZOFFSETTO:-0500|DTSTART:20071104T020000|"
        "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU|END:STANDARD"},
       "America/New_York", 1988, 2040},
      {"the second Sunday as days 8 to 14",
       {"BEGIN:DAYLIGHT|TZOFFSETFROM:-0800|TZOFFSETTO:-0700|DTSTART:20070311T020000|"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8,9,10,11,12,13,14;BYDAY=SU|END:DAYLIGHT",
        "BEGIN:STANDARD|TZOFFSETFROM:-0700|TZOFFSETTO:-0800|DTSTART:20071104T020000|"
        "RRULE:FREQ=YEARLY;BYMONTH=11;BYMONTHDAY=1,2,3,4,5,6,7;BYDAY=SU|END:STANDARD"},
       "America/Los_Angeles", 2008, 2100},
      {"southern summer",
       {"BEGIN:STANDARD|DTSTART:20080406T030000|TZOFFSETFROM:+1100|TZOFFSETTO:+1000|"
        "RRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU|END:STANDARD",
        "BEGIN:DAYLIGHT|DTSTART:20081005T020000|TZOFFSETFROM:+1000|TZOFFSETTO:+1100|"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=1SU|END:DAYLIGHT"},
       "Australia/Sydney", 2009, 2040},
      {"listed onsets, a counted rule, no daylight saving since",
       {"BEGIN:DAYLIGHT|DTSTART:20161016T000000|TZOFFSETFROM:-0300|TZOFFSETTO:-0200|"
        "RRULE:FREQ=YEARLY;COUNT=2;BYMONTH=10;BYDAY=3SU|RDATE:20181104T000000|END:DAYLIGHT",
        "BEGIN:STANDARD|DTSTART:20170219T000000|TZOFFSETFROM:-0200|TZOFFSETTO:-0300|"
        "RDATE:20180218T000000,20190217T000000|END:STANDARD"},
       "America/Sao_Paulo", 2017, 2040},
      {"no daylight saving", {"BEGIN:STANDARD|DTSTART:16010101T000000|TZOFFSETFROM:+0530|TZOFFSETTO:+0530|END:STANDARD"},
       "Asia/Kolkata", 1960, 2040},
  };
  // Each block is read under the name "Custom", so only its observances decide the offsets.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TVTimeZone> zone = Block("Custom", c.observances);
    ASSERT_NE(zone, nullptr);
    // The zone keeps the TZID it was given as its ID.
    EXPECT_EQ(zone->ID(), "Custom");
    ExpectOffsetsOf(*zone, c.zone, c.from, c.to);
  }
}

// Every block of the table, read as a client's own, gives the database's offsets: the blocks
// hold each zone's whole history in every form the reader knows (listed onsets, rules that end,
// BYYEARDAY).
TEST(ItemTimeZoneTest, TheTablesBlocksReadAsAnItemsOwnGiveTheDatabaseOffsets) {
  // Each line that is neither blank nor a comment starts with a zone id, ended by a space or by
  // the end of the line.
  std::ifstream list(QB_SOURCE_DIR "/tools/vtimezone_zones.txt");
  ASSERT_TRUE(list) << QB_SOURCE_DIR "/tools/vtimezone_zones.txt";
  int zones = 0;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::string id = line.substr(0, line.find(' '));
    SCOPED_TRACE(id);
    ++zones;
    // The TZID written in the table's block also serves as the database name for both the expected
    // and the sampled offsets.
    const std::string tzid = GetVTimeZoneTZID(id);
    // The table text is unfolded into lines first, the form FromBlock reads.
    std::unique_ptr<TVTimeZone> zone = TVTimeZone::FromBlock(tzid, UnfoldICalText(GetVTimeZoneText(id)));
    ASSERT_NE(zone, nullptr);
    ExpectOffsetsOf(*zone, tzid, 1975, 2100);
  }
  // The number of listed zones is pinned, so adding or removing a line in the list requires
  // changing this count.
  EXPECT_EQ(zones, 419);
}

TEST(ItemTimeZoneTest, WallTimesAtTheChangesAreReadAsTheDatabaseReadsThem) {
  std::unique_ptr<TVTimeZone> zone =
      Block("(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna",
            {"BEGIN:STANDARD|DTSTART:16010101T030000|TZOFFSETFROM:+0200|TZOFFSETTO:+0100|"
             "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10|END:STANDARD",
             "BEGIN:DAYLIGHT|DTSTART:16010101T020000|TZOFFSETFROM:+0100|TZOFFSETTO:+0200|"
             "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3|END:DAYLIGHT"});
  ASSERT_NE(zone, nullptr);
  const TBundledTimeZone& berlin = *TBundledTimeZone::GetTimeZone("Europe/Berlin");
  // By the rules above, 02:30 on 31 March does not exist (the clock goes from 02:00 to 03:00),
  // 02:30 on 27 October occurs twice, 01:59 just precedes the repeated hour, and the last two are
  // plain summer and winter times.
  for (TDateTime wall : {EncodeDateTime(2024, 3, 31, 2, 30, 0, 0), EncodeDateTime(2024, 10, 27, 2, 30, 0, 0),
                         EncodeDateTime(2024, 10, 27, 1, 59, 0, 0), EncodeDateTime(2024, 7, 1, 12, 0, 0, 0),
                         EncodeDateTime(2024, 1, 15, 10, 0, 0, 0)}) {
    SCOPED_TRACE(FormatICalDateTime(wall));
    // Whatever rule resolves the gap and the repeated hour, the read zone must resolve them as the
    // bundled zone does.
    EXPECT_EQ(ZoneToUTC(*zone, wall), ZoneToUTC(berlin, wall));
    // The reverse conversion of the same UTC moment must give the same wall time in both zones.
    EXPECT_EQ(UTCToZone(*zone, ZoneToUTC(berlin, wall)), UTCToZone(berlin, ZoneToUTC(berlin, wall)));
  }
}

TEST(ItemTimeZoneTest, BeforeItsFirstOnsetAZoneHasTheOffsetThatOnsetLeaves) {
  // The one onset, at local midnight on 1 January 2000 with the old offset of +3 hours, falls at
  // 21:00 UTC on 31 December 1999.
  std::unique_ptr<TVTimeZone> zone =
      Block("Later", {"BEGIN:STANDARD|DTSTART:20000101T000000|TZOFFSETFROM:+0300|TZOFFSETTO:+0400|END:STANDARD"});
  ASSERT_NE(zone, nullptr);
  // Before the onset, the zone has the TZOFFSETFROM of that onset.
  EXPECT_EQ(zone->OffsetAt(Utc(1999, 6, 1)), hours(3));
  // One minute before 21:00 UTC the old offset still holds, and at 21:00 the new one starts.
  EXPECT_EQ(zone->OffsetAt(Utc(1999, 12, 31, 20, 59)), hours(3));
  EXPECT_EQ(zone->OffsetAt(Utc(1999, 12, 31, 21)), hours(4));
  // With no rule, the last onset's offset lasts indefinitely.
  EXPECT_EQ(zone->OffsetAt(Utc(2100, 1, 1)), hours(4));
}

TEST(ItemTimeZoneTest, ABlockThatCannotBeReadWhollyGivesNoZone) {
  // The prefix has no END line; each case appends its rule and END:DAYLIGHT.
  const std::string daylight = "BEGIN:DAYLIGHT|DTSTART:19700329T020000|TZOFFSETFROM:+0100|TZOFFSETTO:+0200|";
  struct Case {
    const char* name;
    std::vector<std::string> observances;
  } cases[] = {
      {"no observance", {}},
      {"no TZOFFSETTO", {"BEGIN:STANDARD|DTSTART:19701025T030000|TZOFFSETFROM:+0200|END:STANDARD"}},
      {"no DTSTART", {"BEGIN:STANDARD|TZOFFSETFROM:+0200|TZOFFSETTO:+0100|END:STANDARD"}},
      {"an offset that is none", {"BEGIN:STANDARD|DTSTART:19701025T030000|TZOFFSETFROM:+2|TZOFFSETTO:+0100|END:STANDARD"}},
      {"a monthly rule", {daylight + "RRULE:FREQ=MONTHLY;BYDAY=-1SU|END:DAYLIGHT"}},
      {"a part the reader does not know", {daylight + "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=SU;BYSETPOS=-1|END:DAYLIGHT"}},
      {"a weekday that is none", {daylight + "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1XX|END:DAYLIGHT"}},
      {"month 13", {daylight + "RRULE:FREQ=YEARLY;BYMONTH=13;BYDAY=-1SU|END:DAYLIGHT"}},
      {"an end that is no date", {daylight + "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;UNTIL=soon|END:DAYLIGHT"}},
  };
  // Each malformed block, from no observance at all to an UNTIL that is not a date, must give no
  // zone rather than a partial one.
  for (const Case& c : cases) EXPECT_EQ(Block("X", c.observances), nullptr) << c.name;

  // A rule whose days never come leaves the offsets its onsets give.
  std::unique_ptr<TVTimeZone> never = Block("X", {daylight + "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30|END:DAYLIGHT"});
  // 30 February never comes, but the block is still read, because its DTSTART onset alone gives an
  // offset.
  ASSERT_NE(never, nullptr);
  // The onset on 29 March 1970 switches to +2 hours, and no later change follows.
  EXPECT_EQ(never->OffsetAt(Utc(2024, 6, 1)), hours(2));
  // An End of the maximum time means the observance in force never ends.
  EXPECT_EQ(never->ObservanceAt(Utc(2024, 6, 1)).End, sys_seconds::max());
}

}  // namespace
}  // namespace qb
