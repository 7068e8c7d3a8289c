// The collection at BaseURL itself: the resource-type test, its collection tag and display
// name, and the making and renaming of calendar collections, against a scripted server.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "caldav/caldav_client.h"
#include "platform/http/errors.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/property_routes.h"

namespace qb {
namespace {

using test::FakeHttpServer;
using test::FakeReply;
using test::FakeRequest;

// Builds a 207 body with one response for /jo/work/ whose single propstat holds the given
// properties under the given status; the default status makes them count as found, and a 404
// status makes them count as absent. The D, C and CS prefixes are all declared, so the props may
// use any of them.
std::string Answer(const std::string& props, const std::string& status = "HTTP/1.1 200 OK") {
  return "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
         "xmlns:CS=\"http://calendarserver.org/ns/\"><D:response><D:href>/jo/work/</D:href><D:propstat><D:prop>" +
         props + "</D:prop><D:status>" + status + "</D:status></D:propstat></D:response></D:multistatus>";
}

// The tests expect BaseURLIsCalendar to be true only when resourcetype holds both the collection
// and the CalDAV calendar element.
const std::string kCalendarType = "<D:resourcetype><D:collection/><C:calendar/></D:resourcetype>";

// The answers a PROPPATCH or MKCALENDAR may get: 207 with the status of each property.
FakeReply PropStat(const std::string& status) {
  // The href /jo/x/ matches none of the requests' targets, yet success or failure in these tests
  // follows the status alone.
  return FakeReply::MultiStatus(
      "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/jo/x/</D:href><D:propstat><D:prop><D:displayname/>"
      "</D:prop><D:status>" + status + "</D:status></D:propstat></D:response></D:multistatus>");
}

// Each test gets a fresh fixture, and Serve may run several times in one test while calendar_
// keeps whatever it has learned, such as the home set and its list of made collections.
class CollectionOpsTest : public ::testing::Test {
 protected:
  // Answers by method and, for a PROPFIND, by the property asked for.
  void Serve(std::map<std::string, FakeReply> replies) {
    // The old server is destroyed before the next one is built, so two never run at once.
    server_.reset();
    // Reply keys are "METHOD" or "PROPFIND property", and the list names the properties by which
    // one PROPFIND is told apart from another.
    server_ = std::make_unique<FakeHttpServer>(test::PropertyRoutes(
        std::move(replies),
        {"resourcetype", "getctag", "displayname", "current-user-principal", "calendar-home-set"}));
    // Every new server has its own URL, so the base URL is reset here; a test that needs another
    // path sets it again after Serve.
    calendar_.SetBaseURL(server_->URL("/jo/work/"));
  }

  // Discovery of the home set /jo/ through the principal /jo/.
  std::map<std::string, FakeReply> WithHomeSet(std::map<std::string, FakeReply> replies) {
    // Both discovery steps answer /jo/, so a calendar made afterwards lands directly under /jo/,
    // as the URL check in the task-calendar test shows.
    replies["PROPFIND current-user-principal"] =
        FakeReply::MultiStatus(Answer("<D:current-user-principal><D:href>/jo/</D:href></D:current-user-principal>"));
    replies["PROPFIND calendar-home-set"] =
        FakeReply::MultiStatus(Answer("<C:calendar-home-set><D:href>/jo/</D:href></C:calendar-home-set>"));
    return replies;
  }

  // Each Serve replaces this server, and the recorded requests belong to it, so counts taken after
  // a later Serve see only that server's requests.
  std::unique_ptr<FakeHttpServer> server_;
  TCDCalendar calendar_;
};

// Every answer but a real calendar, including bad XML and a dropped connection, yields false
// rather than an exception.
TEST_F(CollectionOpsTest, OnlyACalendarCollectionIsACalendar) {
  struct Case {
    const char* name;
    FakeReply reply;
    bool calendar;
  } cases[] = {
      {"calendar", FakeReply::MultiStatus(Answer(kCalendarType)), true},
      {"address book",
       FakeReply::MultiStatus(Answer("<D:resourcetype><D:collection/><A:addressbook "
                                     "xmlns:A=\"urn:ietf:params:xml:ns:carddav\"/></D:resourcetype>")),
       false},
      {"plain collection", FakeReply::MultiStatus(Answer("<D:resourcetype><D:collection/></D:resourcetype>")), false},
      {"type in a failing propstat", FakeReply::MultiStatus(Answer(kCalendarType, "HTTP/1.1 404 Not Found")), false},
      {"404", FakeReply::Answer(404, "Not Found"), false},
      {"not XML", FakeReply::MultiStatus("<html><body>login</body>"), false},
      {"closed", FakeReply::CloseWithoutAnswer(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve({{"PROPFIND resourcetype", c.reply}});
    EXPECT_EQ(calendar_.BaseURLIsCalendar(), c.calendar);
    // Serve builds a new server per case, so the first request is always this case's resourcetype
    // PROPFIND.
    const auto request = server_->Requests().at(0);
    EXPECT_EQ(request.Header("Depth"), "0");
    // The server compares the body byte for byte, so any change to its blanks or prologue breaks
    // this check.
    EXPECT_EQ(request.Body,
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"> <D:prop>  "
              "<D:resourcetype/> </D:prop></D:propfind>");
  }
  // A failed connection also yields false, unlike the read timeout in the next test.
  calendar_.SetBaseURL("http://127.0.0.1:1/jo/work/");  // nobody listens
  EXPECT_FALSE(calendar_.BaseURLIsCalendar());
}

// A read timeout is not swallowed: the reply waits 1500 ms, far past the ReadTimeout of 200 set
// below, and the exception reaches the caller.
TEST_F(CollectionOpsTest, AReadTimeOutOfTheTestPassesOn) {
  FakeReply late = FakeReply::MultiStatus(Answer(kCalendarType));
  late.Delay = std::chrono::milliseconds(1500);
  Serve({{"PROPFIND resourcetype", late}});
  calendar_.HTTP().ReadTimeout = 200;
  EXPECT_THROW(calendar_.BaseURLIsCalendar(), http::EIdReadTimeout);
}

// GetCalendarCTag checks the resource type first, so the PROPFINDs are resourcetype, getctag,
// displayname; three in all means only one resourcetype check serves both calls.
TEST_F(CollectionOpsTest, TheTagAndTheNameOfTheCollection) {
  Serve({{"PROPFIND resourcetype", FakeReply::MultiStatus(Answer(kCalendarType))},
         {"PROPFIND getctag", FakeReply::MultiStatus(Answer("<CS:getctag>\"42\"</CS:getctag>"))},
         {"PROPFIND displayname", FakeReply::MultiStatus(Answer("<D:displayname>Work &amp; Play</D:displayname>"))}});
  // The tag is returned as sent, quotes included, while the name below has its XML entity decoded.
  EXPECT_EQ(calendar_.GetCalendarCTag(), "\"42\"");
  EXPECT_EQ(calendar_.CalendarDisplayName(), "Work & Play");
  const auto requests = server_->Requests("PROPFIND");
  ASSERT_EQ(requests.size(), 3u);
  // Unlike the resourcetype request, these bodies use CRLF line ends and an upper-case UTF-8
  // prologue.
  EXPECT_EQ(requests[1].Body,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<D:propfind xmlns:D=\"DAV:\" xmlns:cs=\"http://calendarserver.org/ns/\">\r\n"
            "  <D:prop>\r\n    <cs:getctag/>\r\n  </D:prop>\r\n</D:propfind>");
  EXPECT_EQ(requests[2].Body,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\">\r\n"
            "  <D:prop>\r\n    <D:displayname/>\r\n  </D:prop>\r\n</D:propfind>");
}

// Both an empty element and a propstat with status 404 give "", but a connection closed without an
// answer raises EIncompleteListing.
TEST_F(CollectionOpsTest, AMissingPropertyIsEmptyButAnAnswerThatIsNotWholeRaises) {
  Serve({{"PROPFIND resourcetype", FakeReply::MultiStatus(Answer(kCalendarType))},
         {"PROPFIND getctag", FakeReply::MultiStatus(Answer("<CS:getctag/>", "HTTP/1.1 404 Not Found"))},
         {"PROPFIND displayname", FakeReply::MultiStatus(Answer("<D:displayname/>"))}});
  EXPECT_EQ(calendar_.GetCalendarCTag(), "");
  EXPECT_EQ(calendar_.CalendarDisplayName(), "");

  Serve({{"PROPFIND resourcetype", FakeReply::MultiStatus(Answer(kCalendarType))},
         {"PROPFIND getctag", FakeReply::CloseWithoutAnswer()},
         {"PROPFIND displayname", FakeReply::CloseWithoutAnswer()}});
  EXPECT_THROW(calendar_.GetCalendarCTag(), EIncompleteListing);
  EXPECT_THROW(calendar_.CalendarDisplayName(), EIncompleteListing);
  // A 200 without a multistatus body is a protocol error, not an empty name.
  Serve({{"PROPFIND displayname", FakeReply::Answer(200, "OK")}});
  EXPECT_THROW(calendar_.CalendarDisplayName(), http::EIdHTTPProtocolException);

  // One server answers for a collection that is not there with a 207 whose status is 404.
  Serve({{"PROPFIND displayname",
          FakeReply::MultiStatus("<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/jo/work/</D:href>"
                                 "<D:status>HTTP/1.1 404 Not Found</D:status></D:response></D:multistatus>")}});
  // With a response-level 404 and no propstat at all, the call raises instead of returning an
  // empty name.
  EXPECT_THROW(calendar_.CalendarDisplayName(), http::EIdHTTPProtocolException);
}

// When the resourcetype check fails, GetCalendarCTag throws "URL is not calendar" and never sends
// the getctag PROPFIND.
TEST_F(CollectionOpsTest, NoTagIsAskedOfWhatIsNoCalendar) {
  Serve({{"PROPFIND resourcetype", FakeReply::Answer(404, "Not Found")}});
  try {
    calendar_.GetCalendarCTag();
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "URL is not calendar");
  }
  EXPECT_EQ(server_->Requests().size(), 1u);
}

// The new collection goes under the discovered home set with an upper-case hex name of the form
// 8-4-4-4-12. The MKCALENDAR carries an empty name, and the real name follows in a PROPPATCH to
// the same target.
TEST_F(CollectionOpsTest, ANewTaskCalendarIsMadeUnderTheHomeSetAndNamedByAPropPatch) {
  Serve(WithHomeSet({{"MKCALENDAR", FakeReply::Answer(201, "Created")}, {"PROPPATCH", PropStat("HTTP/1.1 200 OK")}}));
  // With the base URL at the server root, only the home set can place the collection under /jo/.
  calendar_.SetBaseURL(server_->URL("/"));
  const TCDCollection* made = calendar_.CreateVTODOCalendar("Aufgaben <Büro> & Co");
  ASSERT_EQ(calendar_.Calendars().size(), 1u);
  EXPECT_EQ(calendar_.Calendars()[0].get(), made);
  EXPECT_EQ(made->Name(), "Aufgaben <Büro> & Co");
  EXPECT_TRUE(made->SupportVTODO());
  EXPECT_FALSE(made->SupportVEVENT());
  EXPECT_TRUE(made->CTag().empty());
  // A matching example is server_->URL("/jo/") followed by 0A1B2C3D-0000-1111-2222-333344445555/.
  EXPECT_TRUE(std::regex_match(made->URL(), std::regex(server_->URL("/jo/") + "[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}/")))
      << made->URL();

  const auto mkcalendar = server_->Requests("MKCALENDAR").at(0);
  EXPECT_EQ(server_->URL(mkcalendar.Target), made->URL());
  EXPECT_EQ(mkcalendar.Header("Content-Type"), "application/xml; charset=utf-8");
  // The display name is an empty CDATA section here; the real, escaped name goes out in the
  // PROPPATCH checked below.
  EXPECT_EQ(mkcalendar.Body,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<C:mkcalendar xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
            "  <D:set>\r\n    <D:prop>\r\n      <D:displayname><![CDATA[]]></D:displayname>\r\n"
            "      <C:supported-calendar-component-set>\r\n        <C:comp name=\"VTODO\"/>\r\n"
            "      </C:supported-calendar-component-set>\r\n    </D:prop>\r\n  </D:set>\r\n</C:mkcalendar>");
  const auto proppatch = server_->Requests("PROPPATCH").at(0);
  EXPECT_EQ(proppatch.Target, mkcalendar.Target);
  // In the PROPPATCH, the characters <, > and & in the name are written as entities, and the ü is
  // kept as it is.
  EXPECT_NE(proppatch.Body.find("<D:displayname>Aufgaben &lt;Büro&gt; &amp; Co</D:displayname>"), std::string::npos)
      << proppatch.Body;
}

// CreateVEVENTCalendar lists only VEVENT, while CreateCalendar leaves the component set out
// entirely; each call gets a URL of its own.
TEST_F(CollectionOpsTest, EachKindOfCalendarNamesItsComponents) {
  Serve(WithHomeSet({{"MKCALENDAR", FakeReply::Answer(201, "Created")}, {"PROPPATCH", PropStat("HTTP/1.1 200 OK")}}));
  const TCDCollection* events = calendar_.CreateVEVENTCalendar("Events");
  const TCDCollection* both = calendar_.CreateCalendar("Both");
  EXPECT_TRUE(events->SupportVEVENT());
  EXPECT_FALSE(events->SupportVTODO());
  EXPECT_TRUE(both->SupportVEVENT() && both->SupportVTODO());
  const auto requests = server_->Requests("MKCALENDAR");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].Body.find("<C:comp name=\"VEVENT\"/>"), std::string::npos);
  EXPECT_EQ(requests[1].Body.find("supported-calendar-component-set"), std::string::npos);
  EXPECT_NE(events->URL(), both->URL());
}

// When the base URL names iCloud, the name travels in the MKCALENDAR as escaped text, not CDATA,
// which the "]]>" in the name would end early, and no PROPPATCH follows.
TEST_F(CollectionOpsTest, AniCloudCalendarGetsItsNameWithTheMkCalendar) {
  Serve(WithHomeSet({{"MKCALENDAR", FakeReply::Answer(201, "Created")}}));
  // The home set found on the loopback server stays while the base URL names iCloud.
  ASSERT_FALSE(calendar_.CalendarHomeSetURL().empty());
  // The home set is looked up before this switch and kept, so the MKCALENDAR still reaches the
  // loopback server.
  calendar_.SetBaseURL("https://caldav.icloud.com/");
  ASSERT_TRUE(calendar_.IsiCloud());
  calendar_.CreateCalendar("A ]]> B & C");
  EXPECT_NE(server_->Requests("MKCALENDAR").at(0).Body.find("<D:displayname>A ]]&gt; B &amp; C</D:displayname>"),
            std::string::npos);
  EXPECT_TRUE(server_->Requests("PROPPATCH").empty());
}

// A 207 whose propstat is 403 raises with code 403, yet the collection made before it stays in
// Calendars; RenameCalendar then fails on the same 403.
TEST_F(CollectionOpsTest, AWriteSucceedsOnlyWhenEveryStatusInItsAnswerDoes) {
  // The PROPPATCH fails after the collection was made: its entry stays.
  Serve(WithHomeSet({{"MKCALENDAR", FakeReply::Answer(201, "Created")},
                     {"PROPPATCH", PropStat("HTTP/1.1 403 Forbidden")}}));
  try {
    calendar_.CreateCalendar("Work");
    ADD_FAILURE() << "no failure";
  } catch (const http::EIdHTTPProtocolException& e) {
    EXPECT_EQ(e.Status().Code, 403);
  }
  EXPECT_EQ(calendar_.Calendars().size(), 1u);
  EXPECT_THROW(calendar_.RenameCalendar("Work"), http::EIdHTTPProtocolException);

  // A MKCALENDAR that the server refused inside its answer makes no entry.
  Serve(WithHomeSet({{"MKCALENDAR", PropStat("HTTP/1.1 409 Conflict")}}));
  // A fresh calendar, so its empty list is not confused with the entry calendar_ still holds.
  TCDCalendar calendar;
  calendar.SetBaseURL(server_->URL("/"));
  // An MKCALENDAR refused inside a 207 raises, adds no entry, and sends no PROPPATCH.
  EXPECT_THROW(calendar.CreateCalendar("Work"), http::EIdHTTPProtocolException);
  EXPECT_TRUE(calendar.Calendars().empty());
  EXPECT_TRUE(server_->Requests("PROPPATCH").empty());
}

// RenameCalendar sends a PROPPATCH to the base URL's own path, with no Depth header.
TEST_F(CollectionOpsTest, RenamingSetsTheDisplayNameOfTheBaseURL) {
  Serve({{"PROPPATCH", PropStat("HTTP/1.1 200 OK")}});
  calendar_.RenameCalendar("Büro");
  const auto request = server_->Requests("PROPPATCH").at(0);
  EXPECT_EQ(request.Target, "/jo/work/");
  EXPECT_FALSE(request.HasHeader("Depth"));
  // The body is the XML writer's, in UTF-8 with its preamble.
  EXPECT_TRUE(request.Body.starts_with("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << request.Body;
  EXPECT_NE(request.Body.find("<D:displayname>Büro</D:displayname>"), std::string::npos);

  // The root and paths with dot segments, plain or percent-encoded, throw Exception before any
  // request is sent.
  for (const char* path : {"/", "/jo/work/../", "/jo/%2E/", "/jo/./"}) {
    SCOPED_TRACE(path);
    calendar_.SetBaseURL(server_->URL(path));
    EXPECT_THROW(calendar_.RenameCalendar("x"), Exception);
  }
  // Only the first PROPPATCH reached the server.
  EXPECT_EQ(server_->Requests().size(), 1u);
}

}  // namespace
}  // namespace qb
