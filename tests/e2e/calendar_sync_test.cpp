// Calendars synchronised end to end with Radicale, Xandikos and Cyrus on loopback: the Outlook
// side is the store, the server is read and written with plain HTTP as other clients do, and
// faults are injected by a proxy in front of the server.

#include <gtest/gtest.h>

#include <algorithm>

#include "caldav/caldav_client.h"
#include "platform/rtl/text.h"
#include "sync/sync_info.h"
#include "tests/e2e/end_to_end_fixture.h"
#include "tests/e2e/text_lines.h"

namespace qb {
namespace {

using namespace std::chrono_literals;
using test::Contains;
using test::EventText;
using test::ReadFixture;
using test::ServerKind;
using test::TaskText;
using test::kEleven;
using test::kTen;

class CalendarEndToEnd : public test::EndToEndFixture {
 protected:
  CalendarEndToEnd() : EndToEndFixture(test::DavKind::Calendar) {}
};

TEST_P(CalendarEndToEnd, FirstSyncBothWaysThenAQuietRun) {
  remote_->Put("meeting.ics", EventText("meeting-uid", "Meeting", "20240106T100000Z", "20240106T110000Z"));
  remote_->Put("chore.ics", TaskText("chore-uid", "Taxes", "20240110T120000Z"));
  remote_->Put("standup.ics", EventText("standup-uid", "Standup", "20240105T100000Z", "20240105T110000Z"));
  AddAppointment("Standup", kTen, kEleven);
  AddAppointment("Lunch", kTen + 1, kEleven + 1);
  AddTask("Call the bank", kEleven + 2);
  Wait(1min);

  const test::PassRun run = Sync();
  const std::vector<std::string> all = {"Call the bank", "Lunch", "Meeting", "Standup", "Taxes"};
  EXPECT_EQ(OutlookTitles(), all);
  EXPECT_EQ(ServerTitles(), all);
  EXPECT_EQ(State().Count(), 5);
  // Lunch and the call; Standup only where the server lists no time (Outlook's then counts as
  // the newer).
  EXPECT_EQ(remote_->Count("PUT"), ListsChangeTimes() ? 2 : 3) << run.Log;
  ExpectQuiet();
}

TEST_P(CalendarEndToEnd, AnOutlookEditOfAnotherClientsEventKeepsEveryLineItDidNotEdit) {
  const std::string written =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other client//EN\r\nBEGIN:VEVENT\r\n"
      "UID:not-the-resource-name\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Board meeting\r\n"
      "DTSTART:20240105T100000Z\r\nDTEND:20240105T110000Z\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\n"
      "ORGANIZER;CN=Ann:mailto:ann@example.com\r\n"
      "ATTENDEE;CN=Bob;PARTSTAT=ACCEPTED;ROLE=REQ-PARTICIPANT:mailto:bob@example.com\r\n"
      "ATTENDEE;CN=Cy;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:cy@example.com\r\n"
      "X-OTHER-CLIENT-FLAG;X-PARAM=1:kept\r\n"
      "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Soon\r\nEND:VALARM\r\n"
      "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-PT1H\r\nEND:VALARM\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:not-the-resource-name\r\nRECURRENCE-ID:20240112T100000Z\r\n"
      "DTSTAMP:20240101T000000Z\r\nSUMMARY:Board meeting (moved)\r\nDTSTART:20240112T140000Z\r\n"
      "DTEND:20240112T150000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  remote_->Put("board.ics", written);
  remote_->Put("design.ics", ReadFixture("caldav/data/items/apple_series_with_override.ics"));
  remote_->Put("google.ics", ReadFixture("caldav/data/items/google_recurring_with_exceptions.ics"));
  Wait(1min);
  Sync();
  const auto before = remote_->Bodies();
  ASSERT_EQ(before.size(), 3u);

  Wait(1min);
  for (const auto& [title, id] : OutlookItems()) Rename(id, title + ", edited");
  Wait(1min);
  const test::PassRun run = Sync();
  EXPECT_EQ(remote_->Count("PUT"), 3) << run.Log;
  const auto after = remote_->Bodies();
  for (const auto& [name, text] : before) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(after.contains(name));
    EXPECT_EQ(test::UIDOf(after.at(name)), test::UIDOf(text));
    EXPECT_TRUE(Contains(test::ServerTitle(after.at(name)), ", edited")) << after.at(name);
    // The edited title is the one line that changed, besides the write's own stamps.
    const std::vector<std::string> lost =
        test::LostLines(text, after.at(name), {"DTSTAMP", "SEQUENCE", "LAST-MODIFIED"});
    ASSERT_EQ(lost.size(), 1u) << JoinStrings(lost, "\n") << "\n---\n" << after.at(name);
    EXPECT_TRUE(StartsWith(lost[0], "SUMMARY")) << lost[0];
  }
  if (GetParam() == ServerKind::Cyrus) {
    // Cyrus answers the PUT of an event with an ORGANIZER without an entity tag (its Schedule-Tag
    // is no entity tag): the write asks the listing for it, so the next run has nothing to do.
    const test::PassRun learning = Sync();
    EXPECT_EQ(remote_->Count("REPORT") + remote_->Count("PUT") + remote_->Count("DELETE"), 0) << learning.Log;
  }
  ExpectQuiet();
}

TEST_P(CalendarEndToEnd, DeletionsCrossBothWays) {
  for (const char* name : {"kept", "gone-on-server", "gone-in-outlook"})
    remote_->Put(std::string(name) + ".ics",
                 EventText(name, name, "20240105T100000Z", "20240105T110000Z"));
  Wait(1min);
  Sync();
  Wait(1min);
  remote_->Remove("gone-on-server.ics");
  DeleteOutlookItem(OutlookID("gone-in-outlook"));
  Wait(1min);
  const test::PassRun run = Sync();
  EXPECT_TRUE(Contains(run.Log, "Delete1 ")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "Delete2 gone-in-outlook.ics")) << run.Log;
  EXPECT_EQ(OutlookTitles(), std::vector<std::string>{"kept"});
  EXPECT_EQ(ServerTitles(), std::vector<std::string>{"kept"});
  EXPECT_EQ(State().Count(), 1);
  ExpectQuiet();
}

// Faults between the client and the server: a listing cut off, a fetch that fails, a write
// that fails; each ends the pass with nothing lost, and the next clean run completes the work
// without duplicates.
TEST_P(CalendarEndToEnd, FaultsEndThePassAndTheNextRunHeals) {
  for (int i = 0; i < 3; ++i)
    remote_->Put("s" + std::to_string(i) + ".ics",
                 EventText("s" + std::to_string(i), "Server " + std::to_string(i), "20240105T100000Z", "20240105T110000Z"));
  Wait(1min);
  Sync();
  Wait(1min);
  remote_->Put("s0.ics", EventText("s0", "Server 0 edited", "20240105T100000Z", "20240105T110000Z"));
  for (int i = 0; i < 12; ++i) AddAppointment("Outlook " + std::to_string(i), kTen + i, kEleven + i);
  Wait(1min);

  struct Fault {
    const char* name;
    std::function<void()> inject;
    const char* error;
    bool afterWrites;  // the pass failed once writes had landed, which its state records
  } faults[] = {
      {"listing cut off", [&] { remote_->CutNth("PROPFIND", 1); }, "", false},
      {"fetch answered 500", [&] { remote_->FailNth("REPORT", 1, 500); }, "Error loading items", false},
      {"write answered 507", [&] { remote_->FailNth("PUT", 3, 507); }, "HTTP/1.1 507", true},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    const std::string before = State().Text();
    fault.inject();
    const test::PassRun failed = RunPass();
    remote_->ClearFaults();
    EXPECT_NE(failed.Error, "");
    EXPECT_TRUE(Contains(failed.Error, fault.error)) << failed.Error;
    if (fault.afterWrites) {
      // Every appointment is paired: those the server took, and, pending, those the pass was to
      // send when it failed (whether they landed it did not learn).
      const std::vector<std::string> titles = ServerTitles();
      const auto sent = std::count_if(titles.begin(), titles.end(), [](const std::string& t) { return t.starts_with("Outlook"); });
      EXPECT_GT(sent, 0);
      TSyncInfoList entries;
      entries.LoadFromStrings(State());
      int pending = 0;
      for (int i = 0; i < entries.Count(); ++i) pending += entries[i]->Pending ? 1 : 0;
      EXPECT_EQ(State().Count(), 15);
      EXPECT_EQ(pending, 12 - sent) << "the appointments not known to have landed";
    } else {
      EXPECT_EQ(State().Text(), before);
    }
    EXPECT_FALSE(Contains(failed.Log, "Delete")) << failed.Log;
    Wait(1min);
  }
  Sync();
  std::vector<std::string> expected = {"Server 0 edited", "Server 1", "Server 2"};
  for (int i = 0; i < 12; ++i) expected.push_back("Outlook " + std::to_string(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(OutlookTitles(), expected);
  EXPECT_EQ(ServerTitles(), expected);
  EXPECT_EQ(State().Count(), 15);
  ExpectQuiet();
}

// A resource whose calendar data comes empty fails alone: the pass goes on with the others,
// makes nothing for it and says so in its log; once the server gives its text, the next pass
// brings it too.
TEST_P(CalendarEndToEnd, AResourceWithEmptyCalendarDataFailsAloneAndTheOthersSynchronise) {
  for (const char* name : {"first", "broken", "last"})
    remote_->Put(std::string(name) + ".ics", EventText(name, name, "20240105T100000Z", "20240105T110000Z"));
  Wait(1min);
  remote_->Proxy().BlankDataOf("broken.ics");
  const test::PassRun run = Sync();
  EXPECT_TRUE(Contains(run.Log, "Unreadable The calendar data of ")) << run.Log;
  EXPECT_EQ(OutlookTitles(), (std::vector<std::string>{"first", "last"}));
  EXPECT_EQ(State().Count(), 2);

  remote_->ClearFaults();
  Wait(1min);
  Sync();
  EXPECT_EQ(OutlookTitles(), (std::vector<std::string>{"broken", "first", "last"}));
  EXPECT_EQ(ServerTitles(), (std::vector<std::string>{"broken", "first", "last"}));
  ExpectQuiet();
}

// A server that answers fetches one at a time, each well within the workers' time-out but all
// of them together not: the requests that wait while it answers the others are not taken for
// failed, and none is sent twice.
TEST_P(CalendarEndToEnd, AFetchCompletesOnAServerThatAnswersItsRequestsInTurn) {
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    remote_->Put("e" + n + ".ics", EventText("e" + n, "Event " + n, "20240105T100000Z", "20240105T110000Z"));
  }
  remote_->Proxy().Serialise("REPORT", 400ms);
  TCDCalendar calendar;
  calendar.SetBaseURL(remote_->URL());
  calendar.SetUserName(server_->User());
  calendar.SetPassword(server_->Password());
  calendar.SetDefaultTimeZone(nullptr);
  calendar.MultigetReadTimeout = 1500;
  calendar.LoadAllItemsETags();
  ASSERT_EQ(calendar.ItemsCount(), 12);
  for (int i = 0; i < calendar.ItemsCount(); ++i) calendar.GetItem(i)->SetGetOnNextMultiget(true);
  remote_->ResetCounts();
  calendar.MultiGetFromAllItemsETags(10, 2);  // six requests at once
  EXPECT_EQ(calendar.EventCount(), 12);
  EXPECT_EQ(remote_->Count("REPORT"), 6);
}

// Cyrus refuses a timed event that ends where it starts ("DTEND must occur after DTSTART"):
// the run tells which appointment was refused, writes the others and keeps no pair for it, so
// the next run tries it again.
class CyrusCalendarEndToEnd : public CalendarEndToEnd {};

TEST_P(CyrusCalendarEndToEnd, AnAppointmentWithoutDurationIsRefusedAloneAndReported) {
  AddAppointment("Reminder only", kTen, kTen);
  AddAppointment("Lunch", kTen, kEleven);
  Wait(1min);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const test::PassRun result = Sync();
    ASSERT_EQ(result.Refused.size(), 1u) << result.Log;
    EXPECT_EQ(result.Refused[0].Name, "Reminder only");
    EXPECT_TRUE(Contains(result.Refused[0].Message, " 403 ")) << result.Refused[0].Message;
    EXPECT_EQ(ServerTitles(), std::vector<std::string>{"Lunch"});
    EXPECT_EQ(State().Count(), 1);
    EXPECT_EQ(remote_->Count("PUT"), run == 0 ? 2 : 1) << result.Log;
    Wait(1min);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, CyrusCalendarEndToEnd, ::testing::Values(ServerKind::Cyrus), test::ServerTestName);

INSTANTIATE_TEST_SUITE_P(Servers, CalendarEndToEnd, ::testing::ValuesIn(test::kAllServers),
                         test::ServerTestName);

}  // namespace
}  // namespace qb
