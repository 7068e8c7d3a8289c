/*
 * Exercises the CalDAV client TCDCalendar at three levels: settings kept on the client (base URL
 * encoding, when basic credentials go with each request, proxy, default time zone), the static
 * request helpers SendListing and SendXML against a fake HTTP server that records every request it
 * gets, and the free URL helpers. Both helpers take the client's HTTP connection, so one client
 * can carry several requests in a row, and the failure test relies on that. When installed, real
 * servers then check a PROPFIND with and without credentials and the redirect of the well-known
 * path. PrincipalOf reads the principal href out of a listing answer for those checks.
 */
#include "caldav/caldav_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/tz/machine_zone.h"
#include "tests/support/ca_file_setting.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/real_server.h"
#include "tests/support/test_certificates.h"

namespace qb {
namespace {

using qb::test::FakeHttpServer;
using qb::test::FakeReply;
using qb::test::FakeRequest;
using qb::test::RealServer;
using qb::test::ServerKind;
using ::testing::HasSubstr;

// A PROPFIND body asking only for current-user-principal; tests compare it byte for byte with what
// the server received, so a request that lost its body on the way shows up.
const std::string kPrincipalBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop>   "
    "<D:current-user-principal/></D:prop></D:propfind>";
// A multistatus answer holding exactly one response, so a parsed listing has one child under its
// root element.
const std::string kMultiStatus =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\"><D:response>"
    "<D:href>/cal/</D:href></D:response></D:multistatus>";

// The principal href of a current-user-principal answer; empty when there is none.
std::string PrincipalOf(TXMLDocument& answer) {
  // Walks multistatus, response, propstat, prop, current-user-principal and href, taking at each
  // step the first child of that name in the DAV: namespace; only the first response is ever read.
  TXMLNode* root = answer.DocumentElement();
  for (const char* name : {"response", "propstat", "prop", "current-user-principal", "href"}) {
    // Checked before every step, so a missing document element or any missing child ends the walk
    // with an empty string.
    if (!root) return {};
    root = root->ChildNodes().FindNode(name, "DAV:");
  }
  return root ? root->Text() : std::string();
}

// --- base URL, authentication mode and proxy --------------------------------------------

TEST(CalDAVClientTest, BaseURLIsEncodedOnceAndEndsWithASlash) {
  // Each input goes through SetBaseURL and is read back: spaces become %20 unless a % already
  // appears, one slash is appended, and an empty or blank URL is kept as given; for example
  // "cal/my calendar" is stored as "cal/my%20calendar/".
  struct Case {
    const char* in;
    const char* stored;
  } cases[] = {
      {"https://dav.example.com/cal/my calendar", "https://dav.example.com/cal/my%20calendar/"},
      {"https://dav.example.com/cal/my%20calendar", "https://dav.example.com/cal/my%20calendar/"},
      {"https://dav.example.com/a b/", "https://dav.example.com/a%20b/"},
      {"https://dav.example.com/50%/x y", "https://dav.example.com/50%/x y/"},  // counts as encoded
      {"https://dav.example.com", "https://dav.example.com/"},
      {"", ""},
      {"  ", "  "},
  };
  for (const auto& c : cases) {
    // A new client for each case, so no URL set earlier can affect the next.
    TCDCalendar calendar;
    calendar.SetBaseURL(c.in);
    EXPECT_EQ(calendar.BaseURL(), c.stored) << c.in;
  }
}

TEST(CalDAVClientTest, AnEmptyBaseURLIsRefusedBeforeAnyRequest) {
  TCDCalendar calendar;
  // Empty and blank URLs fail with the same message; the same client then accepts a real URL, so
  // the check reads the current URL rather than any state left by the earlier failure.
  for (const char* url : {"", "   "}) {
    calendar.SetBaseURL(url);
    try {
      calendar.CheckBaseURL();
      ADD_FAILURE() << "accepted '" << url << "'";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Base URL can not be empty");
    }
  }
  calendar.SetBaseURL("https://dav.example.com/");
  EXPECT_NO_THROW(calendar.CheckBaseURL());
}

// Only the host decides: an iCloud host, in any letter case, with user info, a port or a trailing
// dot, turns basic credentials on for every request and in-process authentication off; every other
// host gets the reverse.
TEST(CalDAVClientTest, AnICloudURLSendsBasicCredentialsWithEveryRequest) {
  struct Case {
    const char* url;
    bool iCloud;
  } cases[] = {
      {"https://p42-caldav.icloud.com/123/calendars/", true},
      {"https://P42-CalDAV.ICloud.COM/123/", true},
      {"https://caldav.icloud.com", true},  // the "/" appended makes it one
      {"https://jo@icloud.com:443/", true},
      {"https://caldav.icloud.com./", true},
      {"https://icloud.com.example.org/", false},
      {"https://dav.example.com/", false},
      // The host decides, not the path: a server of another domain is answered as any other.
      {"https://dav.example.com/icloud.com/", false},
      {"https://example.org/p42-caldav.icloud.com/jo/", false},
      {"https://noticloud.com/", false},
  };
  // One client serves all cases, so each SetBaseURL must also switch both settings back, which the
  // false cases that follow true ones check.
  TCDCalendar calendar;
  for (const auto& c : cases) {
    calendar.SetBaseURL(c.url);
    EXPECT_EQ(calendar.IsiCloud(), c.iCloud) << c.url;
    EXPECT_EQ(calendar.HTTP().Request.BasicAuthentication, c.iCloud) << c.url;
    EXPECT_EQ(calendar.HTTP().InProcessAuth, !c.iCloud) << c.url;
  }
}

// Credentials go unasked only to iCloud's own hosts: a server whose path merely names iCloud
// gets them in answer to its challenge, as any other server does.
TEST(CalDAVClientTest, APathThatNamesICloudOnAnotherHostWaitsForTheChallenge) {
  const auto& certs = qb::test::LoopbackCertificates();
  test::CAFileSetting trust;
  // The fake server below speaks TLS with the loopback certificates, and this setting makes the
  // client accept their CA.
  trust.Set(certs.CAFile);
  // Any request without the expected credentials gets a 401 with a Basic challenge.
  FakeHttpServer server([](const FakeRequest& r) {
    if (r.Header("Authorization") != "Basic am86czNjcmV0")  // jo:s3cret
      return FakeReply::Answer(401, "Unauthorized", {"WWW-Authenticate: Basic realm=\"cal\""});
    return FakeReply::MultiStatus(kMultiStatus);
  }, &certs.Server);
  const std::string root = "https://localhost:" + std::to_string(server.Port());

  TCDCalendar calendar;
  // The path holds icloud.com, but the host is localhost.
  calendar.SetBaseURL(root + "/icloud.com/cal");
  ASSERT_FALSE(calendar.IsiCloud());
  calendar.SetUserName("jo");
  calendar.SetPassword("s3cret");
  // SendListing has to answer the challenge itself to get a non-null answer.
  ASSERT_NE(TCDCalendar::SendListing(calendar.HTTP(), "PROPFIND", calendar.BaseURL(), kPrincipalBody, "0"), nullptr);

  const auto r = server.Requests();
  // Exactly two requests: the first goes without Authorization, and the retry after the 401
  // carries it and the whole body again.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_FALSE(r[0].HasHeader("Authorization"));
  EXPECT_TRUE(r[1].HasHeader("Authorization"));
  EXPECT_EQ(r[1].Body, kPrincipalBody);
}

// A principal that an https server names at a plain http address gets no credentials: they
// would cross the network readable by anyone on the way.
TEST(CalDAVClientTest, CredentialsGivenForHttpsNeverGoToAPlainHttpHrefTheServerNames) {
  const auto& certs = qb::test::LoopbackCertificates();
  test::CAFileSetting trust;
  trust.Set(certs.CAFile);
  // The plain server accepts any credentials at all, so if the client ever sent some, the checks
  // at the end would see them.
  FakeHttpServer plain([](const FakeRequest& r) {
    if (!r.HasHeader("Authorization"))
      return FakeReply::Answer(401, "Unauthorized", {"WWW-Authenticate: Basic realm=\"cal\""});
    return FakeReply::MultiStatus(kMultiStatus);
  });
  const std::string principal = "http://localhost:" + std::to_string(plain.Port()) + "/jo/";
  // The https server asks for the credentials and names the principal at the plain http address.
  FakeHttpServer secure([&](const FakeRequest& r) {
    if (r.Header("Authorization") != "Basic am86czNjcmV0")  // jo:s3cret
      return FakeReply::Answer(401, "Unauthorized", {"WWW-Authenticate: Basic realm=\"cal\""});
    return FakeReply::MultiStatus("<multistatus xmlns=\"DAV:\"><response><href>/</href><propstat><prop>"
                                  "<current-user-principal><href>" + principal + "</href></current-user-principal>"
                                  "</prop><status>HTTP/1.1 200 OK</status></propstat></response></multistatus>");
  }, &certs.Server);
  TCDCalendar calendar;
  calendar.SetBaseURL("https://localhost:" + std::to_string(secure.Port()) + "/dav/");
  calendar.SetUserName("jo");
  calendar.SetPassword("s3cret");
  // UserPrincipalURL returns the href exactly as the server named it.
  EXPECT_EQ(calendar.UserPrincipalURL(), principal);
  // Reading the home set asks the principal; with no credentials sent, the plain server keeps
  // answering 401, which comes out as a protocol exception.
  EXPECT_THROW(calendar.CalendarHomeSetURL(), http::EIdHTTPProtocolException);
  // The plain server was asked at least once, and no request to it carried Authorization.
  ASSERT_FALSE(plain.Requests().empty());
  for (const auto& r : plain.Requests()) EXPECT_FALSE(r.HasHeader("Authorization"));
}

TEST(CalDAVClientTest, OnlyAChangedProxySettingSetsTheConnectionUpAgain) {
  TCDCalendar calendar;
  // A new client uses the plain browser user agent; writing the default proxy values leaves it
  // unchanged.
  EXPECT_EQ(calendar.HTTP().Request.UserAgent, "Mozilla/5.0");
  calendar.SetProxyType(TProxyType::ptNone);
  calendar.SetProxyServer("");
  calendar.SetProxyPort(0);
  calendar.SetProxyUsername("");
  calendar.SetProxyPassword("");
  EXPECT_EQ(calendar.HTTP().Request.UserAgent, "Mozilla/5.0");

  calendar.SetProxyType(TProxyType::ptHTTP);
  calendar.SetProxyServer("proxy.example.com");
  calendar.SetProxyPort(3128);
  calendar.SetProxyUsername("px");
  calendar.SetProxyPassword("pw");
  // A real proxy switches the agent to kWebDAVUserAgent and copies every proxy setting into the
  // connection, with basic proxy authentication turned on.
  EXPECT_EQ(calendar.HTTP().Request.UserAgent, kWebDAVUserAgent);
  const auto& proxy = calendar.HTTP().ProxyParams;
  EXPECT_EQ(proxy.ProxyServer, "proxy.example.com");
  EXPECT_EQ(proxy.ProxyPort, 3128);
  EXPECT_EQ(proxy.ProxyUsername, "px");
  EXPECT_EQ(proxy.ProxyPassword, "pw");
  EXPECT_TRUE(proxy.BasicAuthentication);

  // A setting made on the connection behind the client's back survives an unchanged write.
  calendar.HTTP().ProxyParams.ProxyPort = 1;
  calendar.SetProxyServer("proxy.example.com");
  // The port changed directly stays 1 after the same server is written again, so an unchanged
  // value does not set the connection up anew.
  EXPECT_EQ(calendar.HTTP().ProxyParams.ProxyPort, 1);
}

TEST(CalDAVClientTest, SettingTheDefaultZoneToNoneSelectsUTC) {
  TCDCalendar calendar;
  // Null selects UTC instead of leaving the client with no zone.
  calendar.SetDefaultTimeZone(nullptr);
  ASSERT_NE(calendar.DefaultTimeZone(), nullptr);
  EXPECT_EQ(calendar.DefaultTimeZone(), UTCTimeZone());
}

// The machine's zone is looked up when the default zone is first read, not when the client is
// made; a zone set before that reading stays, and workers reading it at once agree.
TEST(CalDAVClientTest, DefaultZoneIsTheMachinesOnFirstReading) {
  struct TMachine {
    // Removes both machine overrides when the test ends, however it ends.
    ~TMachine() {
      tz::SetTimeZoneKeyNameForTesting(std::nullopt);
      tz::SetUserCountryCodeForTesting(std::nullopt);
    }
  } machine;
  const TBundledTimeZone* berlin = TBundledTimeZone::GetTimeZone("Europe/Berlin");
  const TBundledTimeZone* newYork = TBundledTimeZone::GetTimeZone("America/New_York");
  struct TCase {
    const char* Name;
    bool SetBeforeReading;
    int Readers;
    const TBundledTimeZone* Expected;
  } cases[] = {
      {"the machine's zone when first read", false, 1, berlin},
      {"a zone set before the first reading", true, 1, newYork},
      {"read by several workers at once", false, 8, berlin},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The client is made while the machine reports Tokyo and read only after the machine reports
    // the Berlin settings; getting Berlin shows the lookup happens at the first reading, not at
    // construction.
    tz::SetTimeZoneKeyNameForTesting("Tokyo Standard Time");
    tz::SetUserCountryCodeForTesting("JP");
    TCDCalendar calendar;
    tz::SetTimeZoneKeyNameForTesting("W. Europe Standard Time");
    tz::SetUserCountryCodeForTesting("DE");
    if (c.SetBeforeReading) calendar.SetDefaultTimeZone(newYork);
    std::vector<const TBundledTimeZone*> seen(static_cast<size_t>(c.Readers));
    {
      // The jthreads join when the block ends, so seen is complete before it is checked; with
      // eight readers, all of them must get the same zone.
      std::vector<std::jthread> readers;
      for (size_t i = 0; i < seen.size(); ++i)
        readers.emplace_back([&calendar, &seen, i] { seen[i] = calendar.DefaultTimeZone(); });
    }
    for (const TBundledTimeZone* zone : seen) EXPECT_EQ(c.Expected, zone);
    // Once chosen, the zone no longer follows the machine.
    tz::SetTimeZoneKeyNameForTesting("Tokyo Standard Time");
    // Switching the machine back to Tokyo afterwards changes nothing, for the chosen zone and for
    // one set explicitly alike.
    EXPECT_EQ(c.Expected, calendar.DefaultTimeZone());
  }
}

// --- request conventions ----------------------------------------------------------------

TEST(CalDAVClientTest, ListingRequestsFollowTheConventions) {
  FakeHttpServer server([](const FakeRequest& r) {
    // The first target redirects with 301 to /cal/, so each listing takes two requests and four
    // are recorded.
    if (r.Target == "/old/") return FakeReply::Redirect(301, "/cal/");
    return FakeReply::MultiStatus(kMultiStatus);
  });
  TCDCalendar calendar;
  calendar.SetBaseURL(server.URL("/old/"));
  auto found = TCDCalendar::SendListing(calendar.HTTP(), "PROPFIND", calendar.BaseURL(), kPrincipalBody, "1");
  ASSERT_NE(found, nullptr);
  // One child under the root, the single response of kMultiStatus.
  EXPECT_EQ(found->DocumentElement()->ChildNodes().Count(), 1);
  ASSERT_NE(TCDCalendar::SendListing(calendar.HTTP(), "REPORT", calendar.BaseURL(), kPrincipalBody), nullptr);

  const auto r = server.Requests();
  ASSERT_EQ(r.size(), 4u);
  // Every request, the redirected ones included, carries the body, the XML content type and the
  // default user agent.
  for (const auto& request : r) {
    EXPECT_EQ(request.Body, kPrincipalBody) << request.Method << " " << request.Target;
    EXPECT_EQ(request.Header("Content-Type"), "application/xml; charset=utf-8");
    EXPECT_EQ(request.Header("User-Agent"), "Mozilla/5.0");
  }
  // r[1] is the PROPFIND sent after the redirect and keeps Depth 1; the REPORT made without a
  // depth argument sends no Depth header.
  EXPECT_EQ(r[1].Method, "PROPFIND");
  EXPECT_EQ(r[1].Header("Depth"), "1");
  EXPECT_EQ(r[3].Method, "REPORT");
  EXPECT_FALSE(r[3].HasHeader("Depth"));
}

TEST(CalDAVClientTest, AGracefulCloseEndsAListingQuietlyButFailsOtherRequests) {
  // The server closes every connection without sending an answer.
  FakeHttpServer server([](const FakeRequest&) { return FakeReply::CloseWithoutAnswer(); });
  TCDCalendar calendar;
  calendar.SetBaseURL(server.URL("/cal/"));
  // For a listing the close gives a null result; SendXML lets the graceful-close exception through
  // instead.
  EXPECT_EQ(TCDCalendar::SendListing(calendar.HTTP(), "PROPFIND", calendar.BaseURL(), kPrincipalBody, "0"), nullptr);
  EXPECT_THROW(TCDCalendar::SendXML(calendar.HTTP(), "PROPPATCH", calendar.BaseURL(), kPrincipalBody),
               http::EIdConnClosedGracefully);
}

TEST(CalDAVClientTest, FailedRequestsReportTheStatusLineOrTheParserError) {
  FakeHttpServer server([](const FakeRequest& r) {
    if (r.Target == "/broken/") return FakeReply::MultiStatus("<D:multistatus xmlns:D=\"DAV:\"><D:response>");
    return FakeReply::Answer(500, "Internal Server Error");
  });
  TCDCalendar calendar;
  try {
    TCDCalendar::SendListing(calendar.HTTP(), "PROPFIND", server.URL("/cal/"), kPrincipalBody, "1");
    ADD_FAILURE() << "no failure";
  } catch (const std::exception& e) {
    // The exception text is exactly the status line of the answer.
    EXPECT_STREQ(e.what(), "HTTP/1.1 500 Internal Server Error");
  }
  // The 207 body stops after an opening response tag, so parsing it throws EXMLException.
  EXPECT_THROW(TCDCalendar::SendListing(calendar.HTTP(), "PROPFIND", server.URL("/broken/"), kPrincipalBody, "1"),
               EXMLException);
  // The connection serves the next request after a failure.
  EXPECT_THROW(TCDCalendar::SendXML(calendar.HTTP(), "REPORT", server.URL("/cal/"), kPrincipalBody),
               http::EIdHTTPProtocolException);
}

TEST(CalDAVClientTest, TrafficReachesOnLogOneLinePerBlockFromTheClient) {
  FakeHttpServer server([](const FakeRequest&) { return FakeReply::MultiStatus(kMultiStatus); });
  TCDCalendar calendar;
  calendar.SetBaseURL(server.URL("/cal/"));
  // One request before any handler is set, so the lines captured below come from the second
  // request only.
  EXPECT_NO_THROW(TCDCalendar::SendXML(calendar.HTTP(), "PROPFIND", calendar.BaseURL(), kPrincipalBody, "0"));

  std::vector<std::string> lines;
  calendar.OnLog = [&](TObject* sender, const std::string& text) {
    // Every line must name the client itself as its sender.
    EXPECT_EQ(sender, &calendar);
    lines.push_back(text);
  };
  // The end of each request follows its last line, so that a log can write the lines out then.
  int ended = 0;
  calendar.OnRequestLogged = [&](TObject* sender) {
    EXPECT_EQ(sender, &calendar);
    // When the end of a request is reported, the last line received already holds the answer body.
    EXPECT_THAT(lines.back(), HasSubstr(kMultiStatus));
    ++ended;
  };
  TCDCalendar::SendXML(calendar.HTTP(), "PROPFIND", calendar.BaseURL(), kPrincipalBody, "0");
  EXPECT_EQ(ended, 1);
  ASSERT_GE(lines.size(), 2u);
  std::string all;
  for (const auto& line : lines) {
    // No line contains CR or LF; the line ends of the traffic appear as the <EOL> marker, as the
    // substrings checked below show.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    all += line + "\n";
  }
  EXPECT_THAT(all, HasSubstr("PROPFIND /cal/ HTTP/1.1<EOL>"));
  EXPECT_THAT(all, HasSubstr("HTTP/1.1 207 Multi-Status<EOL>"));
  EXPECT_THAT(all, HasSubstr(kMultiStatus));
}

// --- URL helpers ------------------------------------------------------------------------

TEST(CalDAVClientTest, URLHelpers) {
  // The host is everything between the scheme and the first slash, user info and port included;
  // the root is scheme and host with no trailing slash; a relative path has neither.
  struct Case {
    const char* url;
    const char* host;
    const char* root;
  } cases[] = {
      {"https://dav.example.com/cal/home/", "dav.example.com", "https://dav.example.com"},
      {"http://jo:pw@host:8080/x", "jo:pw@host:8080", "http://jo:pw@host:8080"},
      {"https://host", "host", "https://host"},
      {"https://host/", "host", "https://host"},
      {"/principals/jo/", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractURLHost(c.url), c.host) << c.url;
    EXPECT_EQ(ExtractURLRoot(c.url), c.root) << c.url;
  }

  // The last segment is what follows the final slash, empty when the URL ends in one, and the
  // whole string when there is no slash.
  EXPECT_EQ(ExtractLastURLSegment("/cal/home/event-1.ics"), "event-1.ics");
  EXPECT_EQ(ExtractLastURLSegment("/cal/home/"), "");
  EXPECT_EQ(ExtractLastURLSegment("event.ics"), "event.ics");

  // Only a dot in the last name counts: a dot before a backslash or a colon is kept, several dots
  // lose only the last part, and a name that is all extension becomes empty.
  EXPECT_EQ(StripFileExtension("event-1.ics"), "event-1");
  EXPECT_EQ(StripFileExtension("a.b.eml"), "a.b");
  EXPECT_EQ(StripFileExtension("noext"), "noext");
  EXPECT_EQ(StripFileExtension("dir.d\\file"), "dir.d\\file");
  EXPECT_EQ(StripFileExtension("C.x:stream"), "C.x:stream");
  EXPECT_EQ(StripFileExtension(".hidden"), "");
}

// --- real servers -----------------------------------------------------------------------

struct RealCase {
  // The server to start; the test is skipped unless it is installed.
  ServerKind kind;
  std::string path;  // where the server asks for credentials
  // The href the server reports as current-user-principal once credentials are given.
  std::string principal;
};

class CalDAVClientRealServerTest : public ::testing::TestWithParam<RealCase> {};

TEST_P(CalDAVClientRealServerTest, PropfindWithAndWithoutCredentials) {
  QB_SKIP_UNLESS_INSTALLED(GetParam().kind);
  RealServer server(GetParam().kind);
  TCDCalendar calendar;
  // The path's leading slash is dropped before it is appended to the server's URL.
  calendar.SetBaseURL(server.URL() + GetParam().path.substr(1));

  auto propfind = [&] {
    return TCDCalendar::SendListing(calendar.HTTP(), "PROPFIND", calendar.BaseURL(), kPrincipalBody, "0");
  };
  if (!server.User().empty()) {  // the server asks: without credentials the status line tells
    try {
      propfind();
      ADD_FAILURE() << "answered without credentials";
    } catch (const http::EIdHTTPProtocolException& e) {
      EXPECT_TRUE(e.Status().IsUnauthorized());
      EXPECT_THAT(e.what(), HasSubstr(" 401 "));
    }
  }
  // Where the server has no user, placeholder credentials are sent, so the request still carries
  // some.
  calendar.SetUserName(server.User().empty() ? "anyone" : server.User());
  calendar.SetPassword(server.Password().empty() ? "anything" : server.Password());
  auto answer = propfind();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(PrincipalOf(*answer), GetParam().principal);
}

TEST_P(CalDAVClientRealServerTest, TheWellKnownURLRedirectsWithTheWholeBody) {
  QB_SKIP_UNLESS_INSTALLED(GetParam().kind);
  RealServer server(GetParam().kind);
  TCDCalendar calendar;
  calendar.SetUserName(server.User());
  calendar.SetPassword(server.Password());
  // The well-known path is appended to the server's root, and the listing must follow the server's
  // redirect with the body intact.
  const std::string url = ExtractURLRoot(server.URL()) + std::string(kCalDAVWellKnownPath);
  auto answer = TCDCalendar::SendListing(calendar.HTTP(), "PROPFIND", url, kPrincipalBody, "0");
  ASSERT_NE(answer, nullptr);
  // Only a request that arrived with its body asks for the principal.
  EXPECT_EQ(PrincipalOf(*answer), GetParam().principal);
}

// Each case is named after its server; the cases differ in where the server asks for credentials
// and in the principal href it returns.
INSTANTIATE_TEST_SUITE_P(, CalDAVClientRealServerTest,
                         ::testing::Values(RealCase{ServerKind::Radicale, "/", "/qbtest/"},
                                           RealCase{ServerKind::Xandikos, "/", "/user/"},
                                           // Cyrus answers its root without asking, as unauthenticated.
                                           RealCase{ServerKind::Cyrus, "/dav/calendars/", "/dav/principals/user/qbtest/"}),
                         [](const auto& info) { return RealServer::Name(info.param.kind); });

}  // namespace
}  // namespace qb
