// The further collection operations against Radicale, Xandikos and Cyrus on loopback: a calendar
// made, renamed, its tag and name read before and after, queried with and without a time range
// over a recurring event, fetched by one multiget, and deleted. Where they differ, the test
// names say how.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "caldav/caldav_client.h"
#include "platform/http/errors.h"
#include "tests/caldav/item_test_support.h"
#include "tests/support/real_server.h"

namespace qb {
namespace {

using test::RealServer;
using test::ServerKind;

// Weekly on Mondays at 09:00 UTC from 1 January 2024, ten times.
const std::string kWeekly = test::ItemText(
    "VEVENT", "weekly", "DTSTAMP:20240101T000000Z\r\nDTSTART:20240101T090000Z\r\nDTEND:20240101T100000Z\r\n"
                        "RRULE:FREQ=WEEKLY;COUNT=10\r\nSUMMARY:Weekly\r\n");
const std::string kOnce = test::ItemText(
    "VEVENT", "once", "DTSTAMP:20240101T000000Z\r\nDTSTART:20240301T090000Z\r\nDTEND:20240301T100000Z\r\nSUMMARY:Once\r\n");
const std::string kTodo = test::ItemText("VTODO", "todo", "DTSTAMP:20240101T000000Z\r\nSUMMARY:Todo\r\n");

class CollectionOpsRealServerTest : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override {
    QB_SKIP_UNLESS_INSTALLED(GetParam());
    server_ = std::make_unique<RealServer>(GetParam());
    client_.SetBaseURL(server_->URL());
    client_.SetUserName(server_->User());
    client_.SetPassword(server_->Password());
    client_.SetDefaultTimeZone(nullptr);
  }

  bool Radicale() const { return GetParam() == ServerKind::Radicale; }
  bool Xandikos() const { return GetParam() == ServerKind::Xandikos; }

  // A new calendar for events and tasks. Xandikos answers the MKCALENDAR, whose display name is
  // empty until the PROPPATCH, with 500 yet makes the collection; the listing then shows it.
  std::string MakeCalendar(const std::string& name) {
    if (!Xandikos()) return client_.CreateCalendar(name)->URL();
    try {
      client_.CreateCalendar(name);
      ADD_FAILURE() << "Xandikos took the MKCALENDAR";
    } catch (const http::EIdHTTPProtocolException& e) {
      EXPECT_STREQ(e.what(), "HTTP/1.1 500 Internal Server Error");
    }
    EXPECT_TRUE(client_.Calendars().empty());
    for (const auto& calendar : client_.GetCalendars())
      if (calendar->URL() != server_->DefaultCalendarURL()) return calendar->URL();
    ADD_FAILURE() << "the calendar is not there";
    return {};
  }

  // Stores a resource of the collection at BaseURL under the given name.
  void Put(const std::string& name, const std::string& text) {
    TCDItem* item = text.find("BEGIN:VTODO") != std::string::npos ? static_cast<TCDItem*>(client_.NewTask())
                                                                   : client_.NewEvent();
    item->SetiCal(text);
    item->SetHRef(client_.BaseURL() + name);
    item->Store(false);
  }

  std::map<std::string, std::string> EventTitles() {
    std::map<std::string, std::string> titles;
    for (int i = 0; i < client_.EventCount(); ++i)
      titles[client_.GetEvent(i)->ID()] = client_.GetEvent(i)->ETagOnly() ? "" : client_.GetEvent(i)->Title();
    return titles;
  }

  std::unique_ptr<RealServer> server_;
  TCDCalendar client_;
};

TEST_P(CollectionOpsRealServerTest, ACalendarIsMadeRenamedAndDeletedAndItsTagFollowsEachChange) {
  const std::string url = MakeCalendar("Team <A&B> Ü");
  ASSERT_FALSE(url.empty());
  if (!Xandikos()) {
    ASSERT_EQ(client_.Calendars().size(), 1u);
    EXPECT_TRUE(client_.Calendars()[0]->SupportVEVENT() && client_.Calendars()[0]->SupportVTODO());
  }
  client_.SetBaseURL(url);
  EXPECT_TRUE(client_.BaseURLIsCalendar());
  // Xandikos never got the PROPPATCH: it names the collection by its path.
  EXPECT_EQ(client_.CalendarDisplayName(),
            !Xandikos() ? "Team <A&B> Ü" : ExtractLastURLSegment(url.substr(0, url.size() - 1)));
  const std::string made = client_.GetCalendarCTag();
  EXPECT_FALSE(made.empty());

  client_.RenameCalendar("Renamed & Co");
  EXPECT_EQ(client_.CalendarDisplayName(), "Renamed & Co");
  const std::string renamed = client_.GetCalendarCTag();
  EXPECT_NE(renamed, made);
  Put("once.ics", kOnce);
  EXPECT_NE(client_.GetCalendarCTag(), renamed);

  client_.SetBaseURL(server_->URL());
  bool listed = false;
  for (const auto& calendar : client_.GetCalendars()) listed |= calendar->URL() == url && calendar->Name() == "Renamed & Co";
  EXPECT_TRUE(listed);

  client_.SetBaseURL(url);
  client_.DeleteCalendar();
  EXPECT_FALSE(client_.BaseURLIsCalendar());
  EXPECT_THROW(client_.GetCalendarCTag(), Exception);
  // Xandikos reports the missing collection inside a 207 answer, the others with 404 itself.
  try {
    client_.RenameCalendar("Gone");
    ADD_FAILURE() << "a missing calendar was renamed";
  } catch (const http::EIdHTTPProtocolException& e) {
    EXPECT_EQ(e.Status().Code, 404) << e.what();
  }
}

// Xandikos refuses the MKCALENDAR with 500 (its display name is empty) but makes the
// collection, without taking its component set.
TEST_P(CollectionOpsRealServerTest, ATasksOnlyCalendarIsListedForTasksOnly) {
  if (!Xandikos()) {
    client_.CreateVTODOCalendar("Tasks");
  } else {
    EXPECT_THROW(client_.CreateVTODOCalendar("Tasks"), http::EIdHTTPProtocolException);
  }
  const TCDCollection* made = nullptr;
  for (const auto& calendar : client_.GetCalendars())
    if (calendar->URL() != server_->DefaultCalendarURL()) made = calendar.get();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->SupportVTODO());
  EXPECT_EQ(made->SupportVEVENT(), Xandikos());
  if (!Xandikos()) EXPECT_EQ(made->Name(), "Tasks");
}

// Xandikos matches a recurring event only by its first occurrence: a range over a later one
// finds nothing there.
TEST_P(CollectionOpsRealServerTest, QueriesListEventsAndTasksWithAndWithoutATimeRangeOverARecurringEvent) {
  // Radicale starts without calendars.
  const std::string url = Radicale() ? MakeCalendar("Queries") : server_->DefaultCalendarURL();
  client_.SetBaseURL(url);
  Put("weekly.ics", kWeekly);
  Put("once.ics", kOnce);
  Put("todo.ics", kTodo);

  client_.LoadEvents(0);
  EXPECT_EQ(EventTitles(), (std::map<std::string, std::string>{{"weekly.ics", "Weekly"}, {"once.ics", "Once"}}));
  client_.LoadTasks(0);
  ASSERT_EQ(client_.TaskCount(), 1);
  EXPECT_EQ(client_.GetTask(0)->Title(), "Todo");

  // The first occurrence, the third (15 January), and days without any.
  client_.LoadEvents(test::At(2024, 1, 1, 8), test::At(2024, 1, 1, 9, 30));
  EXPECT_EQ(EventTitles(), (std::map<std::string, std::string>{{"weekly.ics", "Weekly"}}));
  client_.LoadEvents(test::At(2024, 1, 15, 8), test::At(2024, 1, 15, 9, 30));
  EXPECT_EQ(EventTitles().size(), Xandikos() ? 0u : 1u);
  client_.LoadEventsETags(test::At(2024, 1, 16), test::At(2024, 1, 22));
  EXPECT_EQ(client_.EventCount(), 0);
  client_.LoadEventsETags(test::At(2024, 2, 26), test::At(2024, 3, 2));  // the ninth occurrence, and Once
  std::map<std::string, std::string> expected{{"once.ics", ""}};
  if (!Xandikos()) expected["weekly.ics"] = "";
  EXPECT_EQ(EventTitles(), expected);

  // The listed entity tags, then every event fetched by one multiget.
  client_.LoadEventsETags();
  ASSERT_EQ(client_.EventCount(), 2);
  std::map<std::string, std::string> listed;
  for (int i = 0; i < client_.EventCount(); ++i) {
    TCDEvent* event = client_.GetEvent(i);
    EXPECT_TRUE(event->ETagOnly());
    listed[event->ID()] = event->ETag();
    event->SetGetOnNextMultiget(true);
  }
  client_.MultiGetEvents();
  EXPECT_EQ(EventTitles(), (std::map<std::string, std::string>{{"weekly.ics", "Weekly"}, {"once.ics", "Once"}}));
  for (int i = 0; i < client_.EventCount(); ++i) {
    EXPECT_TRUE(client_.GetEvent(i)->Loaded());
    EXPECT_EQ(client_.GetEvent(i)->ETag(), listed[client_.GetEvent(i)->ID()]);
  }
}

INSTANTIATE_TEST_SUITE_P(, CollectionOpsRealServerTest, ::testing::ValuesIn(test::kAllServers), test::ServerTestName);

}  // namespace
}  // namespace qb
