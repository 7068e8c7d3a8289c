/*
 * Checks how TCDEvent reads and writes its start, end, duration and all-day state as iCalendar
 * text. Each test either sets a text or builds an event, changes times through the setters, and
 * then inspects the DTSTART, DTEND and DURATION lines the event writes back. The cases cover an
 * end that never precedes the start, a DURATION that turns into a DTEND once a time is edited,
 * all-day lines switching between DATE and date-time form, and absent times that stay absent. They
 * also cover conversions between the event's zone, the calendar's default zone and the machine's
 * local zone. The last test replaces the machine's time-zone information and restores it at the
 * end.
 */
#include "caldav/calendar_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caldav/caldav_client.h"
#include "foundation/time_conversions.h"
#include "platform/win/time_zone_information.h"
#include "tests/caldav/item_test_support.h"

namespace qb {
namespace {

using test::At;
using test::ComponentLines;
using test::Lines;
using test::LinesStartingWith;
using test::Zone;

// Wraps the given item lines in a full VEVENT text with UID e, so each case only spells out the
// lines it is about.
std::string EventText(const std::string& itemLines) { return test::ItemText("VEVENT", "e", itemLines); }

// The time lines of the event component.
std::vector<std::string> TimeLines(TCDEvent& event) {
  // Keeps only the DTSTART, DTEND and DURATION lines inside the VEVENT, in written order, so tests
  // can also see where a setter placed a new line. rfind with position 0 is a prefix test.
  std::vector<std::string> found;
  for (const std::string& line : ComponentLines(Lines(event.iCal()), "VEVENT"))
    if (line.rfind("DTSTART", 0) == 0 || line.rfind("DTEND", 0) == 0 || line.rfind("DURATION", 0) == 0)
      found.push_back(line);
  return found;
}

// Each case reads one text and checks the derived times. Where only a start or a duration is
// given, the end is computed: a date alone spans one day, so 2024-02-29 ends on 2024-03-01, and
// P3D from Jan 5 ends on Jan 8.
TEST(CalendarEventTest, ReadsStartEndAndAllDay) {
  struct Case {
    const char* name;
    const char* lines;
    // An end of 0 means the event has no end time, as in the "time alone" case.
    TDateTime start, end;
    bool allDay;
    const char* startZone;  // "" for none
    const char* endZone;
  } cases[] = {
      {"all-day", "DTSTART;VALUE=DATE:20240105\r\nDTEND;VALUE=DATE:20240106\r\n", At(2024, 1, 5), At(2024, 1, 6), true, "", ""},
      {"end before start in the text", "DTEND;VALUE=DATE:20240106\r\nDTSTART;VALUE=DATE:20240105\r\n", At(2024, 1, 5),
       At(2024, 1, 6), true, "", ""},
      {"date start, UTC end", "DTSTART;VALUE=DATE:20240105\r\nDTEND:20240105T100000Z\r\n", At(2024, 1, 5),
       At(2024, 1, 5, 10), false, "", "UTC"},
      {"duration in a zone", "DTSTART;TZID=Europe/Berlin:20240105T100000\r\nDURATION:PT1H30M\r\n", At(2024, 1, 5, 10),
       At(2024, 1, 5, 11, 30), false, "Europe/Berlin", "Europe/Berlin"},
      {"duration first", "DURATION:PT15M\r\nDTSTART:20240105T235000Z\r\n", At(2024, 1, 5, 23, 50), At(2024, 1, 6, 0, 5),
       false, "UTC", "UTC"},
      {"date with days", "DTSTART;VALUE=DATE:20240105\r\nDURATION:P3D\r\n", At(2024, 1, 5), At(2024, 1, 8), true, "", ""},
      {"date alone: one day", "DTSTART;VALUE=DATE:20240229\r\n", At(2024, 2, 29), At(2024, 3, 1), true, "", ""},
      {"time alone: no end", "DTSTART;TZID=Asia/Tokyo:20240105T090000\r\n", At(2024, 1, 5, 9), 0, false, "Asia/Tokyo", ""},
      {"quoted and unknown zones", "DTSTART;TZID=\"America/Chicago\":20240105T090000\r\nDTEND;TZID=Mars/Olympus:20240105T100000\r\n",
       At(2024, 1, 5, 9), At(2024, 1, 5, 10), false, "America/Chicago", ""},
      {"floating", "DTSTART:20240105T090000\r\nDTEND:20240105T093000\r\n", At(2024, 1, 5, 9), At(2024, 1, 5, 9, 30), false,
       "", ""},
  };
  // In "duration first" the DURATION precedes DTSTART and still applies: 23:50 plus PT15M gives
  // 00:05 on the next day. In "quoted and unknown zones" the quotes around the TZID are stripped,
  // and the unknown Mars/Olympus id leaves the end with no zone.
  for (const Case& c : cases) {
    TCDEvent event(nullptr);
    event.SetiCal(EventText(c.lines));
    EXPECT_EQ(event.StartTime(), c.start) << c.name;
    EXPECT_EQ(event.EndTime(), c.end) << c.name;
    EXPECT_EQ(event.AllDay(), c.allDay) << c.name;
    // A null zone pointer is compared as an empty id; the cases use this for dates, floating times
    // and zones the reader does not know.
    EXPECT_EQ(event.StartTimeTZ() ? event.StartTimeTZ()->ID() : "", c.startZone) << c.name;
    EXPECT_EQ(event.EndTimeTZ() ? event.EndTimeTZ()->ID() : "", c.endZone) << c.name;
  }
}

// The second text has no DTEND, so an end of 0 shows that nothing of the first text's end survives
// a new SetiCal.
TEST(CalendarEventTest, ReadingAgainForgetsTheTimesOfTheFormerText) {
  TCDEvent event(nullptr);
  event.SetiCal(EventText("DTSTART:20240105T090000Z\r\nDTEND:20240105T100000Z\r\n"));
  event.SetiCal(EventText("DTSTART:20240106T090000Z\r\n"));
  EXPECT_EQ(event.StartTime(), At(2024, 1, 6, 9));
  EXPECT_EQ(event.EndTime(), 0);
}

TEST(CalendarEventTest, TheEndIsNeverBeforeTheStart) {
  TCDEvent timed(nullptr);
  timed.SetiCal(EventText("DTSTART:20240105T100000Z\r\nDTEND:20240105T110000Z\r\n"));
  // An end set before the start is raised to the start: 09:00 against a 10:00 start gives 10:00,
  // and that value is written to DTEND.
  timed.SetEndTime(At(2024, 1, 5, 9));
  EXPECT_EQ(timed.EndTime(), At(2024, 1, 5, 10));
  EXPECT_EQ(TimeLines(timed), (std::vector<std::string>{"DTSTART:20240105T100000Z", "DTEND:20240105T100000Z"}));
  timed.SetStartTime(At(2024, 1, 5, 12));  // the end follows a start moved past it
  EXPECT_EQ(TimeLines(timed), (std::vector<std::string>{"DTSTART:20240105T120000Z", "DTEND:20240105T120000Z"}));

  TCDEvent allDay(nullptr);
  allDay.SetiCal(EventText("DTSTART;VALUE=DATE:20240105\r\nDTEND;VALUE=DATE:20240107\r\n"));
  // For an all-day event the end is raised to whole days. 15:00 on Jan 5, after a Jan 5 start,
  // becomes Jan 6, and DTEND shrinks from Jan 7 to Jan 6.
  allDay.SetEndTime(At(2024, 1, 5, 15));
  EXPECT_EQ(allDay.EndTime(), At(2024, 1, 6));
  EXPECT_EQ(TimeLines(allDay), (std::vector<std::string>{"DTSTART;VALUE=DATE:20240105", "DTEND;VALUE=DATE:20240106"}));
}

TEST(CalendarEventTest, AllDayRewritesBothLinesInTheirNewForm) {
  TCDCalendar calendar;
  // A null default zone makes the default-zone setters work in UTC, as the later 09:00 to 10:00
  // Berlin conversion shows.
  calendar.SetDefaultTimeZone(nullptr);
  TCDEvent event(&calendar);
  event.SetStartTimeTZ(Zone("Europe/Berlin"));
  event.SetEndTimeTZ(Zone("Europe/Berlin"));
  event.SetStartTime(At(2024, 1, 5));  // midnight to midnight: the truncation changes nothing
  event.SetEndTime(At(2024, 1, 6));
  // DTEND was added after DTSTART yet stands above it, because a new line goes directly after
  // BEGIN:VEVENT.
  EXPECT_EQ(TimeLines(event), (std::vector<std::string>{"DTEND;TZID=Europe/Berlin:20240106T000000",
                                                        "DTSTART;TZID=Europe/Berlin:20240105T000000"}));
  // Switching to all-day rewrites both existing lines in VALUE=DATE form and drops the zone. A
  // fresh event reading the written text sees all-day again.
  event.SetAllDay(true);
  EXPECT_EQ(TimeLines(event), (std::vector<std::string>{"DTEND;VALUE=DATE:20240106", "DTSTART;VALUE=DATE:20240105"}));
  EXPECT_EQ(event.StartTimeTZ(), nullptr);
  TCDEvent reread(&calendar);
  reread.SetiCal(event.iCal());
  EXPECT_TRUE(reread.AllDay());

  event.SetAllDay(false);
  // Switching back writes floating midnight times, because the DATE lines carried no zone to
  // restore.
  EXPECT_EQ(TimeLines(event), (std::vector<std::string>{"DTEND:20240106T000000", "DTSTART:20240105T000000"}));
  event.SetStartTimeTZ(Zone("Europe/Berlin"));
  event.SetEndTimeTZ(Zone("Europe/Berlin"));
  // 09:00 UTC on a January day is 10:00 in Berlin (UTC+1), so the lines read 10:00 and 11:00 with
  // the Berlin TZID.
  event.SetStartTimeInDefaultTZ(At(2024, 1, 5, 9));
  event.SetEndTimeInDefaultTZ(At(2024, 1, 5, 10));
  EXPECT_EQ(TimeLines(event), (std::vector<std::string>{"DTEND;TZID=Europe/Berlin:20240105T110000",
                                                        "DTSTART;TZID=Europe/Berlin:20240105T100000"}));

  TCDEvent timed(&calendar);
  timed.SetiCal(EventText("DTSTART;TZID=Europe/Berlin:20240105T143000\r\nDTEND;TZID=Europe/Berlin:20240105T153000\r\n"));
  // 14:30 to 15:30 on Jan 5 truncates to the date Jan 5. The end becomes Jan 6, so an event within
  // one day spans one whole day, and both lines keep their places.
  timed.SetAllDay(true);
  EXPECT_EQ(TimeLines(timed), (std::vector<std::string>{"DTSTART;VALUE=DATE:20240105", "DTEND;VALUE=DATE:20240106"}));
}

TEST(CalendarEventTest, ADurationGivesWayToTheEndLine) {
  TCDEvent event(nullptr);
  event.SetiCal(EventText("DTSTART:20240105T100000Z\r\nDURATION:PT1H\r\n"));
  event.SetStartTime(At(2024, 1, 5, 8));  // the end stays where it was, now written out
  // The end derived from 10:00 plus PT1H is 11:00. Editing the start writes that end as a new
  // DTEND above DTSTART and removes the DURATION line.
  EXPECT_EQ(TimeLines(event), (std::vector<std::string>{"DTEND:20240105T110000Z", "DTSTART:20240105T080000Z"}));

  TCDEvent other(nullptr);
  other.SetiCal(EventText("DTSTART:20240105T100000Z\r\nDURATION:PT1H\r\n"));
  // Setting the end also replaces DURATION with DTEND, while the untouched DTSTART stays at 10:00.
  other.SetEndTime(At(2024, 1, 5, 12));
  EXPECT_EQ(TimeLines(other), (std::vector<std::string>{"DTEND:20240105T120000Z", "DTSTART:20240105T100000Z"}));
}

TEST(CalendarEventTest, AnAbsentTimeStaysAbsent) {
  TCDCalendar calendar;
  calendar.SetDefaultTimeZone(Zone("Europe/Berlin"));
  TCDEvent event(&calendar);
  // Without an end time, both the default-zone and local-zone getters give 0 rather than a
  // converted zero.
  EXPECT_EQ(event.EndTimeInDefaultTZ(), 0);
  EXPECT_EQ(event.EndTimeInLocalTZ(), 0);
  event.SetStartTime(At(2024, 1, 5, 10));
  // Setting 0 through the default-zone setter writes no DTEND. The start, set without a zone, took
  // the calendar's Berlin zone.
  event.SetEndTimeInDefaultTZ(0);
  EXPECT_EQ(event.EndTime(), 0);
  EXPECT_EQ(TimeLines(event), std::vector<std::string>{"DTSTART;TZID=Europe/Berlin:20240105T100000"});
  event.SetEndTime(At(2024, 1, 5, 11));
  // Setting 0 after a value removes the line again; the same holds for the start, leaving no time
  // lines at all.
  event.SetEndTime(0);
  event.SetStartTime(0);
  EXPECT_TRUE(TimeLines(event).empty());
}

TEST(CalendarEventTest, NewEventsTakeTheCalendarsZone) {
  TCDCalendar calendar;
  calendar.SetDefaultTimeZone(Zone("America/Los_Angeles"));
  TCDEvent event(&calendar);
  // A new event of a calendar with a default zone uses that zone for both its start and its end.
  EXPECT_EQ(event.StartTimeTZ(), Zone("America/Los_Angeles"));
  EXPECT_EQ(event.EndTimeTZ(), Zone("America/Los_Angeles"));
  const std::vector<std::string> lines = Lines(event.iCal());
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
            (std::vector<std::string>{"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Quillbridge//Quillbridge 1.2//EN",
                                      "CALSCALE:GREGORIAN", "BEGIN:VEVENT"}));
  ASSERT_EQ(LinesStartingWith(lines, "DTSTAMP:").size(), 1u);
  // Only the length of the DTSTAMP line is checked, since its value is the time the event was
  // made; the length shows the UTC date-time form ending in Z.
  EXPECT_EQ(LinesStartingWith(lines, "DTSTAMP:")[0].size(), std::string("DTSTAMP:20240101T000000Z").size());
  EXPECT_EQ(lines.back(), "END:VCALENDAR");
}

// A reminder 09:00 in the zone of the event, moved to the machine's local time and back, for
// machines east and west of UTC.
TEST(CalendarEventTest, LocalTimesOnMachinesEastAndWestOfUTC) {
  // machine is the zone whose rules the machine's time-zone information takes; zone is the event's
  // zone; wall is the expected time in that zone; local is the same instant on the machine. For
  // example, 02:00 on Jul 2 in Berlin (UTC+2) is 00:00 UTC, which is 20:00 on Jul 1 in New York
  // (UTC-4). Likewise, 21:00 on Dec 31 in Los Angeles (UTC-8) is 10:30 on Jan 1 in Kolkata
  // (UTC+5:30).
  struct Case {
    const char* machine;
    const char* zone;
    TDateTime wall, local;
  } cases[] = {
      {"Europe/Berlin", "America/New_York", At(2024, 7, 1, 20), At(2024, 7, 2, 2)},
      {"America/New_York", "Europe/Berlin", At(2024, 7, 2, 2), At(2024, 7, 1, 20)},
      {"Asia/Tokyo", "UTC", At(2024, 1, 31, 20), At(2024, 2, 1, 5)},
      {"America/Los_Angeles", "Asia/Kolkata", At(2024, 1, 1, 10, 30), At(2023, 12, 31, 21)},
  };
  for (const Case& c : cases) {
    // Makes local-time conversions use the rules of c.machine, taken at the given time point,
    // instead of the real machine zone.
    win::SetTimeZoneInformationForTesting(
        win::TimeZoneInformationOfZone(c.machine, TimePointFromDateTime(At(2024, 7, 1))));
    TCDEvent event(nullptr);
    // The start line only gives the event its zone, and its value is replaced later. The end zone
    // is set separately because the text has no DTEND.
    event.SetiCal(EventText(std::string("DTSTART;TZID=") + c.zone + ":20000101T000000\r\n"));
    event.SetEndTimeTZ(Zone(c.zone));
    event.SetStartTimeInLocalTZ(c.local);
    event.SetEndTimeInLocalTZ(c.local);
    EXPECT_EQ(event.StartTime(), c.wall) << c.machine << " " << c.zone;
    EXPECT_EQ(event.EndTime(), c.wall) << c.machine << " " << c.zone;
    EXPECT_EQ(event.StartTimeInLocalTZ(), c.local) << c.machine << " " << c.zone;
    EXPECT_EQ(event.EndTimeInLocalTZ(), c.local) << c.machine << " " << c.zone;
  }
  // Restores the real machine zone so later tests do not convert with the test zone.
  win::SetTimeZoneInformationForTesting(std::nullopt);
}

}  // namespace
}  // namespace qb
