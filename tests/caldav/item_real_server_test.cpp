// Calendar items stored to Radicale, Xandikos and Cyrus and read back: a write that a real server
// refuses is a fault.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "caldav/caldav_client.h"
#include "caldav/calendar_event.h"
#include "caldav/calendar_task.h"
#include "caldav/ical_text.h"
#include "caldav/recurrence_zone.h"
#include "platform/rtl/text.h"
#include "platform/http/web_dav.h"
#include "tests/caldav/item_round_trips.h"
#include "tests/caldav/item_test_support.h"
#include "tests/caldav/recurrence_test_support.h"
#include "tests/support/real_server.h"

namespace qb {
namespace {

using test::RealServer;
using test::ServerKind;
using test::Zone;

class ItemRealServerTest : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override {
    QB_SKIP_UNLESS_INSTALLED(GetParam());
    server_ = std::make_unique<RealServer>(GetParam());
    calendar_.SetUserName(server_->User());
    calendar_.SetPassword(server_->Password());
    calendar_.SetBaseURL(server_->DefaultCalendarURL());
    if (GetParam() == ServerKind::Radicale) {
      // Radicale starts without collections.
      const std::string url = server_->CalendarHomeURL() + "items/";
      const std::string body =
          "<?xml version=\"1.0\" encoding=\"utf-8\"?><C:mkcalendar xmlns:D=\"DAV:\" "
          "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"/>";
      calendar_.HTTP().Request.ContentType = TCDCalendar::kXMLContentType;
      calendar_.HTTP().DoRequest("MKCALENDAR", url, &body, nullptr);
      calendar_.SetBaseURL(url);
    }
    calendar_.SetDefaultTimeZone(nullptr);
  }

  // The resource as the server now holds it, read into a new item of its kind.
  template <typename T>
  std::unique_ptr<T> Fetch(const TCDItem& item) {
    std::string text;
    calendar_.HTTP().DoRequest("GET", item.HRef(), nullptr, &text);
    auto read = std::make_unique<T>(&calendar_);
    read->SetHRef(item.HRef());
    read->SetiCal(text);
    return read;
  }

  // Cyrus refuses a resource with a METHOD line (an Exchange export's), as RFC 4791 asks, so no
  // other client can have stored one there.
  bool Storable(const std::string& text) const {
    return GetParam() != ServerKind::Cyrus || text.find("\nMETHOD:") == std::string::npos;
  }

  std::unique_ptr<RealServer> server_;
  TCDCalendar calendar_;
};

TEST_P(ItemRealServerTest, ResourcesOfOtherClientsAreUpdatedInPlace) {
  for (const char* fixture : {"apple_series_with_override.ics", "google_recurring_with_exceptions.ics",
                              "outlook_export.ics", "davx5_midnight_event.ics", "apple_allday_birthday.ics",
                              "exchange_display_name_tzid.ics", "evolution_libical_tzid.ics",
                              "apple_travel_alarm.ics"}) {
    SCOPED_TRACE(fixture);
    if (!Storable(test::ReadFixture(fixture))) continue;
    TCDEvent event(&calendar_);
    event.SetiCal(test::ReadFixture(fixture));
    ASSERT_NO_THROW(event.Store(false));
    event.SetTitle(event.Title() + ", edited; again");
    TCDReminder reminder;
    reminder.SetPeriod(rpHours);
    reminder.SetPeriodsCount(3);
    event.AddReminder(reminder);
    ASSERT_NO_THROW(event.Store(false));  // the same UID again: an update

    std::unique_ptr<TCDEvent> stored = Fetch<TCDEvent>(event);
    EXPECT_EQ(stored->Title(), event.Title());
    EXPECT_EQ(stored->StartTime(), event.StartTime());
    EXPECT_EQ(stored->EndTime(), event.EndTime());
    EXPECT_EQ(stored->AllDay(), event.AllDay());
    std::string description = event.Description();
    // Xandikos's iCalendar library reads two escaped backslashes in a row as one.
    if (GetParam() == ServerKind::Xandikos) description = StringReplace(description, "\\\\", "\\");
    EXPECT_EQ(stored->Description(), description);
    EXPECT_EQ(stored->ReminderCount(), event.ReminderCount());
    EXPECT_EQ(stored->GetReminder(stored->ReminderCount() - 1)->PeriodsCount(), 3);
    EXPECT_EQ(stored->RepeatRule(), event.RepeatRule());
  }
}

// Each edit of the round trips, made to a resource as the server holds it after another client
// wrote it: the server takes the edited text, and every line the edit did not touch comes back as
// the server gave it before.
TEST_P(ItemRealServerTest, OneEditOfAnotherClientsResourceKeepsEveryOtherLineOnTheServer) {
  const std::string url = calendar_.BaseURL() + "written-elsewhere.ics";
  for (const test::RoundTrip& trip : test::RoundTrips()) {
    SCOPED_TRACE(std::string(trip.fixture) + ", " + trip.edit);
    std::string text = test::ReadFixture(trip.fixture), before, after;
    if (!Storable(text)) continue;
    calendar_.HTTP().Request.ContentType = TCDItem::kContentType;
    calendar_.HTTP().DoRequest("PUT", url, &text, nullptr);
    calendar_.HTTP().DoRequest("GET", url, nullptr, &before);

    std::unique_ptr<TCDItem> item = test::ReadItem(before, &calendar_);
    item->SetHRef(url);
    trip.apply(*item);
    ASSERT_NO_THROW(item->Store(false));
    calendar_.HTTP().DoRequest("GET", url, nullptr, &after);

    test::TComponents expected = test::Components(before), stored = test::Components(after);
    std::vector<std::string> changed = trip.changed;
    changed.insert(changed.end(), {"DTSTAMP", "SEQUENCE", "LAST-MODIFIED"});  // the store's own
    test::DropEdited(expected, test::ItemPath(before), changed);
    test::DropEdited(stored, test::ItemPath(before), changed);
    EXPECT_EQ(stored, expected);
    // Xandikos's iCalendar library writes an escaped comma in CATEGORIES without its backslash;
    // Cyrus splits the category there, one CATEGORIES line each.
    if (GetParam() == ServerKind::Radicale || std::string(trip.edit) != "categories") trip.check(*test::ReadItem(after));
    calendar_.HTTP().DoRequest("DELETE", url, nullptr, nullptr);
  }
}

TEST_P(ItemRealServerTest, NewEventsAtMidnightAndAllDayAreAccepted) {
  struct Case {
    const char* name;
    const char* zone;
    bool allDay;
  } cases[] = {{"midnight in Berlin", "Europe/Berlin", false},
               {"midnight UTC", "UTC", false},
               {"evening in Los Angeles", "America/Los_Angeles", false},
               {"all-day", nullptr, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCDEvent event(&calendar_);
    event.SetTitle(c.name);
    event.SetDescription("Line one\r\nLine two; with a backslash \\ and, commas");
    event.SetCategories("Work,Travel");
    event.SetAllDay(c.allDay);
    event.SetStartTimeTZ(c.zone ? Zone(c.zone) : nullptr);
    event.SetEndTimeTZ(c.zone ? Zone(c.zone) : nullptr);
    event.SetStartTime(EncodeDate(2024, 3, 31));
    event.SetEndTime(EncodeDateTime(2024, 3, 31, 23, 30, 0, 0));
    event.SetRepeatRule("FREQ=WEEKLY;COUNT=3");
    TCDReminder absolute;
    absolute.SetPeriod(rpDateTime);
    absolute.SetDateTime(EncodeDate(2024, 3, 30));
    event.AddReminder(absolute);
    ASSERT_NO_THROW(event.Store(false));
    event.SetPrivacy(epPrivate);
    ASSERT_NO_THROW(event.Store(false));

    std::unique_ptr<TCDEvent> stored = Fetch<TCDEvent>(event);
    EXPECT_EQ(stored->AllDay(), c.allDay);
    EXPECT_EQ(stored->StartTime(), EncodeDate(2024, 3, 31));
    EXPECT_EQ(stored->EndTime(), c.allDay ? EncodeDate(2024, 4, 1) : EncodeDateTime(2024, 3, 31, 23, 30, 0, 0));
    EXPECT_EQ(stored->StartTimeTZ() ? stored->StartTimeTZ()->ID() : "", c.zone ? c.zone : "");
    EXPECT_EQ(stored->Description(), event.Description());
    EXPECT_EQ(stored->Categories(), "Work,Travel");
    EXPECT_EQ(stored->Privacy(), epPrivate);
    ASSERT_EQ(stored->ReminderCount(), 1);
    EXPECT_EQ(stored->GetReminder(0)->DateTime(), EncodeDate(2024, 3, 30));
  }
}

TEST_P(ItemRealServerTest, TasksWithDatesAndTimesAreAccepted) {
  TCDTask task(&calendar_);
  task.SetTitle("Steuer");
  task.SetStartTime(EncodeDate(2024, 2, 10));  // a date
  task.SetDueTimeTZ(Zone("Europe/Vienna"));
  task.SetDueTime(EncodeDateTime(2024, 2, 29, 17, 0, 0, 0));
  task.SetPriority(12);
  ASSERT_NO_THROW(task.Store(false));
  task.SetCompleted(true);
  ASSERT_NO_THROW(task.Store(false));

  std::unique_ptr<TCDTask> stored = Fetch<TCDTask>(task);
  EXPECT_EQ(stored->StartTime(), EncodeDate(2024, 2, 10));
  EXPECT_EQ(stored->DueTime(), EncodeDateTime(2024, 2, 29, 17, 0, 0, 0));
  EXPECT_EQ(stored->DueTimeTZ(), Zone("Europe/Vienna"));
  EXPECT_EQ(stored->Priority(), 9);
  EXPECT_TRUE(stored->Completed());

  TCDTask fixture(&calendar_);
  fixture.SetiCal(test::ReadFixture("thunderbird_task.ics"));
  ASSERT_NO_THROW(fixture.Store(false));
  fixture.SetCompleted(false);
  ASSERT_NO_THROW(fixture.Store(false));
  EXPECT_FALSE(Fetch<TCDTask>(fixture)->Completed());
}

TEST_P(ItemRealServerTest, ANewResourceDoesNotReplaceOneOfTheSameName) {
  TCDEvent first(&calendar_);
  first.SetTitle("first");
  first.SetStartTime(EncodeDateTime(2024, 5, 1, 9, 0, 0, 0));
  first.SetEndTime(EncodeDateTime(2024, 5, 1, 10, 0, 0, 0));  // Cyrus refuses an event without duration
  first.Store(false);
  TCDEvent second(&calendar_);
  second.SetHRef(first.HRef());
  second.SetTitle("second");
  second.SetStartTime(EncodeDateTime(2024, 5, 1, 9, 0, 0, 0));
  second.SetEndTime(EncodeDateTime(2024, 5, 1, 10, 0, 0, 0));
  EXPECT_THROW(second.Store(false), http::EIdHTTPProtocolException);
  EXPECT_EQ(Fetch<TCDEvent>(first)->Title(), "first");

  first.Delete(false);
  std::string text;
  EXPECT_THROW(calendar_.HTTP().DoRequest("GET", first.HRef(), nullptr, &text), http::EIdHTTPProtocolException);
}

// The parts of a rule, each list of values in order, but for an interval of 1: Cyrus leaves the
// default out and writes the days of BYDAY in an order of its own.
std::set<std::string> RuleParts(const std::string& rule) {
  std::set<std::string> set;
  for (const std::string& part : SplitString(rule, ';')) {
    const size_t eq = part.find('=');
    std::vector<std::string> values = SplitString(part.substr(eq + 1), ',');
    std::sort(values.begin(), values.end());
    set.insert(part.substr(0, eq + 1) + JoinStrings(values, ","));
  }
  set.erase("INTERVAL=1");
  return set;
}

// A recurring event as another client wrote it, with rules of several clients, some beyond what
// the recurrence model holds: an edit of its title that passes the rule through Outlook's
// pattern leaves the server's RRULE line as it was; an edited recurrence is stored as written.
TEST_P(ItemRealServerTest, RuleLinesOfOtherClientsSurviveAnEditElsewhere) {
  const std::string fixture = test::ReadFixture("thunderbird_monthly_series.ics");
  const TBundledRuleZone berlin(*Zone("Europe/Berlin"));
  int n = 0;
  for (const char* rule : {"FREQ=MONTHLY;UNTIL=20241227T170000Z;INTERVAL=1;BYDAY=FR;BYSETPOS=-1;WKST=SU",
                           "FREQ=WEEKLY;INTERVAL=2;BYDAY=FR,MO;WKST=SU;COUNT=12", "FREQ=YEARLY;INTERVAL=2",
                           "FREQ=MONTHLY;BYMONTHDAY=-1", "FREQ=MONTHLY;BYDAY=2FR,4FR", "FREQ=HOURLY;INTERVAL=8;COUNT=4"}) {
    SCOPED_TRACE(rule);
    const std::string href = calendar_.BaseURL() + "series-" + std::to_string(++n) + ".ics";
    std::string text = StringReplace(fixture, "RRULE:FREQ=MONTHLY;BYDAY=-1FR", std::string("RRULE:") + rule);
    text = StringReplace(text, "UID:6a0c9e1e", "UID:" + std::to_string(n));
    calendar_.HTTP().Request.ContentType = TCDItem::kContentType;
    calendar_.HTTP().DoRequest("PUT", href, &text, nullptr);

    TCDEvent listed(&calendar_);
    listed.SetHRef(href);
    std::unique_ptr<TCDEvent> event = Fetch<TCDEvent>(listed);
    // Xandikos writes the rule's parts in an order of its own.
    const std::string serverRule = event->RepeatRule();
    ASSERT_EQ(RuleParts(serverRule), RuleParts(rule));
    const TRuleStart start{event->StartTime(), false, &berlin};
    event->SetTitle("Monatsabschluss (verschoben)");
    event->SetRepeatRule(test::RuleThroughOutlook(event->RepeatRule(), start));
    ASSERT_NO_THROW(event->Store(false));
    std::unique_ptr<TCDEvent> stored = Fetch<TCDEvent>(*event);
    EXPECT_EQ(stored->Title(), "Monatsabschluss (verschoben)");
    EXPECT_EQ(stored->RepeatRule(), serverRule);

    TRepeatInfo edited;
    edited.SetStartDate(start.Time);
    ParseRepeatRule(rule, edited, start);
    edited.SetOccurCount(edited.RepeatEndType() == retOccurrence ? edited.OccurCount() + 1 : 10);
    stored->SetRepeatRule(FormatRRule(edited, start));
    ASSERT_NO_THROW(stored->Store(false));
    EXPECT_EQ(RuleParts(Fetch<TCDEvent>(*stored)->RepeatRule()), RuleParts(FormatRRule(edited, start)));
  }
}

INSTANTIATE_TEST_SUITE_P(, ItemRealServerTest, ::testing::ValuesIn(test::kAllServers), test::ServerTestName);

}  // namespace
}  // namespace qb
