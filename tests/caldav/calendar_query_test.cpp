// The calendar-query listings of a collection and the single-request multigets, against a
// scripted server.

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "caldav/caldav_client.h"
#include "foundation/date_time.h"
#include "platform/http/errors.h"
#include "platform/rtl/text.h"
#include "tests/caldav/dav_test_support.h"
#include "tests/caldav/item_test_support.h"
#include "tests/support/fake_http_server.h"

namespace qb {
namespace {

using test::CalendarData;
using test::FakeHttpServer;
using test::FakeReply;
using test::FakeRequest;
using test::MultiStatus;
using test::Response;

std::string ETag(const std::string& value) { return "<D:getetag>\"" + value + "\"</D:getetag>"; }

const std::string kEvent = test::ItemText("VEVENT", "e1", "DTSTART:20240105T100000Z\r\nSUMMARY:Meeting\r\n");
const std::string kTask = test::ItemText("VTODO", "t1", "SUMMARY:Call back\r\n");

bool IsQuery(const FakeRequest& request) { return request.Body.find("calendar-query") != std::string::npos; }

// A collection at /jo/work/ whose server answers queries and multigets as the test says.
class CalendarQueryTest : public ::testing::Test {
 protected:
  void Serve(std::function<FakeReply(const FakeRequest&)> handler) {
    server_.reset();
    handler_ = std::move(handler);
    server_ = std::make_unique<FakeHttpServer>([this](const FakeRequest& r) { return handler_(r); });
    calendar_.SetBaseURL(server_->URL("/jo/work/"));
  }
  // The query lists Listing; a multiget brings Fetched.
  void Serve(const std::string& listing, const std::string& fetched) {
    Serve([=](const FakeRequest& r) { return FakeReply::MultiStatus(MultiStatus(IsQuery(r) ? listing : fetched)); });
  }

  std::function<FakeReply(const FakeRequest&)> handler_;
  std::unique_ptr<FakeHttpServer> server_;
  TCDCalendar calendar_;
};

TEST_F(CalendarQueryTest, LoadEventsListsByQueryAndFetchesByOneMultiget) {
  Serve(Response("/jo/work/", ETag("c")) + Response("/jo/work/a&b.ics", ETag("1")) + Response("/jo/work/e.ics", ETag("2")),
        Response("/jo/work/a&amp;b.ics", ETag("1") + CalendarData(kEvent)) +
            Response("/jo/work/e.ics", ETag("2") + CalendarData(kEvent)));
  calendar_.NewEvent();
  calendar_.LoadEvents(0);
  ASSERT_EQ(calendar_.EventCount(), 2);
  EXPECT_EQ(calendar_.GetEvent(0)->HRef(), server_->URL("/jo/work/a&b.ics"));
  EXPECT_EQ(calendar_.GetEvent(0)->Title(), "Meeting");
  EXPECT_FALSE(calendar_.GetEvent(1)->ETagOnly());
  EXPECT_EQ(calendar_.GetEvent(1)->ETag(), "\"2\"");

  const auto requests = server_->Requests("REPORT");
  ASSERT_EQ(requests.size(), 2u);
  // Without Depth a server may look at the collection alone.
  EXPECT_EQ(requests[0].Header("Depth"), "1");
  EXPECT_EQ(requests[0].Body,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<C:calendar-query xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
            "  <D:prop>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n  </D:prop>\r\n"
            "  <C:filter>\r\n   <C:comp-filter name=\"VCALENDAR\">\r\n     <C:comp-filter name=\"VEVENT\"/>\r\n"
            "   </C:comp-filter>\r\n  </C:filter>\r\n</C:calendar-query>");
  EXPECT_FALSE(requests[1].HasHeader("Depth"));
  EXPECT_NE(requests[1].Body.find("<C:calendar-multiget"), std::string::npos);
  EXPECT_NE(requests[1].Body.find("<D:href>/jo/work/a&amp;b.ics</D:href>\r\n"), std::string::npos);
  EXPECT_NE(requests[1].Body.find("<D:href>/jo/work/e.ics</D:href>\r\n</C:calendar-multiget>"), std::string::npos);
}

TEST_F(CalendarQueryTest, TheOtherListingsTakeTheirComponentAndFetchOnlyWhenAsked) {
  struct Case {
    const char* name;
    std::function<void(TCDCalendar&)> load;
    const char* component;
    bool fetched;
    bool tasks;
  } cases[] = {
      {"LoadTasks", [](TCDCalendar& c) { c.LoadTasks(0); }, "VTODO", true, true},
      {"LoadTasksETags", [](TCDCalendar& c) { c.LoadTasksETags(); }, "VTODO", false, true},
      {"LoadEventsETags", [](TCDCalendar& c) { c.LoadEventsETags(); }, "VEVENT", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(Response("/jo/work/t.ics", ETag("1")), Response("/jo/work/t.ics", ETag("1") + CalendarData(kTask)));
    c.load(calendar_);
    const auto requests = server_->Requests("REPORT");
    ASSERT_EQ(requests.size(), c.fetched ? 2u : 1u);
    EXPECT_NE(requests[0].Body.find(std::string("<C:comp-filter name=\"") + c.component + "\"/>"), std::string::npos);
    ASSERT_EQ(c.tasks ? calendar_.TaskCount() : calendar_.EventCount(), 1);
    const TCDItem* entry = c.tasks ? static_cast<TCDItem*>(calendar_.GetTask(0)) : calendar_.GetEvent(0);
    EXPECT_EQ(entry->HRef(), server_->URL("/jo/work/t.ics"));
    EXPECT_EQ(entry->ETagOnly(), !c.fetched);
  }
}

TEST_F(CalendarQueryTest, ACollectionWithoutEventsIsAskedOnce) {
  Serve(Response("/jo/work/", ETag("c")), "");
  calendar_.LoadEvents(0);
  EXPECT_EQ(calendar_.EventCount(), 0);
  EXPECT_EQ(server_->Requests().size(), 1u);
}

TEST_F(CalendarQueryTest, TheLastModifiedTimeLeavesOutOnlyResourcesKnownToBeOlder) {
  Serve(Response("/jo/work/old.ics", ETag("1") + "<D:getlastmodified>Mon, 01 Jan 2024 10:00:00 GMT</D:getlastmodified>") +
            Response("/jo/work/new.ics", ETag("2") + "<D:getlastmodified>Wed, 03 Jan 2024 10:00:00 GMT</D:getlastmodified>") +
            Response("/jo/work/unknown.ics", ETag("3")),
        Response("/jo/work/new.ics", ETag("2") + CalendarData(kEvent)) +
            Response("/jo/work/unknown.ics", ETag("3") + CalendarData(kEvent)));
  calendar_.LoadEvents(EncodeDateTime(2024, 1, 2, 0, 0, 0, 0));
  EXPECT_EQ(calendar_.EventCount(), 2);
  const std::string multiget = server_->Requests("REPORT").at(1).Body;
  EXPECT_EQ(multiget.find("old.ics"), std::string::npos);
  EXPECT_NE(multiget.find("new.ics"), std::string::npos);
  EXPECT_NE(multiget.find("unknown.ics"), std::string::npos);
}

TEST_F(CalendarQueryTest, ATimeRangeIsWrittenInUTCWithItsTime) {
  Serve(Response("/jo/work/e.ics", ETag("1")), Response("/jo/work/e.ics", ETag("1") + CalendarData(kEvent)));
  const TDateTime start = EncodeDateTime(2024, 1, 8, 9, 30, 0, 0);
  const TDateTime end = EncodeDateTime(2024, 1, 15, 0, 0, 0, 0);
  const std::string range = "       <C:time-range start=\"20240108T093000Z\" end=\"20240115T000000Z\"/>\r\n";
  calendar_.LoadEvents(start, end);
  EXPECT_EQ(calendar_.EventCount(), 1);
  EXPECT_FALSE(calendar_.GetEvent(0)->ETagOnly());
  const std::string query = server_->Requests("REPORT").at(0).Body;
  EXPECT_NE(query.find("     <C:comp-filter name=\"VEVENT\">\r\n" + range + "     </C:comp-filter>\r\n"),
            std::string::npos)
      << query;

  calendar_.LoadEventsETags(start, end);
  ASSERT_EQ(server_->Requests("REPORT").size(), 3u);  // no multiget for entity tags
  EXPECT_NE(server_->Requests("REPORT").back().Body.find(range), std::string::npos);
  EXPECT_TRUE(calendar_.GetEvent(0)->ETagOnly());
}

TEST_F(CalendarQueryTest, ATimeRangeThatCannotBeWrittenIsRefusedBeforeAnything) {
  Serve(Response("/jo/work/e.ics", ETag("1")), "");
  const TDateTime fine = EncodeDateTime(2024, 1, 8, 0, 0, 0, 0);
  for (TDateTime bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300,
                        EncodeDate(1, 1, 1) - 1, EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)}) {
    SCOPED_TRACE(bad);
    calendar_.NewEvent();
    EXPECT_THROW(calendar_.LoadEvents(bad, fine), EConvertError);
    EXPECT_THROW(calendar_.LoadEventsETags(fine, bad), EConvertError);
    EXPECT_EQ(calendar_.EventCount(), 1);
    calendar_.ClearEvents();
  }
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(CalendarQueryTest, AnAnswerThatDidNotArriveWholeRaises) {
  const FakeReply listing = FakeReply::MultiStatus(MultiStatus(Response("/jo/work/e.ics", ETag("1"))));
  const FakeReply listingTwo =
      FakeReply::MultiStatus(MultiStatus(Response("/jo/work/e.ics", ETag("1")) + Response("/jo/work/f.ics", ETag("2"))));
  const FakeReply fetchedOne = FakeReply::MultiStatus(MultiStatus(
      Response("/jo/work/e.ics", ETag("1") + CalendarData(kEvent)) +
      "<D:response><D:href>/jo/work/f.ics</D:href><D:status>HTTP/1.1 404 Not Found</D:status></D:response>"));
  const FakeReply empty = FakeReply::Answer(200, "OK");
  FakeReply cutShort = FakeReply::MultiStatus(MultiStatus(Response("/jo/work/e.ics", ETag("1") + CalendarData(kEvent))));
  cutShort.Bytes.resize(cutShort.Bytes.size() - 40);  // Content-Length promises more
  const FakeReply truncated = FakeReply::MultiStatus(MultiStatus(
      Response("/jo/work/e.ics", ETag("1")) +
      "<D:response><D:href>/jo/work/</D:href><D:status>HTTP/1.1 507 Insufficient Storage</D:status></D:response>"));
  const FakeReply missing = FakeReply::MultiStatus(
      MultiStatus("<D:response><D:href>/jo/work/</D:href><D:status>HTTP/1.1 404 Not Found</D:status></D:response>"));
  struct Case {
    const char* name;
    FakeReply query;
    FakeReply multiget;
  } cases[] = {
      {"query closed", FakeReply::CloseWithoutAnswer(), listing},
      {"multiget closed", listing, FakeReply::CloseWithoutAnswer()},
      {"multiget cut short", listing, cutShort},
      {"query cut short by the server", truncated, listing},
      {"collection missing", missing, listing},
      {"query answered with an empty page", empty, listing},
      {"multiget answered with an empty page", listing, empty},
      {"multiget leaves a listed resource out", listingTwo, fetchedOne},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve([&](const FakeRequest& r) { return IsQuery(r) ? c.query : c.multiget; });
    EXPECT_ANY_THROW(calendar_.LoadEvents(0));
  }
  Serve([&](const FakeRequest&) { return FakeReply::CloseWithoutAnswer(); });
  EXPECT_THROW(calendar_.LoadTasksETags(), EIncompleteListing);

  // A single-request multiget's answer must be a multistatus too.
  Serve([&](const FakeRequest&) { return FakeReply::Answer(200, "OK", {}, MultiStatus("")); });
  calendar_.NewEvent()->SetGetOnNextMultiget(true);
  EXPECT_THROW(calendar_.MultiGetEvents(), http::EIdHTTPProtocolException);
}

// A stop ends the work running at that moment; a listing made afterwards must not end quietly
// at its first response.
TEST_F(CalendarQueryTest, AnEarlierStopDoesNotCutALaterListingShort) {
  Serve(Response("/jo/work/a.ics", ETag("1")) + Response("/jo/work/b.ics", ETag("2")),
        Response("/jo/work/a.ics", ETag("1") + CalendarData(kEvent)) +
            Response("/jo/work/b.ics", ETag("2") + CalendarData(kEvent)));
  calendar_.StopAllThreads();
  calendar_.LoadEvents(0);
  EXPECT_EQ(calendar_.EventCount(), 2);
}

TEST_F(CalendarQueryTest, MultiGetFetchesTheFlaggedEntriesInOneRequest) {
  Serve("", Response("/jo/work/a.ics", ETag("1") + CalendarData(kEvent)) +
                "<D:response><D:href>/jo/work/gone.ics</D:href><D:status>HTTP/1.1 404 Not Found</D:status></D:response>");
  calendar_.MultiGetEvents();
  EXPECT_TRUE(server_->Requests().empty());  // nothing flagged

  TCDEvent* fetched = calendar_.NewEvent();
  fetched->SetHRef("/jo/work/a.ics");
  TCDEvent* gone = calendar_.NewEvent();
  gone->SetHRef("/jo/work/gone.ics");
  TCDEvent* left = calendar_.NewEvent();
  for (TCDEvent* event : {fetched, gone}) event->SetGetOnNextMultiget(true);
  calendar_.MultiGetEvents();
  const auto requests = server_->Requests("REPORT");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].Body.find("/jo/work/gone.ics"), std::string::npos);
  EXPECT_EQ(requests[0].Body.find(left->HRef()), std::string::npos);
  EXPECT_EQ(fetched->Title(), "Meeting");
  EXPECT_TRUE(fetched->Loaded());
  EXPECT_FALSE(gone->Loaded());
  EXPECT_FALSE(gone->GetOnNextMultiget());
  EXPECT_EQ(calendar_.EventCount(), 3);

  // A task list's resource that turns out to be an event lands among the events.
  TCDTask* task = calendar_.NewTask();
  task->SetHRef("/jo/work/a.ics");
  task->SetGetOnNextMultiget(true);
  calendar_.MultiGetTasks();
  EXPECT_EQ(server_->Requests("REPORT").size(), 2u);
  EXPECT_FALSE(task->Loaded());
}

TEST_F(CalendarQueryTest, AMultiGetOfAnHRefThatNamesNoResourceIsRefusedBeforeAnything) {
  Serve("", "");
  TCDEvent* fine = calendar_.NewEvent();
  fine->SetGetOnNextMultiget(true);
  TCDEvent* bad = calendar_.NewEvent();
  bad->SetGetOnNextMultiget(true);
  for (const char* href : {"/jo/work/", "/jo/work/..", "/jo/work/%2e", ""}) {
    SCOPED_TRACE(href);
    bad->SetHRef(href);
    EXPECT_THROW(calendar_.MultiGetEvents(), Exception);
    EXPECT_TRUE(fine->GetOnNextMultiget());
  }
  bad->SetGetOnNextMultiget(false);
  calendar_.SetBaseURL(" ");
  try {
    calendar_.MultiGetEvents();
    ADD_FAILURE() << "accepted";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Base URL can not be empty");
  }
  EXPECT_TRUE(fine->GetOnNextMultiget());
  EXPECT_TRUE(server_->Requests().empty());
}

}  // namespace
}  // namespace qb
