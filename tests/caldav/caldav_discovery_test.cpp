// Discovery of the principal and the calendar home set, the collection list and the deletion of
// a collection, against scripted answers (transcripts of the reference servers where it
// matters).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "caldav/caldav_client.h"
#include "platform/rtl/text.h"
#include "tests/caldav/dav_test_support.h"
#include "tests/support/fake_http_server.h"

namespace qb {
namespace {

using test::DAVFixture;
using test::FakeHttpServer;
using test::FakeReply;
using test::FakeRequest;

// Answers "METHOD target" from a table; anything else gets 404.
class ScriptedServer {
 public:
  // The handler captures this and looks up script_ on every request, so script_ must be built
  // before server_ starts answering. It is, because members are initialised in declaration order
  // and script_ is declared first.
  explicit ScriptedServer(std::map<std::string, FakeReply> script)
      : script_(std::move(script)), server_([this](const FakeRequest& r) {
          // The key is the method, one blank, and the raw target, matched exactly. A PROPFIND of
          // /jo/ looks up "PROPFIND /jo/". A target that differs only by a trailing slash or by
          // escaping falls through to the 404.
          const auto it = script_.find(r.Method + " " + r.Target);
          return it != script_.end() ? it->second : FakeReply::Answer(404, "Not Found");
        }) {}
  std::string URL(std::string_view path = "/") const { return server_.URL(path); }
  // Passing an empty path gives scheme, host and port with no path. The tests append hrefs that
  // start with "/" to it, so it should not end in one.
  std::string Root() const { return server_.URL(""); }
  // The requests come back in the order the server received them. The tests index into them to
  // check which request was sent first or last.
  std::vector<FakeRequest> Requests() const { return server_.Requests(); }

 private:
  // Keep this declaration above server_, for the initialisation order the constructor's handler
  // relies on.
  std::map<std::string, FakeReply> script_;
  FakeHttpServer server_;
};

// Builds a multistatus with one response whose current-user-principal carries href unescaped. A
// blank in href therefore reaches the client raw, which lets the tests check that the client
// escapes it.
std::string PrincipalAnswer(const std::string& href) {
  return "<multistatus xmlns=\"DAV:\"><response><href>/</href><propstat><prop><current-user-principal><href>" +
         href + "</href></current-user-principal></prop><status>HTTP/1.1 200 OK</status></propstat></response></multistatus>";
}

// Builds the same shape as the principal answer, with calendar-home-set in the CalDAV namespace
// under the prefix C.
std::string HomeSetAnswer(const std::string& href) {
  return "<multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><response><href>/p/</href><propstat><prop>"
         "<C:calendar-home-set><href>" + href + "</href></C:calendar-home-set></prop>"
         "<status>HTTP/1.1 200 OK</status></propstat></response></multistatus>";
}

// A well-formed multistatus with no response in it, so any property the client looks for is absent
// even though the status is 207.
const std::string kEmptyMultiStatus = "<multistatus xmlns=\"DAV:\"/>";

// --- the principal and the well-known retry -----------------------------------------------

TEST(CalDAVDiscoveryTest, ThePrincipalIsMadeAbsoluteWithTheBaseURLsSchemeAndHost) {
  // answer is the href the server reports. principal is the absolute URL the client should make of
  // it.
  struct Case {
    const char* answer;
    const char* principal;  // "" = the server's root + the href
  } cases[] = {
      {"/jo/", ""},
      {"/jo smith/cal/", ""},                                        // blanks become %20
      {"https://other.example.com/p a/", "https://other.example.com/p%20a/"},  // absolute stays
  };
  // Each case gets a fresh server and client, so no principal found in one case is kept for the
  // next.
  for (const auto& c : cases) {
    ScriptedServer server({{"PROPFIND /dav/", FakeReply::MultiStatus(PrincipalAnswer(c.answer))}});
    TCDCalendar calendar;
    calendar.SetBaseURL(server.URL("/dav/"));
    // For the answer "/jo smith/cal/", the expectation is Root() followed by "/jo%20smith/cal/".
    // For an absolute answer, the listed URL with its blank escaped is expected instead.
    const std::string expected =
        *c.principal ? c.principal : server.Root() + StringReplace(c.answer, " ", "%20");
    EXPECT_EQ(calendar.UserPrincipalURL(), expected) << c.answer;
    const auto requests = server.Requests();
    // A single request shows that a good first answer sends nothing to the well-known address.
    ASSERT_EQ(requests.size(), 1u);
    // Depth 0 confines the PROPFIND to the base collection itself.
    EXPECT_EQ(requests[0].Header("Depth"), "0");
    EXPECT_EQ(requests[0].Body,
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop>   "
              "<D:current-user-principal/></D:prop></D:propfind>");
    EXPECT_EQ(calendar.BaseURL(), server.URL("/dav/"));
  }
}

TEST(CalDAVDiscoveryTest, TheReferenceServersPrincipalAnswersAreRead) {
  // The two fixtures name different principals, /qbtest/ and /user/, so either one is accepted.
  for (const char* fixture : {"radicale_principal.xml", "xandikos_principal.xml"}) {
    ScriptedServer server({{"PROPFIND /", FakeReply::MultiStatus(DAVFixture(fixture))}});
    TCDCalendar calendar;
    calendar.SetBaseURL(server.URL("/"));
    EXPECT_THAT(calendar.UserPrincipalURL(), ::testing::AnyOf(server.URL("/qbtest/"), server.URL("/user/"))) << fixture;
  }
}

TEST(CalDAVDiscoveryTest, AFailedFirstRequestMovesTheBaseURLToTheWellKnownAddressForGood) {
  // A 200 carrying HTML counts as a failed first answer, because the client needs a multistatus
  // and not just a success code.
  const FakeReply notMultiStatus = FakeReply::Answer(200, "OK", {"Content-Type: text/html"}, "<html><body>Hi");
  // Four first answers are tried: 404, an HTML 200, a 207 without a principal, and 500. Each one
  // must lead to the same retry at the well-known address.
  for (const FakeReply& first : {FakeReply::Answer(404, "Not Found"), notMultiStatus,
                                 FakeReply::MultiStatus(kEmptyMultiStatus), FakeReply::Answer(500, "Oops")}) {
    // The well-known address redirects with 301 to "/", and "/" names the principal /jo/.
    ScriptedServer server({{"PROPFIND /cal/", first},
                           {"PROPFIND /.well-known/caldav", FakeReply::Redirect(301, "/")},
                           {"PROPFIND /", FakeReply::MultiStatus(PrincipalAnswer("/jo/"))}});
    TCDCalendar calendar;
    calendar.SetBaseURL(server.URL("/cal/"));
    EXPECT_EQ(calendar.UserPrincipalURL(), server.URL("/jo/")) << first.Bytes;
    // The base URL keeps the well-known address, not the target "/" it redirected to.
    EXPECT_EQ(calendar.BaseURL(), server.Root() + "/.well-known/caldav");
    const auto requests = server.Requests();
    // Three requests are expected: /cal/, the well-known address, and "/" after the redirect.
    ASSERT_EQ(requests.size(), 3u);
    // The PROPFIND re-sent after the 301 carries the same body as the first request, not an empty
    // one.
    EXPECT_EQ(requests[2].Body, requests[0].Body);  // the redirect carried the whole body
  }
}

TEST(CalDAVDiscoveryTest, RefusedCredentialsAreNotTriedAtTheWellKnownAddress) {
  for (int code : {401, 403}) {
    // Only /cal/ is scripted. The request count below is what shows that no retry was sent after
    // the refusal.
    ScriptedServer server({{"PROPFIND /cal/", FakeReply::Answer(code, code == 401 ? "Unauthorized" : "Forbidden")}});
    TCDCalendar calendar;
    calendar.SetBaseURL(server.URL("/cal/"));
    try {
      calendar.UserPrincipalURL();
      ADD_FAILURE() << code << " accepted";
    } catch (const http::EIdHTTPProtocolException& e) {
      EXPECT_EQ(e.Status().Code, code);
      EXPECT_THAT(e.what(), ::testing::StartsWith("HTTP/1.1 " + std::to_string(code)));
    }
    EXPECT_EQ(server.Requests().size(), 1u);
    // After a refusal the base URL stays as it was set, unlike after the failures in the
    // well-known test above.
    EXPECT_EQ(calendar.BaseURL(), server.URL("/cal/"));
  }
}

TEST(CalDAVDiscoveryTest, DiscoveryFailuresCarryTheirOwnMessages) {
  struct Case {
    std::map<std::string, FakeReply> script;
    const char* base;
    const char* message;
  } cases[] = {
      {{{"PROPFIND /cal/", FakeReply::MultiStatus(kEmptyMultiStatus)},
        {"PROPFIND /.well-known/caldav", FakeReply::MultiStatus(kEmptyMultiStatus)}},
       "/cal/",
       "No user-principal"},
      {{{"PROPFIND /cal/", FakeReply::MultiStatus(PrincipalAnswer("/jo/"))},
        {"PROPFIND /jo/", FakeReply::MultiStatus(kEmptyMultiStatus)}},
       "/cal/",
       "Calendar home set not found"},
      {{{"PROPFIND /cal/", FakeReply::Answer(404, "Not Found")}}, "/cal/", "HTTP/1.1 404 Not Found"},
      {{}, "  ", "Base URL can not be empty"},
  };
  for (const auto& c : cases) {
    ScriptedServer server(c.script);
    TCDCalendar calendar;
    // The base "  " trims to nothing and is handed to SetBaseURL as it stands. Every other base is
    // made a URL of this server.
    calendar.SetBaseURL(Trim(c.base).empty() ? std::string(c.base) : server.URL(c.base));
    try {
      calendar.GetCalendars();
      ADD_FAILURE() << "no failure, expected " << c.message;
    } catch (const std::exception& e) {
      // The whole message is compared. The first case fails at the principal after the well-known
      // retry also finds none. The second fails at the home set. The third ends with the 404
      // status line. The last fails before any request.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// Discovery ends quietly on a graceful close, but the collection list never does: an empty or
// partial list would take the Outlook folders of the missing calendars with it.
TEST(CalDAVDiscoveryTest, AGracefulCloseEndsDiscoveryQuietlyButACollectionListingThatIsNotWholeRaises) {
  // Written by the test and read by the server's handler for each request, so the value is held in
  // an atomic.
  std::atomic<int> listing{0};  // 0 whole, 1 cut short, 2 no multistatus
  // Routing goes by target alone. /cal/ gives the principal, /jo/ gives the home set, and any
  // other target gets the collection listing.
  FakeHttpServer server([&](const FakeRequest& r) {
    if (r.Target == "/cal/") return FakeReply::MultiStatus(PrincipalAnswer("/jo/"));
    if (r.Target == "/jo/") return FakeReply::MultiStatus(HomeSetAnswer("/jo/cals/"));
    FakeReply reply = FakeReply::MultiStatus(DAVFixture("xandikos_calendars.xml"));
    // Dropping 40 bytes from the body leaves the Content-Length header promising more than
    // arrives.
    if (listing == 1) reply.Bytes.resize(reply.Bytes.size() - 40);  // Content-Length promises more
    // Mode 2 answers the listing with a 200 HTML page instead of a multistatus.
    if (listing == 2) reply = FakeReply::Answer(200, "OK", {"Content-Type: text/html"}, "<html>Log in</html>");
    return reply;
  });
  TCDCalendar calendar;
  calendar.SetBaseURL(server.URL("/cal/"));
  ASSERT_EQ(calendar.GetCalendars().size(), 1u);
  listing = 1;
  // A cut-short listing raises EIncompleteListing, and the calendars from the whole listing are
  // kept, as the next check shows.
  EXPECT_THROW(calendar.GetCalendars(), EIncompleteListing);
  EXPECT_EQ(calendar.Calendars().size(), 1u);
  listing = 2;
  // An HTML answer raises a protocol exception instead, and it too leaves the earlier list of one
  // in place.
  EXPECT_THROW(calendar.GetCalendars(), http::EIdHTTPProtocolException);
  EXPECT_EQ(calendar.Calendars().size(), 1u);

  // Every request on this server is closed without any answer.
  FakeHttpServer closing([](const FakeRequest&) { return FakeReply::CloseWithoutAnswer(); });
  TCDCalendar other;
  other.SetBaseURL(closing.URL("/cal/"));
  // A graceful close yields an empty principal and an empty home set instead of an exception. A
  // collection listing after the same close still raises.
  EXPECT_EQ(other.UserPrincipalURL(), "");
  EXPECT_EQ(other.CalendarHomeSetURL(), "");
  EXPECT_THROW(other.GetCalendars(), EIncompleteListing);
  // The three calls together sent three requests, so the close did not set off the well-known
  // retry that a failed first answer does.
  EXPECT_EQ(closing.Requests().size(), 3u);  // no well-known retry after a graceful close
}

// --- the home set and the collection list -------------------------------------------------

TEST(CalDAVDiscoveryTest, TheHomeSetTakesThePrincipalsHostAndIsAskedOnlyOnce) {
  struct Case {
    const char* home;
    const char* expected;  // "" = the server's root + the href
  } cases[] = {{"/jo/cal home/", ""}, {"https://cal.example.com/jo/", "https://cal.example.com/jo/"}};
  for (const auto& c : cases) {
    // The 302 moves the principal lookup to /elsewhere/. The home-set request then goes to /jo/ on
    // the same host.
    ScriptedServer server({{"PROPFIND /cal/", FakeReply::Redirect(302, "/elsewhere/")},
                           {"PROPFIND /elsewhere/", FakeReply::MultiStatus(PrincipalAnswer("/jo/"))},
                           {"PROPFIND /jo/", FakeReply::MultiStatus(HomeSetAnswer(c.home))}});
    TCDCalendar calendar;
    calendar.SetBaseURL(server.URL("/cal/"));
    // The home "/jo/cal home/" is expected as Root() followed by "/jo/cal%20home/". An absolute
    // home is expected unchanged.
    const std::string expected = *c.expected ? c.expected : server.Root() + StringReplace(c.home, " ", "%20");
    EXPECT_EQ(calendar.CalendarHomeSetURL(), expected);
    // The second call must come from what the first found. The request count of three (the 302,
    // /elsewhere/ and /jo/) confirms that nothing was asked again.
    EXPECT_EQ(calendar.CalendarHomeSetURL(), expected);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].Body,
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop>   "
              "<C:calendar-home-set xmlns:C=\"urn:ietf:params:xml:ns:caldav\"/></D:prop></D:propfind>");
  }
}

TEST(CalDAVDiscoveryTest, RadicaleListsTheHomeWithItsFailingPropstatFirstAndAddressBooksBesideCalendars) {
  // The home set and the principal are one collection; its listing is a second answer to it.
  FakeHttpServer listing([&](const FakeRequest& r) {
    // Only the listing uses Depth 1. Of the Depth 0 requests, the one to "/" gets the principal
    // and any other target gets the home set.
    if (r.Header("Depth") == "1") return FakeReply::MultiStatus(DAVFixture("radicale_calendars.xml"));
    return FakeReply::MultiStatus(r.Target == "/" ? DAVFixture("radicale_principal.xml") : DAVFixture("radicale_home_set.xml"));
  });
  TCDCalendar calendar;
  calendar.SetBaseURL(listing.URL("/"));
  const auto& calendars = calendar.GetCalendars();
  // Two calendars are expected from the listing. Per the test name, it also lists the home, with
  // its failing propstat first, and address books beside the calendars.
  ASSERT_EQ(calendars.size(), 2u);
  EXPECT_EQ(calendars[0]->URL(), listing.URL("/qbtest/noname/"));
  // The expected name of this calendar is its path without the outer slashes.
  EXPECT_EQ(calendars[0]->Name(), "qbtest/noname");
  EXPECT_EQ(calendars[1]->URL(), listing.URL("/qbtest/work/"));
  EXPECT_EQ(calendars[1]->Name(), "Work & Play");
  EXPECT_EQ(calendars[1]->CTag(), "\"0f2ca235c5a0f372cb2cea5ff6f45c16bc1fac35cdcc9c0a16e2e3e5d910f7f0\"");
  EXPECT_TRUE(calendars[1]->SupportVEVENT());
  EXPECT_TRUE(calendars[1]->SupportVTODO());

  const auto requests = listing.Requests();
  // Three requests are expected: the principal, the home set, and the Depth 1 listing, which is
  // the last.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].Header("Depth"), "1");
  EXPECT_EQ(requests[2].Body,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\" "
            "xmlns:cs=\"http://calendarserver.org/ns/\" xmlns:CD=\"urn:ietf:params:xml:ns:caldav\"> <D:prop>  "
            "<D:displayname/>  <cs:getctag/>\r\n  <D:resourcetype/>  <CD:supported-calendar-component-set/> "
            "</D:prop></D:propfind>");
  calendar.GetCalendars();
  // Calling again adds only one request, the listing, because the principal and home set are
  // already known.
  EXPECT_EQ(listing.Requests().size(), 4u);  // the home set is known now
}

TEST(CalDAVDiscoveryTest, XandikosGivesAnUnquotedCTag) {
  ScriptedServer server({{"PROPFIND /cal/", FakeReply::MultiStatus(PrincipalAnswer("/user/"))},
                         {"PROPFIND /user/", FakeReply::MultiStatus(DAVFixture("xandikos_home_set.xml"))},
                         {"PROPFIND /user/calendars/", FakeReply::MultiStatus(DAVFixture("xandikos_calendars.xml"))}});
  TCDCalendar calendar;
  calendar.SetBaseURL(server.URL("/cal/"));
  const auto& calendars = calendar.GetCalendars();
  ASSERT_EQ(calendars.size(), 1u);
  EXPECT_EQ(calendars[0]->Name(), "calendar");
  EXPECT_EQ(calendars[0]->URL(), server.URL("/user/calendars/calendar/"));
  // The CTag is kept as the server sent it, without quotes, while the Radicale one above keeps its
  // quotes.
  EXPECT_EQ(calendars[0]->CTag(), "81e07a29f2d9495a063d48e6a8c8c7413cca7fcd");
}

TEST(CalDAVDiscoveryTest, CollectionsAreTakenByTheirTwoHundredPropertiesWhereverThoseStand) {
  const std::string listing =
      "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" xmlns:CS=\"http://calendarserver.org/ns/\">"
      // the home set: a plain collection
      "<D:response><D:href>/h/</D:href><D:propstat><D:prop><D:displayname>Home</D:displayname>"
      "<D:resourcetype><D:collection/></D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
      // display name only in a failing propstat, which comes first
      "<D:response><D:href>/h/a/</D:href>"
      "<D:propstat><D:prop><D:displayname/><CS:getctag/></D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>"
      "<D:propstat><D:prop><D:resourcetype><D:collection/><C:calendar/></D:resourcetype>"
      "<C:supported-calendar-component-set><C:comp name=\"vtodo\"/></C:supported-calendar-component-set>"
      "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
      // an empty display name, the tag in a second 2xx propstat, no component set
      "<D:response><D:href>/h/b/</D:href>"
      "<D:propstat><D:prop><D:displayname></D:displayname><D:resourcetype><C:calendar/></D:resourcetype></D:prop></D:propstat>"
      "<D:propstat><D:prop><CS:getctag>t2</CS:getctag></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
      // a calendar resource type that only a failing propstat claims
      "<D:response><D:href>/h/c/</D:href><D:propstat><D:prop><D:resourcetype><C:calendar/></D:resourcetype></D:prop>"
      "<D:status>HTTP/1.1 403 Forbidden</D:status></D:propstat></D:response>"
      // a collection a DELETE could not address on its own
      "<D:response><D:href>/h/d/../</D:href><D:propstat><D:prop><D:displayname>Up</D:displayname>"
      "<D:resourcetype><C:calendar/></D:resourcetype></D:prop></D:propstat></D:response>"
      "<D:response><D:href>/h/%2e/</D:href><D:propstat><D:prop><D:displayname>Dot</D:displayname>"
      "<D:resourcetype><C:calendar/></D:resourcetype></D:prop></D:propstat></D:response>"
      "</D:multistatus>";
  // The principal /p/ leads to the home /h/, whose PROPFIND returns the listing above.
  ScriptedServer server({{"PROPFIND /cal/", FakeReply::MultiStatus(PrincipalAnswer("/p/"))},
                         {"PROPFIND /p/", FakeReply::MultiStatus(HomeSetAnswer("/h/"))},
                         {"PROPFIND /h/", FakeReply::MultiStatus(listing)}});
  TCDCalendar calendar;
  calendar.SetBaseURL(server.URL("/cal/"));
  const auto& calendars = calendar.GetCalendars();
  // Only /h/a/ and /h/b/ are kept. /h/ is no calendar, /h/c/ claims to be one only under 403, and
  // the two hrefs with dot segments are dropped. /h/b/ shows that a propstat with no status still
  // counts.
  ASSERT_EQ(calendars.size(), 2u);
  EXPECT_EQ(calendars[0]->URL(), server.URL("/h/a/"));
  // The name and tag stand only in the 404 propstat, so both come back empty.
  EXPECT_EQ(calendars[0]->Name(), "");
  EXPECT_EQ(calendars[0]->CTag(), "");
  EXPECT_TRUE(calendars[0]->SupportVTODO());
  // The component set names only vtodo, so events are not supported.
  EXPECT_FALSE(calendars[0]->SupportVEVENT());
  EXPECT_EQ(calendars[1]->URL(), server.URL("/h/b/"));
  // The tag is taken from the second 2xx propstat of the response.
  EXPECT_EQ(calendars[1]->CTag(), "t2");
  // Without a component set a calendar takes every kind of component.
  EXPECT_TRUE(calendars[1]->SupportVTODO());
  EXPECT_TRUE(calendars[1]->SupportVEVENT());
}

// The hrefs of every step are resolved against the URL that answered it, after its redirects:
// a server may give them relative to it, and its own name for a collection ("w:x") may read
// like a scheme unless escaped.
TEST(CalDAVDiscoveryTest, RelativeHRefsAreResolvedAgainstTheURLThatAnswered) {
  // Against the home /srv/dav/principals/jo/cal/, "./" is the home itself, a plain collection, and
  // is dropped. "../cal/./work/" first climbs to /srv/dav/principals/jo/ and then comes back down
  // to .../jo/cal/work/.
  const std::string listing =
      "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
      "<D:response><D:href>./</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype>"
      "</D:prop></D:propstat></D:response>"
      "<D:response><D:href>w%3Ax/</D:href><D:propstat><D:prop><D:displayname>W</D:displayname>"
      "<D:resourcetype><D:collection/><C:calendar/></D:resourcetype></D:prop></D:propstat></D:response>"
      "<D:response><D:href>../cal/./work/</D:href><D:propstat><D:prop><D:displayname>Work</D:displayname>"
      "<D:resourcetype><D:collection/><C:calendar/></D:resourcetype></D:prop></D:propstat></D:response>"
      "</D:multistatus>";
  // The 301 moves the base to /srv/dav/, so "principals/jo/" resolves to /srv/dav/principals/jo/.
  // The home "cal/" then resolves against that URL.
  ScriptedServer server({{"PROPFIND /dav/", FakeReply::Redirect(301, "/srv/dav/")},
                         {"PROPFIND /srv/dav/", FakeReply::MultiStatus(PrincipalAnswer("principals/jo/"))},
                         {"PROPFIND /srv/dav/principals/jo/", FakeReply::MultiStatus(HomeSetAnswer("cal/"))},
                         {"PROPFIND /srv/dav/principals/jo/cal/", FakeReply::MultiStatus(listing)}});
  TCDCalendar calendar;
  calendar.SetBaseURL(server.URL("/dav/"));
  EXPECT_EQ(calendar.UserPrincipalURL(), server.URL("/srv/dav/principals/jo/"));
  EXPECT_EQ(calendar.CalendarHomeSetURL(), server.URL("/srv/dav/principals/jo/cal/"));
  const auto& calendars = calendar.GetCalendars();
  ASSERT_EQ(calendars.size(), 2u);
  // The href keeps its %3A, so "w:x" is never read as a URL with the scheme "w".
  EXPECT_EQ(calendars[0]->URL(), server.URL("/srv/dav/principals/jo/cal/w%3Ax/"));
  EXPECT_EQ(calendars[1]->URL(), server.URL("/srv/dav/principals/jo/cal/work/"));
}

// --- deleting a collection ----------------------------------------------------------------

TEST(CalDAVDiscoveryTest, DeleteCalendarDropsTheListedCollectionWhateverTheOutcome) {
  // A 207 whose only response reports 423 for a member. The delete fails with that inner status
  // line as its message.
  const std::string innerFailure =
      "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/h/a/x.ics</D:href>"
      "<D:status>HTTP/1.1 423 Locked</D:status></D:response></D:multistatus>";
  // base is the URL set just before the delete. error is the expected message. left is how many
  // listed calendars remain afterwards.
  struct Case {
    FakeReply reply;
    const char* base;
    const char* error;  // "" = success
    size_t left;
  } cases[] = {
      {FakeReply::Answer(204, "No Content"), "/h/a/", "", 2},
      {FakeReply::Answer(403, "Forbidden"), "/h/a/", "HTTP/1.1 403 Forbidden", 2},
      {FakeReply::MultiStatus(innerFailure), "/h/a/", "HTTP/1.1 423 Locked", 2},
      {FakeReply::Answer(204, "No Content"), "/h/c", "", 3},     // listed without the "/" the setter adds
      {FakeReply::Answer(204, "No Content"), "/h/%61/", "", 3},  // another encoding
  };
  // The listing holds /h/a/, /h/c and /h/b/ in that order. /h/a/ is dropped on success, on a 403
  // and on a 423 alike. The bases /h/c and /h/%61/ match no listed href as the client compares
  // them, so nothing is dropped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    const std::string listing =
        "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
        "<D:response><D:href>/h/a/</D:href><D:propstat><D:prop><D:resourcetype><C:calendar/></D:resourcetype>"
        "</D:prop></D:propstat></D:response>"
        "<D:response><D:href>/h/c</D:href><D:propstat><D:prop><D:resourcetype><C:calendar/></D:resourcetype>"
        "</D:prop></D:propstat></D:response>"
        "<D:response><D:href>/h/b/</D:href><D:propstat><D:prop><D:resourcetype><C:calendar/></D:resourcetype>"
        "</D:prop></D:propstat></D:response></D:multistatus>";
    // The handler captures the loop's case by reference, so each server answers DELETE with that
    // case's reply.
    FakeHttpServer server([&](const FakeRequest& r) {
      // Every DELETE gets the case's reply, whatever its target.
      if (r.Method == "DELETE") return c.reply;
      if (r.Target == "/cal/") return FakeReply::MultiStatus(PrincipalAnswer("/p/"));
      if (r.Target == "/p/") return FakeReply::MultiStatus(HomeSetAnswer("/h/"));
      return FakeReply::MultiStatus(listing);
    });
    TCDCalendar calendar;
    calendar.SetBaseURL(server.URL("/cal/"));
    // The calendar list has to be filled first, because the delete removes its entry from that
    // list.
    ASSERT_EQ(calendar.GetCalendars().size(), 3u);
    // Setting the base URL is what chooses the collection DeleteCalendar removes.
    calendar.SetBaseURL(server.URL(c.base));
    if (*c.error) {
      try {
        calendar.DeleteCalendar();
        ADD_FAILURE() << "no failure";
      } catch (const http::EIdHTTPProtocolException& e) {
        EXPECT_STREQ(e.what(), c.error);
      }
    } else {
      EXPECT_NO_THROW(calendar.DeleteCalendar());
    }
    EXPECT_EQ(calendar.Calendars().size(), c.left);
    // /h/b/ is still last, so removing an entry keeps the order of the ones left.
    EXPECT_EQ(calendar.Calendars().back()->URL(), server.URL("/h/b/"));
    const auto requests = server.Requests();
    EXPECT_EQ(requests.back().Method, "DELETE");
    // The DELETE is sent without a Depth header.
    EXPECT_FALSE(requests.back().HasHeader("Depth"));
  }
}

}  // namespace
}  // namespace qb
