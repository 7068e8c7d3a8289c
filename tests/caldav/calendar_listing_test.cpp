// The entity-tag listing of a collection, the item lists, and the reading of multistatus
// answers with calendar data.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "caldav/caldav_client.h"
#include "foundation/date_time.h"
#include "platform/rtl/text.h"
#include "tests/caldav/dav_test_support.h"
#include "tests/caldav/item_test_support.h"
#include "tests/support/fake_http_server.h"

namespace qb {
namespace {

using test::CalendarData;
using test::DAVFixture;
using test::FakeHttpServer;
using test::FakeReply;
using test::FakeRequest;
using test::MultiStatus;
using test::Response;

const std::string kEvent = test::ItemText("VEVENT", "e1", "DTSTART:20240105T100000Z\r\nSUMMARY:Meeting\r\n");
const std::string kTask = test::ItemText("VTODO", "t1", "SUMMARY:Call back\r\n");

// The collection of the answers below that no server serves.
constexpr char kCollection[] = "http://127.0.0.1/c/";

// A client whose collection is served with one listing answer.
class CalendarListingTest : public ::testing::Test {
 protected:
  // Replaces the served answer and the server together: the old server is destroyed before reply_
  // changes, a new one answers every request with reply_, and the base URL is set again because
  // the new server may listen on another port. Requests() therefore holds only the requests made
  // since this call.
  void Serve(FakeReply reply, std::string_view collection = "/jo/work/") {
    server_.reset();  // its threads read the reply
    reply_ = std::move(reply);
    server_ = std::make_unique<FakeHttpServer>([this](const FakeRequest&) { return reply_; });
    calendar_.SetBaseURL(server_->URL(collection));
  }

  // The one answer every request gets; kept in the fixture so the server's lambda reads it through
  // this.
  FakeReply reply_;
  std::unique_ptr<FakeHttpServer> server_;
  // Shared by every iteration of a loop in a test, so each LoadAllItemsETags call must rebuild the
  // lists rather than add to what an earlier listing left.
  TCDCalendar calendar_;
};

// --- LoadAllItemsETags --------------------------------------------------------------------

TEST_F(CalendarListingTest, TheReferenceServersListingsBecomeEntityTagOnlyItems) {
  // One expected result per fixture: where the fixture's hrefs live, and what the first listed
  // resource must carry.
  struct Case {
    const char* fixture;
    const char* collection;
    const char* firstHRef;
    const char* firstETag;
    bool lastModified;  // Radicale gives getlastmodified, Xandikos never does
  } cases[] = {
      {"radicale_etags.xml", "/qbtest/work/", "/qbtest/work/td1.ics",
       "\"3469f157cd9fb16e7dff70e8b18dc930d9f2c40d54a63dd01c5f5c648ce0983b\"", true},
      {"xandikos_etags.xml", "/user/calendars/calendar/", "/user/calendars/calendar/ev1.ics",
       "\"736e2da1dedaf3a29e513936fa5e382293bbb801\"", false},
  };
  // Each fixture is served under its own collection path, so that its absolute hrefs resolve
  // inside the collection.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    Serve(FakeReply::MultiStatus(DAVFixture(c.fixture)), c.collection);
    calendar_.LoadAllItemsETags();
    ASSERT_EQ(calendar_.ItemsCount(), 2);  // the collection itself is left out
    const TCDItem* item = calendar_.GetItem(0);
    // The first resource is only fetched by entity tag, not read, so it must be marked ETagOnly.
    EXPECT_EQ(item->HRef(), server_->URL(c.firstHRef));  // resolved against the collection's URL
    EXPECT_EQ(item->ETag(), c.firstETag);
    EXPECT_TRUE(item->ETagOnly());
    // A resource without getlastmodified reads as time 0.
    EXPECT_EQ(item->LastModified(), c.lastModified ? EncodeDateTime(2026, 12, 13, 15, 43, 6, 0) : 0);
    // Both fixtures list only ".ics" names, so new resources are named with ".ics".
    EXPECT_EQ(calendar_.UsedExtension(), ".ics");

    // The listing asks only for getetag and getlastmodified at Depth 1, never for calendar data.
    // The body is compared byte for byte, CR LF line ends and indentation included.
    const auto request = server_->Requests().back();
    EXPECT_EQ(request.Method, "PROPFIND");
    EXPECT_EQ(request.Header("Depth"), "1");
    EXPECT_EQ(request.Body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<D:propfind xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
              "  <D:prop>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n  </D:prop>\r\n</D:propfind>");
  }
}

TEST_F(CalendarListingTest, OnlyResourcesThatCanBeWrittenOnTheirOwnAreListed) {
  Serve(FakeReply::MultiStatus(MultiStatus(
      Response("/jo/work/", "<D:getetag>\"c\"</D:getetag>") +                // the collection
      Response("/jo/work/sub/", "<D:getetag>\"s\"</D:getetag>") +            // a sub-collection
      Response("plain.ics", "<D:getetag>\"p\"</D:getetag>") +                // no "/" at all
      Response("/jo/work/..", "") + Response("/jo/work/.", "") +              // would reach the collection
      Response("/jo/work/%2E%2e", "") +
      "<D:response><D:href>/jo/work/gone.ics</D:href><D:status>HTTP/1.1 404 Not Found</D:status></D:response>" +
      Response("/jo/work/twice.ics", "") + Response("/jo/work/twice.ics", "<D:getetag>\"2\"</D:getetag>") +
      Response("./tw%69ce.ics", "<D:getetag>\"3\"</D:getetag>") +  // the same resource again
      Response("/jo/work/Mail.EML", "<D:getlastmodified>not a date</D:getlastmodified>"))));
  calendar_.LoadAllItemsETags();
  // Only the three resources that can be written on their own remain, in listing order.
  ASSERT_EQ(calendar_.ItemsCount(), 3);
  EXPECT_EQ(calendar_.GetItem(0)->HRef(), server_->URL("/jo/work/plain.ics"));
  // The ID is the resource's name inside the collection, without the collection path.
  EXPECT_EQ(calendar_.GetItem(0)->ID(), "plain.ics");
  // Item 1 is the first twice.ics, listed with no properties; the later duplicate's tag "2" never
  // replaces it.
  EXPECT_EQ(calendar_.GetItem(1)->ETag(), "");  // no getetag
  // An unparsable getlastmodified reads as 0 rather than failing the listing.
  EXPECT_EQ(calendar_.GetItem(2)->LastModified(), 0);
  // Mail.EML holds ".eml" in upper case; the stored extension is lower case.
  EXPECT_EQ(calendar_.UsedExtension(), ".eml");
  EXPECT_EQ(calendar_.FindItemByHRef(server_->URL("/jo/work/twice.ics")), calendar_.GetItem(1));  // listed first
  // Hrefs are compared with letter case, so TWICE.ics finds nothing.
  EXPECT_EQ(calendar_.FindItemByHRef(server_->URL("/jo/work/TWICE.ics")), nullptr);
  // Indexes outside 0..ItemsCount()-1 throw at both ends.
  EXPECT_THROW(calendar_.GetItem(3), EListError);
  EXPECT_THROW(calendar_.GetItem(-1), EListError);
}

// New resources are named like the listed ones: ".eml" when a listed href holds it anywhere,
// in any letter case, else ".ics".
TEST_F(CalendarListingTest, NewResourcesTakeTheExtensionOfTheListedOnes) {
  // Traced: "a.EmL" and "a..eml" give ".eml"; "x.emlx.ics" gives ".eml" because ".eml" appears
  // inside it; "a.em", "a." and "eml" (no dot) give ".ics".
  const struct {
    const char* href;
    const char* extension;
  } cases[] = {
      {"/jo/work/a.ics", ".ics"},  {"/jo/work/a.eml", ".eml"}, {"/jo/work/a.EmL", ".eml"},
      {"/jo/work/a..eml", ".eml"}, {"/jo/work/a.em", ".ics"},  {"/jo/work/a.e", ".ics"},
      {"/jo/work/a.", ".ics"},     {"/jo/work/eml", ".ics"},   {"/jo/work/x.emlx.ics", ".eml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.href);
    // calendar_ keeps the previous case's extension, so a listing with one ".ics" member after an
    // ".eml" case shows that each listing sets the extension anew.
    Serve(FakeReply::MultiStatus(MultiStatus(Response(c.href, "<D:getetag>\"1\"</D:getetag>"))));
    calendar_.LoadAllItemsETags();
    ASSERT_EQ(calendar_.ItemsCount(), 1);
    EXPECT_EQ(calendar_.UsedExtension(), c.extension);
  }
}

// Of several members the last one listed names new resources; responses that list no member of
// its own (the collection, a member again under another spelling) leave no mark.
TEST_F(CalendarListingTest, NewResourcesTakeTheExtensionOfTheLastListedMember) {
  // Traced: in {a.ics, b.eml, ./a.ics, sub/} the last two are a duplicate and a sub-collection, so
  // b.eml decides and the result is ".eml"; {collection, sub/} lists no member and leaves the
  // ".ics" set before the listing.
  const struct {
    std::vector<const char*> hrefs;
    const char* extension;
  } cases[] = {
      {{"/jo/work/a.eml", "/jo/work/b.ics"}, ".ics"},
      {{"/jo/work/a.ics", "/jo/work/b.eml"}, ".eml"},
      {{"/jo/work/a.ics", "/jo/work/b.eml", "/jo/work/"}, ".eml"},
      {{"/jo/work/a.ics", "/jo/work/b.eml", "./a.ics", "/jo/work/sub/"}, ".eml"},
      {{"/jo/work/", "/jo/work/sub/"}, ".ics"},
  };
  for (const auto& c : cases) {
    std::string responses, trace;
    for (const char* href : c.hrefs) {
      responses += Response(href, "<D:getetag>\"1\"</D:getetag>");
      trace += std::string(href) + " ";
    }
    SCOPED_TRACE(trace);
    // Reset before each case so that a listing without members shows whether it keeps the prior
    // value.
    calendar_.SetUsedExtension(".ics");
    Serve(FakeReply::MultiStatus(MultiStatus(responses)));
    calendar_.LoadAllItemsETags();
    EXPECT_EQ(calendar_.UsedExtension(), c.extension);
  }
}

// Members are judged on their resolved URLs against the collection URL that answered, after its
// redirects, and a server may name itself by another of its names; a resource that still lies
// outside fails the listing, naming its href: a listing that left its members out would read as
// a collection whose resources were all deleted.
TEST_F(CalendarListingTest, MembersAreJudgedAgainstTheURLThatAnsweredAndAnOutsiderFailsTheListing) {
  std::string outside;  // the href the listing names elsewhere; '' for none
  std::string member;   // how the listing names a.ics
  // Requests for /old/cal/ are redirected with 301 to /new/cal/; every other request is answered
  // with the collection, a.ics under the spelling in member, ./b.ics, and the outsider when there
  // is one. The lambda captures by reference, so each case changes the answer without a new
  // server.
  FakeHttpServer server([&](const FakeRequest& r) {
    if (r.Target == "/old/cal/") return FakeReply::Redirect(301, "/new/cal/");
    return FakeReply::MultiStatus(MultiStatus(Response("/new/cal/", "") + Response(member, "<D:getetag>\"a\"</D:getetag>") +
                                              Response("./b.ics", "<D:getetag>\"b\"</D:getetag>") +
                                              (outside.empty() ? "" : Response(outside, ""))));
  });
  // The port lets a case spell this same server by another host name or scheme.
  const std::string port = std::to_string(server.Port());
  struct Case {
    std::string member;
    std::string outside;
  } cases[] = {
      {"/new/cal/a.ics", ""},
      {"a.ics", ""},
      {"http://localhost:" + port + "/new/cal/a.ics", ""},  // the server by another name
      {"/new/cal/a.ics", "/old/cal/c.ics"},
      {"/new/cal/a.ics", "/new/cal/sub/c.ics"},
      {"/new/cal/a.ics", "https://127.0.0.1:" + port + "/new/cal/c.ics"},
      {"/new/cal/a.ics", "http://localhost:1/new/cal/c.ics"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member + " " + c.outside);
    member = c.member;
    outside = c.outside;
    // A fresh calendar per case, so a failure cannot leave items from an earlier case behind.
    TCDCalendar calendar;
    // The base URL names the old path; the listing follows the redirect and judges members against
    // /new/cal/.
    calendar.SetBaseURL(server.URL("/old/cal/"));
    if (!c.outside.empty()) {
      try {
        calendar.LoadAllItemsETags();
        ADD_FAILURE() << "an href outside the collection was left out";
      } catch (const Exception& e) {
        // The failure message must contain the outsider's href as the listing spelled it.
        EXPECT_NE(std::string(e.what()).find(c.outside), std::string::npos) << e.what();
      }
      // A failed listing leaves no partial list.
      EXPECT_EQ(calendar.ItemsCount(), 0);
      continue;
    }
    calendar.LoadAllItemsETags();
    ASSERT_EQ(calendar.ItemsCount(), 2);
    // Addressed through the URL that answered, by the name the client reached it under.
    EXPECT_EQ(calendar.GetItem(0)->HRef(), server.URL("/new/cal/a.ics"));
    EXPECT_EQ(calendar.GetItem(0)->ETag(), "\"a\"");
    // ./b.ics resolves against the URL that answered, /new/cal/, not against the configured
    // /old/cal/.
    EXPECT_EQ(calendar.GetItem(1)->HRef(), server.URL("/new/cal/b.ics"));
  }
}

// Three ways a listing arrives incomplete: the connection closes with no answer, the body falls
// short of its Content-Length, or the multistatus itself reports 507 for the collection.
TEST_F(CalendarListingTest, AListingThatDidNotArriveWholeIsNeverTakenForTheCollection) {
  const std::string whole = MultiStatus(Response("/jo/work/a.ics", "<D:getetag>\"a\"</D:getetag>") +
                                        Response("/jo/work/b.ics", "<D:getetag>\"b\"</D:getetag>"));
  FakeReply cutShort = FakeReply::MultiStatus(whole);
  cutShort.Bytes.resize(cutShort.Bytes.size() - 40);  // Content-Length promises more
  const FakeReply truncated = FakeReply::MultiStatus(MultiStatus(
      Response("/jo/work/a.ics", "") +
      "<D:response><D:href>/jo/work/</D:href><D:status>HTTP/1.1 507 Insufficient Storage</D:status></D:response>"));
  for (const FakeReply& reply : {FakeReply::CloseWithoutAnswer(), cutShort, truncated}) {
    Serve(reply);
    // An event made beforehand shows that a failed listing empties the event list too.
    calendar_.NewEvent();
    EXPECT_THROW(calendar_.LoadAllItemsETags(), EIncompleteListing);
    // The items, events and tasks are all empty after each failure.
    EXPECT_EQ(calendar_.ItemsCount() + calendar_.EventCount() + calendar_.TaskCount(), 0);
  }
}

// A 2xx answer that is no multistatus lists nothing: it fails with its status line.
TEST_F(CalendarListingTest, AListingAnsweredWithoutAMultistatusFailsWithItsStatusLine) {
  // Each 2xx answer here lacks a multistatus: an HTML login page, empty 200 and 204 answers, and a
  // 207 whose root element is a prop.
  struct Case {
    FakeReply reply;
    const char* message;
  } cases[] = {
      {FakeReply::Answer(200, "OK", {"Content-Type: text/html"}, "<html><body>Please log in</body></html>"),
       "HTTP/1.1 200 OK"},
      {FakeReply::Answer(200, "OK"), "HTTP/1.1 200 OK"},
      {FakeReply::Answer(204, "No Content"), "HTTP/1.1 204 No Content"},
      {FakeReply::MultiStatus("<D:prop xmlns:D=\"DAV:\"/>"), "HTTP/1.1 207 Multi-Status"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Serve(c.reply);
    try {
      calendar_.LoadAllItemsETags();
      ADD_FAILURE() << "no failure";
    } catch (const http::EIdHTTPProtocolException& e) {
      // The message is exactly the status line, protocol version included.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// The task made beforehand shows that the lists are emptied before the base URL is checked.
TEST_F(CalendarListingTest, AnEmptyBaseURLIsRefusedAfterTheListsAreEmptied) {
  Serve(FakeReply::MultiStatus(MultiStatus("")));
  calendar_.NewTask();
  // A base URL of one blank counts as empty.
  calendar_.SetBaseURL(" ");
  try {
    calendar_.LoadAllItemsETags();
    ADD_FAILURE() << "accepted";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Base URL can not be empty");
  }
  EXPECT_EQ(calendar_.TaskCount(), 0);
  // The refusal comes before any request reaches the server.
  EXPECT_TRUE(server_->Requests().empty());
}

// --- the lists ------------------------------------------------------------------------------

TEST_F(CalendarListingTest, NewEntriesAreAppendedAndFoundFromTheLast) {
  // No server is needed: new entries are named locally.
  calendar_.SetBaseURL("https://dav.example.com/jo/work/");
  TCDEvent* event = calendar_.NewEvent();
  TCDTask* first = calendar_.NewTask();
  TCDTask* second = calendar_.NewTask();
  EXPECT_EQ(calendar_.EventCount(), 1);
  EXPECT_EQ(calendar_.GetEvent(0), event);
  // A new href lies under the base URL and ends in the used extension, ".ics" by default.
  EXPECT_TRUE(StartsWith(event->HRef(), "https://dav.example.com/jo/work/"));
  EXPECT_TRUE(EndsWith(event->HRef(), ".ics"));
  // Two tasks now share one href; lookup searches from the last entry, so the second is found.
  second->SetHRef(first->HRef());
  EXPECT_EQ(calendar_.FindTaskByHRef(first->HRef()), second);
  // After SetHRef the second task's ID equals the first's, and the search from the end returns
  // index 1, not 0.
  EXPECT_EQ(calendar_.IndexOfTask(first->ID()), 1);
  EXPECT_EQ(calendar_.IndexOfTask("none.ics"), -1);
  // Events and tasks are separate lists: a task's href is not found among events.
  EXPECT_EQ(calendar_.FindEventByHRef(first->HRef()), nullptr);

  // The store and delete marks set here are cleared by the two reset calls.
  event->Store(true);
  first->Delete(true);
  calendar_.ResetEventsStoring();
  calendar_.ResetTasksStoring();
  EXPECT_FALSE(event->ToStore());
  EXPECT_FALSE(first->ToDelete());
  // Clearing the tasks makes index 0 out of range.
  calendar_.ClearTasks();
  EXPECT_EQ(calendar_.TaskCount(), 0);
  EXPECT_THROW(calendar_.GetTask(0), EListError);
}

// A listed resource that the synchronisation knows as an event or task keeps the address, entity
// tag and time of its listing; only new resources draw a name.
TEST_F(CalendarListingTest, EntriesForListedItemsKeepTheirListedAddress) {
  // The listed event's name holds an escaped blank and a modification time; the task has an entity
  // tag only.
  Serve(FakeReply::MultiStatus(MultiStatus(
            Response("/c/e%20one.ics", "<D:getetag>\"1\"</D:getetag>"
                                       "<D:getlastmodified>Sun, 13 Dec 2026 15:43:06 GMT</D:getlastmodified>") +
            Response("/c/t.ics", "<D:getetag>\"2\"</D:getetag>"))),
        "/c/");
  calendar_.LoadAllItemsETags();
  ASSERT_EQ(calendar_.ItemsCount(), 2);
  const TCDItem& listedEvent = *calendar_.GetItem(0);
  const TCDItem& listedTask = *calendar_.GetItem(1);
  // The entries take the listed href, entity tag and time, instead of drawing new names.
  TCDEvent* event = calendar_.NewEventAt(listedEvent);
  TCDTask* task = calendar_.NewTaskAt(listedTask);
  // The href keeps the %20 escape exactly as listed.
  EXPECT_EQ(event->HRef(), server_->URL("/c/e%20one.ics"));
  EXPECT_EQ(event->ETag(), "\"1\"");
  EXPECT_EQ(event->LastModified(), EncodeDateTime(2026, 12, 13, 15, 43, 6, 0));
  EXPECT_TRUE(event->ETagOnly());
  EXPECT_EQ(task->HRef(), listedTask.HRef());
  EXPECT_EQ(task->ETag(), "\"2\"");
  EXPECT_EQ(calendar_.FindEventByHRef(listedEvent.HRef()), event);
  EXPECT_EQ(calendar_.FindTaskByHRef(server_->URL("/c/t.ics")), task);
  EXPECT_EQ(calendar_.FindEventByHRef(listedTask.HRef()), nullptr);
  // Until its text arrives, the entry holds a new resource's text under the listed name.
  EXPECT_NE(event->iCal().find("UID:e%20one\r\n"), std::string::npos);
  EXPECT_NE(task->iCal().find("BEGIN:VTODO\r\n"), std::string::npos);
}

TEST_F(CalendarListingTest, NewResourcesNeverShareAnAddress) {
  // Made within a second, thousands of names would often draw the same random part.
  calendar_.SetBaseURL("https://dav.example.com/jo/work/");
  std::set<std::string> hrefs;
  // Events and tasks draw from one name space: 1500 of each must give 3000 distinct hrefs.
  for (int i = 0; i < 1500; ++i) hrefs.insert(calendar_.NewEvent()->HRef());
  for (int i = 0; i < 1500; ++i) hrefs.insert(calendar_.NewTask()->HRef());
  EXPECT_EQ(hrefs.size(), 3000u);
}

// --- ParseMultistatus -----------------------------------------------------------------------

TEST_F(CalendarListingTest, TheReferenceServersMultigetAnswersFillEventsAndTasks) {
  // The fixtures are parsed directly, with no server; each base URL matches the fixture's
  // collection.
  for (const auto& [fixture, collection] : {std::pair{"radicale_multiget.xml", "/qbtest/work/"},
                                            std::pair{"xandikos_multiget.xml", "/user/calendars/calendar/"}}) {
    SCOPED_TRACE(fixture);
    TCDCalendar calendar;
    calendar.SetBaseURL(std::string("http://127.0.0.1") + collection);
    // "none" shows that, with no query text, the collect string is left untouched.
    std::string collect = "none";
    // Since time 0 drops nothing; true makes resources without calendar data events.
    calendar.ParseMultistatus("", DAVFixture(fixture), true, 0, collect);
    ASSERT_EQ(calendar.EventCount(), 1);  // the missing resource's 404 response adds nothing
    ASSERT_EQ(calendar.TaskCount(), 1);
    EXPECT_EQ(calendar.GetEvent(0)->Title(), "First");
    EXPECT_FALSE(calendar.GetEvent(0)->ETagOnly());
    // Parsed calendar data makes an entry stored and no longer entity-tag-only.
    EXPECT_TRUE(calendar.GetEvent(0)->Stored());
    EXPECT_EQ(calendar.GetTask(0)->Title(), "Task one");
    EXPECT_TRUE(StartsWith(calendar.GetTask(0)->ETag(), "\""));
    EXPECT_EQ(collect, "none");
  }
}

TEST_F(CalendarListingTest, TheKindOfAResourceComesFromItsComponent) {
  // The description names BEGIN:VEVENT only inside an escaped text line, so the resource must stay
  // a task.
  const std::string taskMentioningEvents =
      test::ItemText("VTODO", "t2", "DESCRIPTION:copy the VEVENT\\nBEGIN:VEVENT lines\r\n");
  TCDCalendar calendar;
  calendar.SetBaseURL(kCollection);
  std::string collect = "none";
  calendar.ParseMultistatus("",
                            MultiStatus(Response("/c/t.ics", CalendarData(kTask)) +
                                        Response("/c/t2.ics", CalendarData(taskMentioningEvents)) +
                                        Response("/c/e.ics", CalendarData(kEvent)) +
                                        Response("/c/bare.ics", "<D:getetag>\"b\"</D:getetag>")),
                            true, 0, collect);
  ASSERT_EQ(calendar.TaskCount(), 2);
  ASSERT_EQ(calendar.EventCount(), 2);
  // Events keep answer order: e.ics, then bare.ics, which has no data.
  EXPECT_EQ(calendar.GetEvent(0)->HRef(), "http://127.0.0.1/c/e.ics");
  // Without calendar data, an entity-tag-only entry of the default kind.
  EXPECT_EQ(calendar.GetEvent(1)->HRef(), "http://127.0.0.1/c/bare.ics");
  EXPECT_TRUE(calendar.GetEvent(1)->ETagOnly());
  EXPECT_EQ(calendar.GetEvent(1)->ETag(), "\"b\"");

  std::string tasks = "none";
  // With false, a response without data becomes a task, so the task count rises to 3.
  calendar.ParseMultistatus("", MultiStatus(Response("/c/bare2.ics", "")), false, 0, tasks);
  EXPECT_EQ(calendar.TaskCount(), 3);
}

// The event line is looked for in every line of the text, whatever ends it and whatever blanks
// and control characters stand around it.
TEST_F(CalendarListingTest, AnEventLineIsFoundWhereverItStandsAndHoweverItsLineEnds) {
  // A time zone block placed before the event, so BEGIN:VEVENT is not the first component after
  // the calendar header.
  const std::string zone =
      "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
      "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  struct Case {
    const char* name;
    std::string text;
    bool event;
  } cases[] = {
      {"CR LF", kEvent, true},
      {"LF only", StringReplace(kEvent, "\r\n", "\n"), true},
      {"CR only", StringReplace(kEvent, "\r\n", "\r"), true},
      {"after a zone block", StringReplace(kEvent, "BEGIN:VEVENT", zone + "BEGIN:VEVENT"), true},
      {"lower case, blanks and a TAB around it", StringReplace(kEvent, "BEGIN:VEVENT", " \tbegin:vevent \t"), true},
      {"the last line, without line end", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT", true},
      {"a longer component name", StringReplace(kEvent, "BEGIN:VEVENT", "BEGIN:VEVENTS"), false},
      {"inside another line", StringReplace(kTask, "SUMMARY:", "SUMMARY:BEGIN:VEVENT "), false},
      {"a task", kTask, false},
      {"a text of blanks and line ends", " \r\n\t\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCDCalendar calendar;
    calendar.SetBaseURL(kCollection);
    std::string collect = "none";
    // Written as a character reference, a CR reaches the calendar data as it is: the XML reader
    // changes the line ends it reads.
    const std::string data = StringReplace(c.text, "\r", "&#13;");
    // Each case must give exactly one outcome: an event, a task, or an entry in unreadable.
    // Passing this list, the call must return rather than throw.
    std::vector<TLoadFailure> unreadable;
    // The default kind passed is the opposite of the expected one, so only finding the event line
    // can make an event.
    calendar.ParseMultistatus("", MultiStatus(Response("/c/r.ics", CalendarData(data))), !c.event, 0, collect,
                              &unreadable);
    EXPECT_EQ(calendar.EventCount() + calendar.TaskCount() + static_cast<int>(unreadable.size()), 1);
    if (c.event) EXPECT_EQ(calendar.TaskCount(), 0);
    else EXPECT_EQ(calendar.EventCount(), 0);
  }
}

// A listing, a first fetch without an entity tag, then a fetch with tag "2" and a changed summary
// for the same href.
TEST_F(CalendarListingTest, ARefetchUpdatesTheEntryAndMarksItsListedItem) {
  Serve(FakeReply::MultiStatus(MultiStatus(Response("/c/e.ics", "<D:getetag>\"1\"</D:getetag>"))), "/c/");
  calendar_.LoadAllItemsETags();
  std::string collect = "none";
  calendar_.ParseMultistatus("", MultiStatus(Response("/c/e.ics", CalendarData(kEvent))), true, 0, collect);
  const std::string changed = test::ItemText("VEVENT", "e1", "SUMMARY:Moved\r\n");
  calendar_.ParseMultistatus(
      "", MultiStatus(Response("/c/e.ics", "<D:getetag>\"2\"</D:getetag>" + CalendarData(changed))), true, 0, collect);
  // The second fetch updates the existing event instead of adding one.
  ASSERT_EQ(calendar_.EventCount(), 1);
  EXPECT_EQ(calendar_.GetEvent(0)->Title(), "Moved");
  EXPECT_EQ(calendar_.GetEvent(0)->ETag(), "\"2\"");
  EXPECT_TRUE(calendar_.GetEvent(0)->Loaded());
  // The fetch also marks the listed item from the first listing as loaded.
  EXPECT_TRUE(calendar_.GetItem(0)->Loaded());
}

// Traced: since 0 keeps all three; since 2 Jan 10:00 drops old.ics but keeps same.ics, whose time
// equals it; since 2030 keeps only unknown.ics, whose time is not known.
TEST_F(CalendarListingTest, TheSinceTimeDropsOnlyResourcesKnownToBeOlder) {
  const std::string answer = MultiStatus(
      Response("/c/old.ics", "<D:getlastmodified>Mon, 01 Jan 2024 10:00:00 GMT</D:getlastmodified>" + CalendarData(kEvent)) +
      Response("/c/same.ics", "<D:getlastmodified>Tue, 02 Jan 2024 10:00:00 GMT</D:getlastmodified>" + CalendarData(kEvent)) +
      Response("/c/unknown.ics", CalendarData(kEvent)));
  struct Case {
    TDateTime since;
    int events;
  } cases[] = {{0, 3}, {EncodeDateTime(2024, 1, 2, 10, 0, 0, 0), 2}, {EncodeDateTime(2030, 1, 1, 0, 0, 0, 0), 1}};
  for (const auto& c : cases) {
    TCDCalendar calendar;
    calendar.SetBaseURL(kCollection);
    std::string collect = "none";
    calendar.ParseMultistatus("", answer, true, c.since, collect);
    EXPECT_EQ(calendar.EventCount(), c.events) << c.since;
  }
}

// a&b.ics has no calendar data; e.ics has.
TEST_F(CalendarListingTest, ResponsesWithoutDataAreCollectedForAQueryOnly) {
  const std::string answer =
      MultiStatus(Response("/c/a&b.ics", "<D:getetag>\"1\"</D:getetag>") + Response("/c/e.ics", CalendarData(kEvent)));
  TCDCalendar calendar;
  calendar.SetBaseURL(kCollection);
  // Starts empty here, unlike the other tests.
  std::string collect;
  calendar.ParseMultistatus("", answer, true, 0, collect);
  // Without query text nothing is collected.
  EXPECT_EQ(collect, "");
  EXPECT_EQ(calendar.EventCount(), 1);
  calendar.ParseMultistatus("<C:calendar-query/>", answer, true, 0, collect);
  // With query text, each href without data is appended as an href element, XML-escaped (& becomes
  // &amp;), indented by four blanks and ended with CR LF.
  EXPECT_EQ(collect, "    <D:href>/c/a&amp;b.ics</D:href>\r\n");
  // The second parse of e.ics updates the entry already made instead of adding one.
  EXPECT_EQ(calendar.EventCount(), 1);
}

TEST_F(CalendarListingTest, AResourceThatCannotBeReadLeavesNoEntryBehind) {
  TCDCalendar calendar;
  calendar.SetBaseURL(kCollection);
  std::string collect = "none";
  // The empty calendar data throws; e.ics, parsed before it, stays, and empty.ics leaves nothing.
  EXPECT_ANY_THROW(calendar.ParseMultistatus(
      "", MultiStatus(Response("/c/e.ics", CalendarData(kEvent)) + Response("/c/empty.ics", CalendarData(""))), true,
      0, collect));
  ASSERT_EQ(calendar.EventCount() + calendar.TaskCount(), 1);
  EXPECT_EQ(calendar.GetEvent(0)->HRef(), "http://127.0.0.1/c/e.ics");
  // A multistatus cut off mid-element fails with the XML reader's exception.
  EXPECT_THROW(calendar.ParseMultistatus("", "<D:multistatus xmlns:D=\"DAV:\"><D:response>", true, 0, collect),
               EXMLException);
}

TEST_F(CalendarListingTest, AMultigetAnswerForAResourceElsewhereIsLeftOut) {
  TCDCalendar calendar;
  calendar.SetBaseURL(kCollection);
  std::string collect = "none";
  // Unlike the listing, a multiget answer for another path or another host is skipped without
  // failing.
  calendar.ParseMultistatus("",
                            MultiStatus(Response("/other/e.ics", CalendarData(kEvent)) +
                                        Response("https://elsewhere.example.com/c/t.ics", CalendarData(kTask)) +
                                        Response("/c/e.ics", CalendarData(kEvent))),
                            true, 0, collect);
  ASSERT_EQ(calendar.EventCount(), 1);
  EXPECT_EQ(calendar.GetEvent(0)->HRef(), "http://127.0.0.1/c/e.ics");
  EXPECT_EQ(calendar.TaskCount(), 0);
  // An answer that is not a multistatus still fails.
  EXPECT_THROW(calendar.ParseMultistatus("", "<html><body>Please log in</body></html>", true, 0, collect), Exception);
}

TEST_F(CalendarListingTest, ACancelledMultigetStopsReadingAnswers) {
  TCDCalendar calendar;
  calendar.SetBaseURL(kCollection);
  // Stopping the threads first makes the parse read no response at all.
  calendar.StopAllThreads();
  std::string collect = "none";
  calendar.ParseMultistatus("", MultiStatus(Response("/c/e.ics", CalendarData(kEvent))), true, 0, collect);
  EXPECT_EQ(calendar.EventCount(), 0);
}

}  // namespace
}  // namespace qb
