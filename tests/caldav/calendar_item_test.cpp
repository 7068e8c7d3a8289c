/*
 * Tests the behaviour TCDEvent and TCDTask share through TCDItem. The areas covered are: reading
 * and escaping text properties; editing single lines in place while unknown lines and parameters
 * stay; custom X- fields; UID and resource-name rules; the skeleton text of new items; and errors
 * for texts that cannot be read or written. Further tests cover time zones with their VTIMEZONE
 * blocks, and storing and deleting against a fake HTTP server. Most tests set a text with SetiCal,
 * call setters and compare the lines iCal() writes, then read that text into a fresh item to check
 * the values survive. The storing tests inspect the requests the fake server recorded.
 */
#include "caldav/calendar_item.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "caldav/caldav_client.h"
#include "caldav/calendar_event.h"
#include "caldav/calendar_task.h"
#include "caldav/ical_text.h"
#include "platform/rtl/exception.h"
#include "platform/http/errors.h"
#include "tests/caldav/item_test_support.h"
#include "tests/support/fake_http_server.h"

namespace qb {
namespace {

using test::IndexOf;
using test::Lines;
using test::LinesStartingWith;
using test::Zone;

// An event text around the given item lines.
std::string EventText(const std::string& itemLines) { return test::ItemText("VEVENT", "e1", itemLines); }

// Values are read unescaped. \, becomes a comma, \n becomes a CRLF break, a folded line (CRLF and
// a space) is joined, so "abc" and " def" give "abcdef", and parameters such as LANGUAGE are
// skipped. Two CATEGORIES lines merge into one comma text.
TEST(CalendarItemTest, ReadsTheCommonProperties) {
  TCDEvent event(nullptr);
  event.SetiCal(EventText(
      "SUMMARY:a\\,b\\nc\r\n"
      "DESCRIPTION:abc\r\n def\r\n"
      "LOCATION;LANGUAGE=de:Büro\\; Süd\r\n"
      "CATEGORIES:Work,Team\\,intern\r\n"
      "CATEGORIES:Travel\r\n"
      "CLASS:PRIVATE\r\n"
      "SEQUENCE:7\r\n"
      "RRULE:FREQ=WEEKLY;BYDAY=MO\r\n"
      "DTSTAMP:20240102T030405Z\r\n"
      "LAST-MODIFIED:20240101T101010Z\r\n"));
  EXPECT_EQ(event.Title(), "a,b\r\nc");
  EXPECT_EQ(event.Description(), "abcdef");
  EXPECT_EQ(event.Location(), "Büro; Süd");
  EXPECT_EQ(event.Categories(), "Work,\"Team,intern\",Travel");  // an escaped comma is no separator
  EXPECT_EQ(event.Privacy(), epPrivate);
  EXPECT_EQ(event.Sequence(), 7);
  EXPECT_EQ(event.RepeatRule(), "FREQ=WEEKLY;BYDAY=MO");
  // LAST-MODIFIED is preferred over DTSTAMP; the next item, which lacks it, falls back on DTSTAMP.
  EXPECT_EQ(event.LastModified(), EncodeDateTime(2024, 1, 1, 10, 10, 10, 0));
  // An item whose text was read counts as stored, unlike a newly made one.
  EXPECT_TRUE(event.Stored());

  TCDEvent stamped(nullptr);
  stamped.SetiCal(EventText("DTSTAMP:20240102T030405Z\r\nCLASS:CONFIDENTIAL\r\nSEQUENCE:x\r\n"));
  EXPECT_EQ(stamped.LastModified(), EncodeDateTime(2024, 1, 2, 3, 4, 5, 0));
  EXPECT_EQ(stamped.Privacy(), epPrivate);  // confidential is at least private
  // A SEQUENCE that is not a number reads as 0.
  EXPECT_EQ(stamped.Sequence(), 0);
}

// The text holds an overriding occurrence (with RECURRENCE-ID) before the series, and an alarm
// inside the series. Only the series' own lines are read, so the alarm's DESCRIPTION does not
// become the description. A title edit changes only the series' SUMMARY, and the moved occurrence
// keeps "Moved".
TEST(CalendarItemTest, TheItemIsTheSeriesNotAnOverriddenOccurrenceNorAnAlarm) {
  TCDEvent event(nullptr);
  event.SetiCal(
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:s\r\nRECURRENCE-ID:20240110T090000Z\r\nSUMMARY:Moved\r\n"
      "DTSTART:20240110T110000Z\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:s\r\nSUMMARY:Series\r\n"
      "DTSTART:20240103T090000Z\r\nRRULE:FREQ=WEEKLY\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
      "DESCRIPTION:Alarm text\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  EXPECT_EQ(event.Title(), "Series");
  EXPECT_EQ(event.Description(), "");
  EXPECT_EQ(event.StartTime(), EncodeDateTime(2024, 1, 3, 9, 0, 0, 0));
  event.SetTitle("Series renamed");
  const std::vector<std::string> lines = Lines(event.iCal());
  EXPECT_EQ(LinesStartingWith(lines, "SUMMARY:"), (std::vector<std::string>{"SUMMARY:Moved", "SUMMARY:Series renamed"}));
}

TEST(CalendarItemTest, TypedSettersEditOnlyTheirOwnLine) {
  TCDEvent event(nullptr);
  event.SetiCal(EventText("SUMMARY:Old\r\nCATEGORIES:A\r\nCATEGORIES:B\r\nRRULE:FREQ=DAILY\r\nX-Y:1\r\n"));
  const std::vector<std::string> before = Lines(event.iCal());
  // Setting the current value again leaves the text exactly as it was.
  event.SetTitle("Old");
  EXPECT_EQ(Lines(event.iCal()), before);

  // Writing escapes values: a comma and a semicolon gain a backslash, CRLF becomes \n and a
  // backslash is doubled. In categories, commas separate items and only the semicolon is escaped,
  // so the two CATEGORIES lines collapse into one. An empty repeat rule removes RRULE.
  event.SetTitle("New, with; a\r\nbreak");
  event.SetDescription("x\\y\r\nz");
  event.SetLocation("Room 1");
  event.SetCategories("A,B,C;D");
  event.SetPrivacy(epPrivate);
  event.SetRepeatRule("");
  const std::vector<std::string> lines = Lines(event.iCal());
  const size_t begin = IndexOf(lines, "BEGIN:VEVENT");
  // New lines come directly after BEGIN:VEVENT; existing ones are replaced where they stand.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + begin, lines.begin() + begin + 5),
            (std::vector<std::string>{"BEGIN:VEVENT", "X-Y:1", "CLASS:PRIVATE", "LOCATION:Room 1",
                                      "DESCRIPTION:x\\\\y\\nz"}));
  // SUMMARY already existed, so it stays right after UID:e1 with its new escaped value.
  EXPECT_EQ(lines[IndexOf(lines, "UID:e1") + 1], "SUMMARY:New\\, with\\; a\\nbreak");
  EXPECT_EQ(LinesStartingWith(lines, "CATEGORIES"), (std::vector<std::string>{"CATEGORIES:A,B,C\\;D"}));
  EXPECT_TRUE(LinesStartingWith(lines, "RRULE").empty());

  TCDEvent again(nullptr);
  // A reread unescapes every value back to exactly what the setters were given.
  again.SetiCal(event.iCal());
  EXPECT_EQ(again.Title(), "New, with; a\r\nbreak");
  EXPECT_EQ(again.Description(), "x\\y\r\nz");
  EXPECT_EQ(again.Categories(), "A,B,C;D");
}

// Each case edits a line with parameters. LANGUAGE and X- parameters stay, while ALTREP, ENCODING,
// CHARSET and a bare QUOTED-PRINTABLE parameter are dropped with the old value.
TEST(CalendarItemTest, AnEditedTextLineKeepsItsParameters) {
  struct Case {
    const char* line;
    std::function<void(TCDItem&)> edit;
    const char* written;
  } cases[] = {
      {"SUMMARY;LANGUAGE=de:Quartalsreview", [](TCDItem& i) { i.SetTitle("Review, neu"); },
       "SUMMARY;LANGUAGE=de:Review\\, neu"},
      {"DESCRIPTION;LANGUAGE=de;ALTREP=\"cid:part1@example.org\";X-A=1:alt", [](TCDItem& i) { i.SetDescription("neu"); },
       "DESCRIPTION;LANGUAGE=de;X-A=1:neu"},
      {"LOCATION;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8;LANGUAGE=fr:Salle =C3=A9", [](TCDItem& i) { i.SetLocation("Salle B"); },
       "LOCATION;LANGUAGE=fr:Salle B"},
      {"SUMMARY;QUOTED-PRINTABLE:Gr=C3=BC=C3=9Fe", [](TCDItem& i) { i.SetTitle("Hallo"); }, "SUMMARY:Hallo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TCDEvent event(nullptr);
    event.SetiCal(EventText(std::string(c.line) + "\r\n"));
    c.edit(event);
    // The edited line sits right after UID:e1, where EventText places the item lines.
    EXPECT_EQ(Lines(event.iCal())[IndexOf(Lines(event.iCal()), "UID:e1") + 1], c.written);
  }
}

TEST(CalendarItemTest, ACategoryHoldingACommaStaysOneCategory) {
  TCDEvent event(nullptr);
  event.SetiCal(EventText("CATEGORIES;LANGUAGE=de:Kunden\\, extern\r\nCATEGORIES:Team Nord,\"zitiert\"\r\n"));
  // Comma text, as the synchronisation joins and splits Outlook's categories.
  EXPECT_EQ(event.Categories(), "\"Kunden, extern\",\"Team Nord\",\"\"\"zitiert\"\"\"");
  const std::string before = event.iCal();
  // Setting the joined text back changes nothing, so a round trip through the comma text keeps
  // both lines and their parameters.
  event.SetCategories(event.Categories());
  EXPECT_EQ(event.iCal(), before);

  event.SetCategories("\"Kunden, extern\",Neu,\"Team Nord\"");
  const std::vector<std::string> lines = Lines(event.iCal());
  // A real change writes a single CATEGORIES line that keeps the first line's LANGUAGE parameter,
  // with the comma inside a category escaped rather than quoted.
  EXPECT_EQ(LinesStartingWith(lines, "CATEGORIES"),
            std::vector<std::string>{"CATEGORIES;LANGUAGE=de:Kunden\\, extern,Neu,Team Nord"});
  TCDEvent again(nullptr);
  again.SetiCal(event.iCal());
  EXPECT_EQ(again.Categories(), "\"Kunden, extern\",Neu,\"Team Nord\"");
}

// A text may repeat a property the item holds once; the last line is read, so an edit has to
// reach it and a deletion all of them.
TEST(CalendarItemTest, AnEditOfARepeatedPropertyReadsBack) {
  TCDEvent event(nullptr);
  event.SetiCal(EventText("SUMMARY:\r\nSUMMARY:G\r\nRRULE:FREQ=DAILY\r\nRRULE:FREQ=WEEKLY\r\n"
                          "BEGIN:VALARM\r\nSUMMARY:alarm\r\nEND:VALARM\r\n"));
  // The last SUMMARY and the last RRULE win. The alarm's SUMMARY is not read, since it lies
  // outside the item's own lines.
  EXPECT_EQ(event.Title(), "G");
  EXPECT_EQ(event.RepeatRule(), "FREQ=WEEKLY");
  // An empty title leaves one empty SUMMARY line, while an empty rule removes every RRULE line;
  // the alarm's SUMMARY is untouched.
  event.SetTitle("");
  event.SetRepeatRule("");
  const std::vector<std::string> lines = Lines(event.iCal());
  EXPECT_EQ(LinesStartingWith(lines, "SUMMARY"), (std::vector<std::string>{"SUMMARY:", "SUMMARY:alarm"}));
  EXPECT_TRUE(LinesStartingWith(lines, "RRULE").empty());

  TCDTask task(nullptr);
  // With two STATUS lines the last one, COMPLETED, is read. Clearing it leaves a single
  // NEEDS-ACTION line, so a reread is not completed.
  task.SetiCal(test::ItemText("VTODO", "t1", "STATUS:NEEDS-ACTION\r\nSTATUS:COMPLETED\r\n"));
  EXPECT_TRUE(task.Completed());
  task.SetCompleted(false);
  TCDTask again(nullptr);
  again.SetiCal(task.iCal());
  EXPECT_FALSE(again.Completed());
  EXPECT_EQ(LinesStartingWith(Lines(task.iCal()), "STATUS"), (std::vector<std::string>{"STATUS:NEEDS-ACTION"}));
}

TEST(CalendarItemTest, CustomFieldsComeBackAfterTheComponentBegin) {
  TCDEvent event(nullptr);
  event.SetiCal(
      "BEGIN:VCALENDAR\r\nX-WR-CALNAME:Home\r\nBEGIN:VEVENT\r\nUID:c\r\n"
      "X-MICROSOFT-CDO-BUSYSTATUS:BUSY\r\nSUMMARY:s\r\n"
      "X-ALT-DESC;FMTTYPE=text/html:<p>a, b; c\\n</p>\r\n"
      "BEGIN:VALARM\r\nX-WR-ALARMUID:77\r\nTRIGGER:-PT5M\r\nACTION:DISPLAY\r\nDESCRIPTION:d\r\nEND:VALARM\r\n"
      "END:VEVENT\r\nEND:VCALENDAR\r\n");
  TStringList& fields = event.CustomFields();
  // Only the item's own X- lines count: X-WR-CALNAME of the calendar and X-WR-ALARMUID of the
  // alarm are not fields, yet both are still written. The stored field value is unescaped, so \n
  // reads as CRLF.
  ASSERT_EQ(fields.Count(), 2);
  EXPECT_EQ(fields.Strings(0), "X-ALT-DESC;FMTTYPE=text/html:<p>a, b; c\r\n</p>");
  EXPECT_EQ(fields.Values("X-MICROSOFT-CDO-BUSYSTATUS"), "BUSY");
  std::vector<std::string> lines = Lines(event.iCal());
  EXPECT_EQ(lines[1], "X-WR-CALNAME:Home");
  const size_t begin = IndexOf(lines, "BEGIN:VEVENT");
  // Read as they stood, they go back byte for byte, the last first.
  EXPECT_EQ(lines[begin + 1], "X-ALT-DESC;FMTTYPE=text/html:<p>a, b; c\\n</p>");
  EXPECT_EQ(lines[begin + 2], "X-MICROSOFT-CDO-BUSYSTATUS:BUSY");
  EXPECT_LT(IndexOf(lines, "X-WR-ALARMUID:77"), lines.size());

  // Values edited or added through the list are escaped on writing: the comma and the backslash
  // gain a backslash. The added X-NEW line follows the edited one.
  fields.SetValue("X-MICROSOFT-CDO-BUSYSTATUS", "OOF, away");
  fields.Add("X-NEW:a\\b");
  lines = Lines(event.iCal());
  EXPECT_EQ(lines[begin + 2], "X-MICROSOFT-CDO-BUSYSTATUS:OOF\\, away");
  EXPECT_EQ(lines[begin + 3], "X-NEW:a\\\\b");
}

TEST(CalendarItemTest, TheUIDIsKeptAndOnlyAMissingOneIsMade) {
  TCDCalendar calendar;
  calendar.SetBaseURL("https://dav.example.com/cal/home/");
  TCDEvent read(&calendar);
  read.SetHRef("https://dav.example.com/cal/home/abc.ics");
  // A text that has a UID keeps it, whatever the resource name is.
  read.SetiCal(EventText("SUMMARY:x\r\n"));
  EXPECT_EQ(LinesStartingWith(Lines(read.iCal()), "UID"), std::vector<std::string>{"UID:e1"});

  read.SetiCal("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  EXPECT_EQ(LinesStartingWith(Lines(read.iCal()), "UID"), std::vector<std::string>{"UID:abc"});

  TCDEvent made(&calendar);
  EXPECT_EQ(LinesStartingWith(Lines(made.iCal()), "UID"),
            std::vector<std::string>{"UID:" + StripFileExtension(made.ID())});
}

TEST(CalendarItemTest, NewItemsGetAResourceNameInTheCalendar) {
  TCDCalendar calendar;
  calendar.SetBaseURL("https://dav.example.com/cal/home/");
  TCDEvent first(&calendar);
  // Without a set extension the calendar uses .ics. A new item's name is longer than 20
  // characters, has a T at index 8 and ends in that extension, and its href is the base URL plus
  // that name.
  EXPECT_EQ(calendar.UsedExtension(), ".ics");
  const std::string name = first.ID();
  EXPECT_EQ(first.HRef(), "https://dav.example.com/cal/home/" + name);
  ASSERT_GT(name.size(), 20u);
  EXPECT_EQ(name[8], 'T');
  EXPECT_EQ(name.substr(name.size() - 4), ".ics");
  EXPECT_FALSE(first.Stored());

  // The extension is taken from the calendar when the item is made.
  calendar.SetUsedExtension(".eml");
  TCDTask second(&calendar);
  EXPECT_EQ(second.ID().substr(second.ID().size() - 4), ".eml");

  TCDItem listed(&calendar);
  listed.SetHRef("https://dav.example.com/cal/home/x.ics");
  listed.SetETag("\"1\"");
  listed.SetETagOnly(true);
  listed.SetLastModified(EncodeDate(2024, 5, 1));
  // Assign copies the listing data, and the id becomes the last segment of the copied href.
  second.Assign(listed);
  EXPECT_EQ(second.ID(), "x.ics");
  EXPECT_EQ(second.ETag(), "\"1\"");
  EXPECT_TRUE(second.ETagOnly());
  EXPECT_EQ(second.LastModified(), EncodeDate(2024, 5, 1));
}

// A new item's text (also that of an item made for a listed resource) is the skeleton stamped
// with the time the item was made, whatever first asks for its lines, however late.
TEST(CalendarItemTest, TheSkeletonIsStampedWhenTheItemIsMade) {
  TCDCalendar calendar;
  calendar.SetBaseURL("https://dav.example.com/cal/home/");
  TCDItem listed(&calendar, "https://dav.example.com/cal/home/listed.ics");
  listed.SetETag("\"7\"");
  listed.SetETagOnly(true);
  const struct {
    const char* what;
    bool task;
    bool fromListing;
    std::function<void(TCDItem&)> first;  // what asks for the lines first
    std::vector<std::string> lines;       // the item lines besides DTSTAMP, SEQUENCE and UID
  } cases[] = {
      {"event, text", false, false, [](TCDItem&) {}, {}},
      {"listed event, text", false, true, [](TCDItem&) {}, {}},
      {"listed task, text", true, true, [](TCDItem&) {}, {}},
      {"listed event, title", false, true, [](TCDItem& i) { i.SetTitle("t"); }, {"SUMMARY:t"}},
      {"task, location", true, false, [](TCDItem& i) { i.SetLocation("l"); }, {"LOCATION:l"}},
      {"listed event, rule", false, true, [](TCDItem& i) { i.SetRepeatRule("FREQ=DAILY"); }, {"RRULE:FREQ=DAILY"}},
      {"listed event, start",
       false,
       true,
       [](TCDItem& i) {
         i.SetStartTimeTZ(UTCTimeZone());
         i.SetStartTime(EncodeDateTime(2024, 5, 1, 9, 0, 0, 0));
       },
       {"DTSTART:20240501T090000Z"}},
      {"listed task, reminder", true, true,
       [](TCDItem& i) {
         TCDReminder reminder(nullptr);
         i.AddReminder(reminder);
       },
       {"BEGIN:VALARM"}},
      {"listed event, empty text refused", false, true,
       [](TCDItem& i) { EXPECT_THROW(i.SetiCal(""), EICalError); }, {}},
  };
  // For each item the DTSTAMP text is recorded just before and just after it is made. The loop
  // then waits until the clock moves past the last recorded stamp, so a stamp taken only when the
  // lines are first asked for would match neither value.
  std::vector<std::unique_ptr<TCDItem>> items;
  std::vector<std::string> before, after;
  for (const auto& c : cases) {
    before.push_back("DTSTAMP:" + FormatICalDateTime(NowUTC()) + "Z");
    if (c.fromListing)
      items.emplace_back(c.task ? static_cast<TCDItem*>(new TCDTask(&calendar, listed.HRef()))
                                : new TCDEvent(&calendar, listed.HRef()));
    else
      items.emplace_back(c.task ? static_cast<TCDItem*>(new TCDTask(&calendar)) : new TCDEvent(&calendar));
    after.push_back("DTSTAMP:" + FormatICalDateTime(NowUTC()) + "Z");
  }
  while ("DTSTAMP:" + FormatICalDateTime(NowUTC()) + "Z" == after.back())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.what);
    TCDItem& item = *items[k];
    // Each case first asks for the lines in a different way: by reading the text, by a setter, by
    // adding a reminder, or by a refused SetiCal that leaves the skeleton in place.
    c.first(item);
    const std::vector<std::string> lines = Lines(item.iCal());
    const std::string kind = c.task ? "VTODO" : "VEVENT";
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"BEGIN:VCALENDAR", "VERSION:2.0", lines[2], "CALSCALE:GREGORIAN", "BEGIN:" + kind}));
    EXPECT_TRUE(lines[2].starts_with("PRODID:-//")) << lines[2];
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string>{"END:" + kind, "END:VCALENDAR"}));
    const std::vector<std::string> stamps = LinesStartingWith(lines, "DTSTAMP");
    ASSERT_EQ(stamps.size(), 1u);
    // The stamp must equal the second the item was made, either before or after the construction.
    EXPECT_TRUE(stamps[0] == before[k] || stamps[0] == after[k]) << stamps[0] << " for an item made at " << before[k];
    // A new item always starts at SEQUENCE:0, even when it was made for a listed resource.
    EXPECT_EQ(LinesStartingWith(lines, "SEQUENCE"), std::vector<std::string>{"SEQUENCE:0"});
    for (const std::string& line : c.lines) EXPECT_EQ(LinesStartingWith(lines, line).size(), 1u) << line;
  }
}

TEST(CalendarItemTest, TextsThatCannotBeReadOrWrittenRaiseClearErrors) {
  TCDEvent event(nullptr);
  event.SetiCal(EventText("SUMMARY:kept\r\n"));
  // An empty text or one of blank lines throws EICalError and keeps the former text, so the title
  // still reads "kept".
  for (const char* text : {"", "\r\n\r\n"}) {
    EXPECT_THROW(event.SetiCal(text), EICalError);
    EXPECT_EQ(event.Title(), "kept");
  }
  // A calendar holding only a VJOURNAL is accepted but has no event. Getters give empty values,
  // while writing the text or editing a property throws.
  event.SetiCal("BEGIN:VCALENDAR\r\nBEGIN:VJOURNAL\r\nSUMMARY:j\r\nEND:VJOURNAL\r\nEND:VCALENDAR\r\n");
  EXPECT_EQ(event.Title(), "");
  EXPECT_THROW(event.iCal(), EICalError);
  EXPECT_THROW(event.SetTitle("t"), EICalError);

  TCDItem listed(nullptr);
  // A plain TCDItem has no component kind, so it has no text to write, and a time setter throws
  // too.
  EXPECT_THROW(listed.iCal(), EICalError);
  EXPECT_THROW(listed.SetStartTime(1), EICalError);
}

// --- zones -----------------------------------------------------------------------------------

TEST(CalendarItemTest, TimeLinesAlwaysCarryTheirTimeAndAZoneWithABlock) {
  struct Case {
    const char* zone;  // nullptr: floating
    TDateTime start;
    const char* line;
  } cases[] = {
      {"Europe/Berlin", EncodeDate(2024, 1, 1), "DTSTART;TZID=Europe/Berlin:20240101T000000"},
      {"UTC", EncodeDateTime(2024, 1, 1, 10, 30, 0, 0), "DTSTART:20240101T103000Z"},
      {"UTC", EncodeDate(2024, 1, 1), "DTSTART:20240101T000000Z"},
      {nullptr, EncodeDateTime(2024, 1, 1, 10, 30, 0, 0), "DTSTART:20240101T103000"},
      {nullptr, EncodeDate(2024, 1, 1), "DTSTART:20240101T000000"},
      {"America/New_York", EncodeDateTime(2024, 7, 4, 21, 0, 0, 0), "DTSTART;TZID=America/New_York:20240704T210000"},
      {"Pacific/Truk", EncodeDateTime(2024, 7, 4, 9, 0, 0, 0), "DTSTART;TZID=Pacific/Chuuk:20240704T090000"},
      // A zone without a VTIMEZONE block is written in UTC.
      {"Etc/GMT-3", EncodeDateTime(2024, 7, 4, 9, 0, 0, 0), "DTSTART:20240704T060000Z"},
  };
  // Pacific/Truk is written under the id Pacific/Chuuk. Etc/GMT-3 lies three hours east of UTC, so
  // 09:00 there is written as 06:00Z. UTC lines carry Z, floating lines carry neither TZID nor Z,
  // and a date alone is written as midnight.
  for (const Case& c : cases) {
    TCDEvent event(nullptr);
    event.SetStartTimeTZ(c.zone ? Zone(c.zone) : nullptr);
    event.SetStartTime(c.start);
    const std::vector<std::string> lines = Lines(event.iCal());
    EXPECT_EQ(LinesStartingWith(test::ComponentLines(lines, "VEVENT"), "DTSTART"), std::vector<std::string>{c.line})
        << c.line;
    // Every TZID written has its block, placed before the event.
    const std::string tzid = GetICalParam(c.line, "TZID");
    const size_t block = IndexOf(lines, "TZID:" + tzid);
    if (!tzid.empty()) {
      EXPECT_LT(block, IndexOf(lines, "BEGIN:VEVENT")) << c.line;
    }
    // A written TZID brings exactly one VTIMEZONE block, and a line without TZID brings none.
    EXPECT_EQ(test::CountOf(lines, "BEGIN:VTIMEZONE"), tzid.empty() ? 0 : 1) << c.line;
  }
}

TEST(CalendarItemTest, VTimeZoneBlocksAreTheTablesOrTheItemsOwn) {
  // The table's block replaces a short one of the same id; an id the table lacks keeps the
  // item's own block, quoted TZIDs included; a block nobody names goes.
  TCDEvent event(nullptr);
  event.SetiCal(
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:z\r\n"
      "DTSTART;TZID=Europe/Berlin:20240105T100000\r\n"
      "DTEND;TZID=\"Custom, Zone\":20240105T120000\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
      "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
      "BEGIN:VTIMEZONE\r\nTZID:Custom, Zone\r\nX-PROP:kept\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
      "TZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
      "BEGIN:VTIMEZONE\r\nTZID:Asia/Tokyo\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
      "TZOFFSETFROM:+0900\r\nTZOFFSETTO:+0900\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
      "END:VCALENDAR\r\n");
  EXPECT_EQ(event.StartTimeTZ(), Zone("Europe/Berlin"));
  ASSERT_NE(event.EndTimeTZ(), nullptr);  // unknown to the database: the item's own block
  EXPECT_EQ(event.EndTimeTZ()->ID(), "Custom, Zone");
  // Custom, Zone is +05:30 all year, so 12:00 there is 06:30 in UTC, the default zone of an item
  // with no calendar.
  EXPECT_EQ(event.EndTimeInDefaultTZ(), EncodeDateTime(2024, 1, 5, 6, 30, 0, 0));
  const std::string text = event.iCal();
  const std::vector<std::string> lines = Lines(text);
  // Two blocks remain: Berlin's short block is replaced by the table's full text, and Custom, Zone
  // keeps its X-PROP line. Tokyo's block goes, because no line names it.
  EXPECT_EQ(test::CountOf(lines, "BEGIN:VTIMEZONE"), 2);
  EXPECT_EQ(test::CountOf(lines, "TZID:Asia/Tokyo"), 0);
  EXPECT_NE(text.find(GetVTimeZoneText("Europe/Berlin")), std::string::npos);
  EXPECT_LT(IndexOf(lines, "X-PROP:kept"), IndexOf(lines, "BEGIN:VEVENT"));
  EXPECT_EQ(IndexOf(lines, "TZID:Custom, Zone") + 1, IndexOf(lines, "X-PROP:kept"));
  EXPECT_LT(IndexOf(lines, "DTEND;TZID=\"Custom, Zone\":20240105T120000"), lines.size());

  // Reading the written text again gives the same text.
  TCDEvent again(nullptr);
  again.SetiCal(text);
  EXPECT_EQ(again.iCal(), text);
}

// A TZID the table does not know is read in the zone the item's own block defines and written
// back with that TZID and block; a libical id is the database zone it ends in.
TEST(CalendarItemTest, AZoneTheTableLacksIsTheItemsOwnAndKeptOnAnEdit) {
  // A display name the table does not know. Its block defines +01:00 standard time and +02:00
  // summer time, switching on the last Sunday of October and of March.
  const std::string exchange = "(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna";
  const std::string libical = "/freeassociation.sourceforge.net/Europe/Prague";
  const std::string exchangeBlock =
      "BEGIN:VTIMEZONE\r\nTZID:" + exchange +
      "\r\nBEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
      "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
      "DTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
      "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
  // An old-style block of one observance: the database's history holds for the libical id.
  const std::string libicalBlock = "BEGIN:VTIMEZONE\r\nTZID:" + libical +
                                   "\r\nX-LIC-LOCATION:Europe/Prague\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                                   "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  struct Case {
    const char* name;
    std::string block, tzid;
    const char* zone;          // the zone the start is read in
    const char* writtenTZID;   // the TZID of the edited start
  } cases[] = {
      {"an Exchange display name", exchangeBlock, exchange, exchange.c_str(), exchange.c_str()},
      {"a libical id with its block", libicalBlock, libical, libical.c_str(), libical.c_str()},
      {"a libical id without a block", "", libical, "Europe/Prague", "Europe/Prague"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCDEvent event(nullptr);
    event.SetiCal("BEGIN:VCALENDAR\r\n" + c.block + "BEGIN:VEVENT\r\nUID:z\r\nDTSTART;TZID=\"" + c.tzid +
                  "\":20240709T100000\r\nDTEND;TZID=\"" + c.tzid + "\":20240709T110000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_NE(event.StartTimeTZ(), nullptr);
    EXPECT_EQ(event.StartTimeTZ()->ID(), c.zone);
    // 10:00 at +02:00 in July is 08:00 in UTC, the default zone here; the end is an hour later.
    EXPECT_EQ(event.StartTimeInDefaultTZ(), EncodeDateTime(2024, 7, 9, 8, 0, 0, 0));  // summer time
    EXPECT_EQ(event.EndTimeInDefaultTZ(), EncodeDateTime(2024, 7, 9, 9, 0, 0, 0));

    // 08:00 UTC in December, at +01:00, is 09:00 wall time, which the expected lines show.
    event.SetStartTimeInDefaultTZ(EncodeDateTime(2024, 12, 3, 8, 0, 0, 0));  // winter time
    event.SetEndTimeInDefaultTZ(EncodeDateTime(2024, 12, 3, 9, 0, 0, 0));
    const std::vector<std::string> lines = Lines(event.iCal());
    const std::vector<std::string> times = LinesStartingWith(test::ComponentLines(lines, "VEVENT"), "DT");
    // A TZID that holds a comma, like the display name, is written quoted in the parameter.
    const std::string param = std::string(c.writtenTZID).find(',') != std::string::npos
                                  ? "\"" + std::string(c.writtenTZID) + "\""
                                  : std::string(c.writtenTZID);
    EXPECT_EQ(times, (std::vector<std::string>{"DTSTART;TZID=" + param + ":20241203T090000",
                                               "DTEND;TZID=" + param + ":20241203T100000"}));
    // Exactly one block is written, for the TZID the lines use, and it precedes the event.
    EXPECT_EQ(test::CountOf(lines, "BEGIN:VTIMEZONE"), 1);
    EXPECT_LT(IndexOf(lines, "TZID:" + std::string(c.writtenTZID)), IndexOf(lines, "BEGIN:VEVENT"));
  }
}

TEST(CalendarItemTest, AZoneChangeRewritesTheLineEvenAtTheSameWallTime) {
  TCDEvent event(nullptr);
  event.SetiCal(EventText("DTSTART;TZID=Europe/Berlin:20240105T100000\r\nDTEND;TZID=Europe/Berlin:20240105T110000\r\n"));
  const std::string before = event.iCal();
  // The same zone id in an object of the caller's own changes nothing.
  auto berlin = TBundledTimeZone::Create("Europe/Berlin");
  event.SetStartTimeTZ(berlin.get());
  event.SetStartTime(event.StartTime());
  EXPECT_EQ(event.iCal(), before);

  // The wall time stays 10:00 but the zone differs, so the line is rewritten with the Tokyo TZID.
  event.SetStartTimeTZ(Zone("Asia/Tokyo"));
  event.SetStartTime(event.StartTime());
  EXPECT_EQ(LinesStartingWith(test::ComponentLines(Lines(event.iCal()), "VEVENT"), "DTSTART"),
            std::vector<std::string>{"DTSTART;TZID=Asia/Tokyo:20240105T100000"});
}

TEST(CalendarItemTest, StartTimesMoveBetweenZonesEastAndWestOfUTC) {
  struct Case {
    const char* zone;
    TDateTime wall;
    TDateTime utc;
  } cases[] = {
      {"Europe/Berlin", EncodeDateTime(2024, 7, 1, 10, 0, 0, 0), EncodeDateTime(2024, 7, 1, 8, 0, 0, 0)},
      {"Europe/Berlin", EncodeDateTime(2024, 1, 1, 0, 30, 0, 0), EncodeDateTime(2023, 12, 31, 23, 30, 0, 0)},
      {"Asia/Tokyo", EncodeDateTime(2024, 3, 1, 8, 0, 0, 0), EncodeDateTime(2024, 2, 29, 23, 0, 0, 0)},
      {"America/New_York", EncodeDateTime(2024, 7, 1, 21, 0, 0, 0), EncodeDateTime(2024, 7, 2, 1, 0, 0, 0)},
      {"America/Los_Angeles", EncodeDateTime(2024, 12, 31, 20, 0, 0, 0), EncodeDateTime(2025, 1, 1, 4, 0, 0, 0)},
  };
  TCDCalendar calendar;
  calendar.SetDefaultTimeZone(nullptr);  // UTC, as in a synchronisation run
  // Each case sets the UTC instant and expects the wall time. Berlin is UTC+1 in January, so 00:30
  // on Jan 1 is 23:30 on Dec 31. Tokyo is UTC+9, so 08:00 on Mar 1 is 23:00 on the leap day Feb
  // 29. Los Angeles is UTC-8, so 20:00 on Dec 31 is 04:00 on Jan 1.
  for (const Case& c : cases) {
    TCDEvent event(&calendar);
    event.SetStartTimeTZ(Zone(c.zone));
    event.SetStartTimeInDefaultTZ(c.utc);
    EXPECT_DOUBLE_EQ(event.StartTime(), c.wall) << c.zone;
    EXPECT_DOUBLE_EQ(event.StartTimeInDefaultTZ(), c.utc) << c.zone;
  }
  TCDEvent floating(&calendar);
  floating.SetStartTimeTZ(nullptr);
  // A floating start takes the default-zone time unchanged as its wall time.
  floating.SetStartTimeInDefaultTZ(cases[0].utc);
  EXPECT_EQ(floating.StartTime(), cases[0].utc);
  TCDEvent none(&calendar);
  none.SetStartTimeTZ(Zone("Asia/Tokyo"));
  // With no start time set, the default-zone getter gives 0 rather than a converted zero.
  EXPECT_EQ(none.StartTimeInDefaultTZ(), 0);
}

// --- storing ---------------------------------------------------------------------------------

TEST(CalendarItemTest, TheImmediateDeleteFreesTheItemFromTheCalendarsList) {
  // The server answers 204 to every request; it records each request for the checks.
  test::FakeHttpServer server([](const test::FakeRequest&) { return test::FakeReply::Answer(204, "No Content"); });
  TCDCalendar calendar;
  calendar.SetBaseURL(server.URL("/cal/home/"));
  TCDEvent* kept = calendar.NewEvent();
  TCDEvent* gone = calendar.NewEvent();
  TCDTask* task = calendar.NewTask();
  gone->SetHRef(server.URL("/cal/home/") + gone->ID());
  task->SetHRef(server.URL("/cal/home/") + task->ID());
  // Delete(false) sends DELETE at once and then removes the item from the calendar's list. gone
  // and task are not used after this.
  gone->Delete(false);
  task->Delete(false);
  EXPECT_EQ(calendar.EventCount(), 1);
  EXPECT_EQ(calendar.GetEvent(0), kept);
  EXPECT_EQ(calendar.TaskCount(), 0);
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(CalendarItemTest, TheImmediateStoreSendsTheTextAndGuardsNewResources) {
  using test::FakeReply;
  using test::FakeRequest;
  // The test changes answer between stores to steer the server's reply. version numbers the ETag
  // returned with each reply.
  int answer = 201;
  int version = 0;
  test::FakeHttpServer server([&](const FakeRequest&) {
    return FakeReply::Answer(answer, answer == 412 ? "Precondition Failed" : "Created",
                             {"ETag: \"" + std::to_string(++version) + "\""});
  });
  TCDCalendar calendar;
  calendar.SetBaseURL(server.URL("/cal/home/"));
  TCDEvent event(&calendar);
  event.SetTitle("Lunch");
  // The first store of a new item sends If-None-Match: * so an existing resource of the same name
  // is not replaced.
  event.Store(false);
  event.SetTitle("Lunch moved");
  event.Store(false);
  // A 412 answer makes the guarded store of a new item throw the HTTP protocol exception.
  answer = 412;
  TCDEvent clash(&calendar);
  EXPECT_THROW(clash.Store(false), http::EIdHTTPProtocolException);
  answer = 204;
  event.Delete(false);

  const std::vector<FakeRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].Method, "PUT");
  EXPECT_EQ(requests[0].Target, "/cal/home/" + event.ID());
  EXPECT_EQ(requests[0].Header("If-None-Match"), "*");
  EXPECT_EQ(requests[0].Header("Content-Type"), "text/calendar; charset=UTF-8");
  const std::vector<std::string> first = Lines(requests[0].Body);
  // Each store raises SEQUENCE by one: the skeleton's 0 becomes 1, and the second store sends 2.
  EXPECT_EQ(LinesStartingWith(first, "SEQUENCE"), std::vector<std::string>{"SEQUENCE:1"});
  EXPECT_EQ(LinesStartingWith(first, "DTSTAMP").size(), 1u);
  EXPECT_EQ(LinesStartingWith(first, "DTSTAMP")[0].size(), std::string("DTSTAMP:20240101T000000Z").size());
  // Once stored, the resource is replaced without the condition.
  EXPECT_FALSE(requests[1].HasHeader("If-None-Match"));
  EXPECT_EQ(LinesStartingWith(Lines(requests[1].Body), "SEQUENCE"), std::vector<std::string>{"SEQUENCE:2"});
  EXPECT_EQ(requests[2].Header("If-None-Match"), "*");
  EXPECT_EQ(requests[3].Method, "DELETE");
  EXPECT_FALSE(requests[3].HasHeader("If-None-Match"));
  EXPECT_EQ(requests[3].Target, "/cal/home/" + event.ID());
  // The href stays the base URL plus the name after the delete.
  EXPECT_EQ(event.HRef(), server.URL("/cal/home/") + event.ID());
}

TEST(CalendarItemTest, AReadItemLosesItsLastModifiedLineWhenStored) {
  test::FakeHttpServer server(
      [](const test::FakeRequest&) { return test::FakeReply::Answer(204, "No Content", {"ETag: \"5\""}); });
  TCDCalendar calendar;
  calendar.SetBaseURL(server.URL("/cal/"));
  TCDEvent event(&calendar);
  event.SetHRef(server.URL("/cal/r1.ics"));
  event.SetiCal(EventText("SEQUENCE:4\r\nLAST-MODIFIED:20240101T000000Z\r\nDTSTAMP:20240101T000000Z\r\n"));
  // The item was read, so the PUT carries no If-None-Match. LAST-MODIFIED is dropped, SEQUENCE
  // goes from 4 to 5 and DTSTAMP is renewed.
  event.Store(false);
  const test::FakeRequest put = server.Requests().at(0);
  EXPECT_FALSE(put.HasHeader("If-None-Match"));
  const std::vector<std::string> lines = Lines(put.Body);
  EXPECT_TRUE(LinesStartingWith(lines, "LAST-MODIFIED").empty());
  EXPECT_EQ(LinesStartingWith(lines, "SEQUENCE"), std::vector<std::string>{"SEQUENCE:5"});
  EXPECT_NE(LinesStartingWith(lines, "DTSTAMP"), std::vector<std::string>{"DTSTAMP:20240101T000000Z"});
}

TEST(CalendarItemTest, ResourceNamesThatLeaveTheCollectionAreRefused) {
  test::FakeHttpServer server([](const test::FakeRequest&) { return test::FakeReply::Answer(204, "No Content"); });
  TCDCalendar calendar;
  calendar.SetBaseURL(server.URL("/cal/"));
  // Hrefs whose last segment is "..", "." or empty are refused with EICalError before any request
  // is sent.
  for (const char* href : {"/cal/..", "/cal/.", "/cal/"}) {
    TCDEvent event(&calendar);
    event.SetHRef(href);
    EXPECT_THROW(event.Store(false), EICalError) << href;
    EXPECT_THROW(event.Delete(false), EICalError) << href;
  }
  EXPECT_TRUE(server.Requests().empty());

  TCDEvent batch(&calendar);
  // Store(true) and Delete(true) only mark the item for a later batch. A delete mark clears the
  // store mark, ResetStoring clears both, and no request reaches the server.
  batch.Store(true);
  EXPECT_TRUE(batch.ToStore());
  batch.Delete(true);
  EXPECT_TRUE(batch.ToDelete());
  EXPECT_FALSE(batch.ToStore());
  batch.ResetStoring();
  EXPECT_FALSE(batch.ToDelete());
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace qb
