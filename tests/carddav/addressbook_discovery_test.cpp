// Discovery of address books against answers kept from Radicale and Xandikos and against
// scripted answers of other servers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "carddav/addressbook.h"
#include "carddav/carddav_client.h"
#include "tests/carddav/client_test_support.h"
#include "tests/support/loopback_server.h"

namespace qb {
namespace {

using test::ClientFixture;
using test::FakeHttpServer;
using test::FakeReply;
using test::FakeRequest;
using test::MultiStatusOf;
using ::testing::ElementsAre;

// Exact body of the first PROPFIND, which asks only for the current user principal; the tests
// compare it byte for byte, so its spacing and quoting must match what the client sends.
const std::string kPrincipalBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop>   "
    "<D:current-user-principal/></D:prop></D:propfind>";
// Exact body of the second PROPFIND, sent with Depth 0 to the principal to ask for its address
// book home set.
const std::string kHomeSetBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop>   "
    "<C:addressbook-home-set xmlns:C=\"urn:ietf:params:xml:ns:carddav\"/></D:prop></D:propfind>";
// Exact body of the Depth 1 listing of the home set; display name, getctag and resourcetype are
// what become the names, the tags and the filter of the address book list.
const std::string kListingBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\" "
    "xmlns:cs=\"http://calendarserver.org/ns/\"> <D:prop>  <D:displayname/>  <cs:getctag/>  "
    "<D:resourcetype/> </D:prop></D:propfind>";

// Wraps the given XML in a one-response multistatus for href "/" with a 200 propstat; an empty
// string or <D:unauthenticated/> instead of an href builds the no-principal and failed-principal
// cases below.
std::string PrincipalAnswer(const std::string& principal) {
  return MultiStatusOf("<D:response><D:href>/</D:href><D:propstat><D:prop><D:current-user-principal>" + principal +
                       "</D:current-user-principal></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
                       "</D:response>");
}

// Builds a one-response multistatus whose home set holds exactly one href, given verbatim, so
// relative, absolute and unescaped hrefs can be tried.
std::string HomeSetAnswer(const std::string& href) {
  return MultiStatusOf("<D:response><D:href>/p/</D:href><D:propstat><D:prop><C:addressbook-home-set><D:href>" + href +
                       "</D:href></C:addressbook-home-set></D:prop><D:status>HTTP/1.1 200 OK</D:status>"
                       "</D:propstat></D:response>");
}

// Turns a TStringList into a vector so EXPECT_EQ and ElementsAre can compare whole lists.
std::vector<std::string> Lines(const TStringList& list) { return list.ToVector(); }

// Replays answers recorded from two servers and checks the three-step discovery: principal, home
// set, then the listing of the home set.
TEST(AddressbookDiscoveryTest, FindsTheAddressBooksOfRadicaleAndXandikos) {
  struct Case {
    const char* server;
    const char* principal;
    const char* home;
    std::vector<std::string> names, paths, ctags;
  } cases[] = {
      {"radicale", "/qbtest/", "/qbtest/", {"qbtest/work", "Family"}, {"/qbtest/work/", "/qbtest/family/"},
       {"\"2e450f7001eaf27c082934cbbd5dc65104b2778f3b582e4aa0341983cb2d5b3b\"",
        "\"071f0746a6549f7ed839d68103a900ec49efcbbdaa74bd1a3505d12bf7334c5d\""}},
      {"xandikos", "/user/", "/user/contacts/", {"addressbook"}, {"/user/contacts/addressbook/"},
       {"2bff6334932c75886c112b7c78161b7e40dcd937"}},
  };
  // Each case gets its own fake server, so the request log checked below holds only that case's
  // requests.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    const std::string server = c.server;
    // Radicale's principal is its home set: the home set and the listing differ by Depth.
    FakeHttpServer dav([&](const FakeRequest& r) {
      // The base URL is set as "/dav", yet the first request is expected at "/dav/" because the
      // client appends the slash.
      if (r.Target == "/dav/") return FakeReply::MultiStatus(ClientFixture(server + "_principal.xml"));
      if (r.Target == c.principal && r.Header("Depth") == "0")
        return FakeReply::MultiStatus(ClientFixture(server + "_home_set.xml"));
      if (r.Target == c.home && r.Header("Depth") == "1")
        return FakeReply::MultiStatus(ClientFixture(server + "_addressbooks.xml"));
      // Any request the case does not expect gets 404; together with the count of three below,
      // this rules out extra or fallback requests.
      return FakeReply::Answer(404, "Not Found");
    });
    TCDAddressbook book;
    book.SetBaseURL(dav.URL("/dav"));
    // GetAddressbooks returns the same list object that Addressbooks() exposes, not a copy, as the
    // next check proves by address.
    TStringList& found = book.GetAddressbooks();
    EXPECT_EQ(&found, &book.Addressbooks());
    // Each entry is "name=URL": Names(i) gives the display name and ValueFromIndex(i) the listing
    // href, made absolute on the fake server.
    ASSERT_EQ(found.Count(), static_cast<int>(c.names.size()));
    for (int i = 0; i < found.Count(); ++i) {
      EXPECT_EQ(found.Names(i), c.names[static_cast<size_t>(i)]);
      EXPECT_EQ(found.ValueFromIndex(i), dav.URL(c.paths[static_cast<size_t>(i)]));
    }
    // Tags are kept exactly as sent, so Radicale's tags keep their surrounding double quotes.
    EXPECT_EQ(Lines(book.AddressbooksCTags()), c.ctags);
    EXPECT_EQ(book.BaseURL(), dav.URL("/dav/"));  // "/" appended for good

    // Requests come in order: principal (Depth 0), home set (Depth 0), listing (Depth 1), each
    // with its own body from the constants above.
    const auto r = dav.Requests();
    ASSERT_EQ(r.size(), 3u);
    const std::string bodies[] = {kPrincipalBody, kHomeSetBody, kListingBody};
    const std::string depths[] = {"0", "0", "1"};
    for (size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i].Method, "PROPFIND");
      EXPECT_EQ(r[i].Body, bodies[i]) << i;
      EXPECT_EQ(r[i].Header("Depth"), depths[i]) << i;
      // Every request carries the XML content type and the plain "Mozilla/5.0" user agent, the one
      // used while no proxy is set.
      EXPECT_EQ(r[i].Header("Content-Type"), "application/xml; charset=\"utf-8\"");
      EXPECT_EQ(r[i].Header("User-Agent"), "Mozilla/5.0");
    }
  }
}

// One listing answer with what servers send besides plain address books.
TEST(AddressbookDiscoveryTest, ListsEveryAddressBookThatOnePropstatCallsOne) {
  // The listing mixes entries that must be listed with ones that must not; only plain, ff and the
  // absolute Team href survive.
  const std::string listing = MultiStatusOf(
      // the home set itself
      "<D:response><D:href>/jo/</D:href><D:propstat><D:prop><D:displayname/><CS:getctag/></D:prop>"
      "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat><D:propstat><D:prop><D:resourcetype>"
      "<D:collection/></D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
      // the failed propstat first, no display name at all
      "<D:response><D:href>/jo/plain/</D:href><D:propstat><D:prop><D:displayname/></D:prop>"
      "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat><D:propstat><D:prop><CS:getctag>7</CS:getctag>"
      "<D:resourcetype><D:collection/><C:addressbook/></D:resourcetype></D:prop>"
      "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
      // the type in a second successful propstat, a name with "="
      "<D:response><D:href>/jo/ff/</D:href><D:propstat><D:prop><D:displayname>Friends=Family</D:displayname>"
      "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat><D:propstat><D:prop><D:resourcetype>"
      "<D:collection/><C:addressbook/></D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK</D:status>"
      "</D:propstat></D:response>"
      // an absolute href on another server
      "<D:response><D:href>https://cards.example.net/shared/team/</D:href><D:propstat><D:prop>"
      "<D:displayname>Team</D:displayname><D:resourcetype><D:collection/><C:addressbook/></D:resourcetype>"
      "</D:prop></D:propstat></D:response>"
      // hrefs that would name the home set or its parent
      "<D:response><D:href>/jo/..</D:href><D:propstat><D:prop><D:displayname>Up</D:displayname>"
      "<D:resourcetype><D:collection/><C:addressbook/></D:resourcetype></D:prop></D:propstat></D:response>"
      "<D:response><D:href>/jo/./</D:href><D:propstat><D:prop><D:displayname>Here</D:displayname>"
      "<D:resourcetype><D:collection/><C:addressbook/></D:resourcetype></D:prop></D:propstat></D:response>"
      // a calendar, and an address book that only a failed propstat calls one
      "<D:response><D:href>/jo/cal/</D:href><D:propstat><D:prop><D:displayname>Cal</D:displayname>"
      "<D:resourcetype><D:collection/><X:calendar xmlns:X=\"urn:ietf:params:xml:ns:caldav\"/></D:resourcetype>"
      "</D:prop></D:propstat></D:response>"
      "<D:response><D:href>/jo/half/</D:href><D:propstat><D:prop><D:displayname>Half</D:displayname>"
      "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat><D:propstat><D:prop><D:resourcetype>"
      "<D:collection/><C:addressbook/></D:resourcetype></D:prop><D:status>HTTP/1.1 403 Forbidden</D:status>"
      "</D:propstat></D:response>");
  // Routes by Depth first, so the listing is answered whatever the target; "/" gives the principal
  // and everything else the home set "/jo/".
  FakeHttpServer dav([&](const FakeRequest& r) {
    if (r.Header("Depth") == "1") return FakeReply::MultiStatus(listing);
    if (r.Target == "/") return FakeReply::MultiStatus(PrincipalAnswer("<D:href>/jo/</D:href>"));
    return FakeReply::MultiStatus(HomeSetAnswer("/jo/"));
  });
  TCDAddressbook book;
  // The home set itself, the dot-segment hrefs, the calendar and "half", whose address book type
  // sits only in a 403 propstat, must all be left out.
  book.SetBaseURL(dav.URL("/"));
  book.GetAddressbooks();
  // "plain" has no display name, so its entry starts with "="; the "=" inside "Friends=Family" is
  // replaced by the three bytes shown so the name=value split still works; the foreign absolute
  // href is kept unchanged.
  EXPECT_THAT(Lines(book.Addressbooks()),
              ElementsAre("=" + dav.URL("/jo/plain/"), "Friends\xEF\xBC\x9D" "Family=" + dav.URL("/jo/ff/"),
                          "Team=https://cards.example.net/shared/team/"));
  // The tag list runs in step with the address book list; only "plain" sent a getctag, so the
  // other two get empty strings.
  EXPECT_THAT(Lines(book.AddressbooksCTags()), ElementsAre("7", "", ""));
  // Looking up by the replaced name finds the URL, proving the name part ends at the first plain
  // "=".
  EXPECT_EQ(book.Addressbooks().Values("Friends\xEF\xBC\x9D" "Family"), dav.URL("/jo/ff/"));
}

// The principal href is resolved against "/dav/", the URL that answered; for example "../p/./jo/"
// drops "dav" and "." to give "/p/jo/", and the space in "jo smith" becomes %20.
TEST(AddressbookDiscoveryTest, PrincipalHrefsAreTakenOnTheServerAsked) {
  struct Case {
    const char* principal;  // inside current-user-principal
    const char* expected;   // after the server root of the fake
  } cases[] = {
      {"<D:href>/dav/jo smith/</D:href>", "/dav/jo%20smith/"},
      {"<D:href>https://other.example.com/p/jo/</D:href>", "https://other.example.com/p/jo/"},
      // relative to the URL that answered, as RFC 3986 resolves it
      {"<D:href>principals/jo/</D:href>", "/dav/principals/jo/"},
      {"<D:href>../p/./jo/</D:href>", "/p/jo/"},
      {"", ""},  // a 2xx answer without a principal: the server root
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.principal);
    FakeHttpServer dav([&](const FakeRequest&) { return FakeReply::MultiStatus(PrincipalAnswer(c.principal)); });
    TCDAddressbook book;
    book.SetBaseURL(dav.URL("/dav/"));
    // Absolute expectations stay as written; paths get the fake server's origin in front, and the
    // empty case yields just that origin.
    const std::string expected = std::string(c.expected).find("://") != std::string::npos
                                     ? std::string(c.expected)
                                     : dav.URL("") + c.expected;
    EXPECT_EQ(book.UserPrincipalURL(), expected);
    // A successful first answer means no retry at the well-known URL: one request only.
    EXPECT_EQ(dav.Requests().size(), 1u);
  }
}

// Each of five first failures (404, 401, HTML instead of XML, an unauthenticated principal inside
// a 207, a closed connection) makes the client try "/.well-known/carddav", which here redirects to
// "/".
TEST(AddressbookDiscoveryTest, AFailedPrincipalRequestIsRetriedAtTheWellKnownURL) {
  struct Case {
    const char* what;
    FakeReply first;
  } cases[] = {
      {"404", FakeReply::Answer(404, "Not Found")},
      {"401", FakeReply::Answer(401, "Unauthorized")},
      {"not XML", FakeReply::Answer(200, "OK", {"Content-Type: text/html"}, "<html><body><p>Hello</body></html>")},
      {"unauthenticated", FakeReply::MultiStatus(PrincipalAnswer("<D:unauthenticated/>"))},
      {"closed", FakeReply::CloseWithoutAnswer()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only "/" yields a principal, so the expected "/jo/" can come only through the well-known
    // redirect.
    FakeHttpServer dav([&](const FakeRequest& r) {
      if (r.Target == "/.well-known/carddav") return FakeReply::Redirect(302, "/");
      if (r.Target == "/") return FakeReply::MultiStatus(PrincipalAnswer("<D:href>/jo/</D:href>"));
      return c.first;
    });
    TCDAddressbook book;
    // Given without a trailing slash; the first request still goes to "/dav/addressbooks/".
    book.SetBaseURL(dav.URL("/dav/addressbooks"));
    EXPECT_EQ(book.UserPrincipalURL(), dav.URL("/jo/"));
    // After the retry, BaseURL is the well-known URL, not the "/" that the redirect led to.
    EXPECT_EQ(book.BaseURL(), dav.URL("/.well-known/carddav"));  // stays
    const auto r = dav.Requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].Target, "/dav/addressbooks/");
    EXPECT_EQ(r[1].Target, "/.well-known/carddav");
    // The 302 is followed with the full PROPFIND body, not an empty request.
    EXPECT_EQ(r[2].Body, kPrincipalBody);  // the redirect resends the whole body
  }
}

// When the well-known retry fails too, its failure is raised: here an unauthenticated principal
// becomes an Exception reading "Unauthenticated".
TEST(AddressbookDiscoveryTest, TheSecondPrincipalFailureIsRaised) {
  FakeHttpServer dav([](const FakeRequest& r) {
    if (r.Target == "/.well-known/carddav") return FakeReply::MultiStatus(PrincipalAnswer("<D:unauthenticated/>"));
    return FakeReply::Answer(401, "Unauthorized");
  });
  TCDAddressbook book;
  book.SetBaseURL(dav.URL("/dav/"));
  try {
    book.UserPrincipalURL();
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Unauthenticated");
  }
  // Two requests: the base URL, then the well-known URL, with no third try.
  EXPECT_EQ(dav.Requests().size(), 2u);

  // A server refusing every request makes GetAddressbooks throw the HTTP protocol exception, whose
  // text is the status line.
  FakeHttpServer refusing([](const FakeRequest&) { return FakeReply::Answer(401, "Unauthorized"); });
  book.SetBaseURL(refusing.URL("/dav/"));
  try {
    book.GetAddressbooks();
    ADD_FAILURE() << "no failure";
  } catch (const http::EIdHTTPProtocolException& e) {
    EXPECT_STREQ(e.what(), "HTTP/1.1 401 Unauthorized");
  }
}

// A proxy-level failure is raised as EIdSocksError, and BaseURL keeps its value instead of
// switching to the well-known URL, unlike the 404 retry case above.
TEST(AddressbookDiscoveryTest, ASocksFailureIsNotRetried) {
  // Something on the proxy's port that does not speak SOCKS.
  test::LoopbackServer proxy([](test::LoopbackStream& stream) { stream.Write("HTTP/1.1 400 Bad Request\r\n\r\n"); });
  // Its 404 would cause a well-known retry if the request got through the proxy.
  FakeHttpServer dav([](const FakeRequest&) { return FakeReply::Answer(404, "Not Found"); });
  TCDAddressbook book;
  book.SetProxyType(TProxyType::ptSocks5);
  book.SetProxyServer("127.0.0.1");
  book.SetProxyPort(static_cast<uint16_t>(proxy.Port()));
  book.SetBaseURL(dav.URL("/dav/"));
  EXPECT_THROW(book.UserPrincipalURL(), http::EIdSocksError);
  EXPECT_EQ(book.BaseURL(), dav.URL("/dav/"));
}

// The home set href is resolved like the principal: "books/" against the principal "/p/jo/" gives
// "/p/jo/books/", spaces are escaped and absolute URLs kept.
TEST(AddressbookDiscoveryTest, AHomeSetOnTheServerOfItsPrincipal) {
  struct Case {
    const char* href;
    const char* expected;  // a path on the fake, or a whole URL
  } cases[] = {{"/jo/books/my cards/", "/jo/books/my%20cards/"},
               {"https://cards.example.net/jo/", "https://cards.example.net/jo/"},
               {"books/", "/p/jo/books/"}};  // relative to the principal's URL
  for (const auto& c : cases) {
    SCOPED_TRACE(c.href);
    FakeHttpServer dav([&](const FakeRequest& r) {
      if (r.Target == "/") return FakeReply::MultiStatus(PrincipalAnswer("<D:href>/p/jo/</D:href>"));
      return FakeReply::MultiStatus(HomeSetAnswer(c.href));
    });
    TCDAddressbook book;
    book.SetBaseURL(dav.URL("/"));
    const std::string expected(c.expected);
    EXPECT_EQ(book.AddressbookHomeSetURL(), expected.find("://") != std::string::npos ? expected : dav.URL(expected));
  }
}

// An empty addressbook-home-set element makes AddressbookHomeSetURL return "", and GetAddressbooks
// then sends no listing and leaves the earlier entries in place.
TEST(AddressbookDiscoveryTest, WithoutAHomeSetTheListStaysAsItWas) {
  FakeHttpServer dav([](const FakeRequest& r) {
    if (r.Target == "/") return FakeReply::MultiStatus(PrincipalAnswer("<D:href>/jo/</D:href>"));
    return FakeReply::MultiStatus(MultiStatusOf("<D:response><D:href>/jo/</D:href><D:propstat><D:prop>"
                                                "<C:addressbook-home-set/></D:prop></D:propstat></D:response>"));
  });
  TCDAddressbook book;
  // A stale entry seeded by hand shows whether the list was cleared.
  book.Addressbooks().Add("Old=http://old/");
  book.AddressbooksCTags().Add("1");
  book.SetBaseURL(dav.URL("/"));
  EXPECT_EQ(book.AddressbookHomeSetURL(), "");
  book.GetAddressbooks();
  EXPECT_THAT(Lines(book.Addressbooks()), ElementsAre("Old=http://old/"));
  for (const auto& r : dav.Requests()) EXPECT_NE(r.Header("Depth"), "1");
}

// Each failing listing or home-set step throws and leaves both the address book list and the tag
// list as they were, so nothing is half replaced.
TEST(AddressbookDiscoveryTest, AListingThatFailsOrIsCutShortKeepsTheListsAndRaises) {
  const FakeReply loginPage = FakeReply::Answer(200, "OK", {"Content-Type: text/html"}, "<html>Log in</html>");
  const FakeReply homeSet = FakeReply::MultiStatus(HomeSetAnswer("/jo/"));
  struct Case {
    const char* what;
    FakeReply listing;
    FakeReply homeSet;
  } cases[] = {
      {"closed", FakeReply::CloseWithoutAnswer(), homeSet},
      {"500", FakeReply::Answer(500, "Internal Server Error"), homeSet},
      {"cut short", FakeReply::MultiStatus(MultiStatusOf("<D:response><D:href>/jo/a/</D:href>").substr(0, 150)),
       homeSet},
      {"said to be cut short",
       FakeReply::MultiStatus(MultiStatusOf("<D:response><D:href>/jo/</D:href><D:status>HTTP/1.1 507 Insufficient "
                                            "Storage</D:status></D:response>")),
       homeSet},
      {"no home set there",
       FakeReply::MultiStatus(MultiStatusOf(
           "<D:response><D:href>/jo/</D:href><D:status>HTTP/1.1 404 Not Found</D:status></D:response>")),
       homeSet},
      {"a login page for the listing", loginPage, homeSet},
      {"a login page for the home set", FakeReply::MultiStatus(MultiStatusOf("")), loginPage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHttpServer dav([&](const FakeRequest& r) {
      // Same routing as above: the listing by Depth, the principal at "/", the home set for the
      // rest.
      if (r.Header("Depth") == "1") return c.listing;
      if (r.Target == "/") return FakeReply::MultiStatus(PrincipalAnswer("<D:href>/jo/</D:href>"));
      return c.homeSet;
    });
    TCDAddressbook book;
    book.Addressbooks().Add("Old=http://old/");
    book.AddressbooksCTags().Add("1");
    book.SetBaseURL(dav.URL("/"));
    // Any exception type is accepted; what counts is that the old lists survive.
    EXPECT_ANY_THROW(book.GetAddressbooks());
    EXPECT_THAT(Lines(book.Addressbooks()), ElementsAre("Old=http://old/"));
    EXPECT_THAT(Lines(book.AddressbooksCTags()), ElementsAre("1"));
  }
}

// Each Depth 1 request raises the counter, so the first listing names "a" and the second "b".
TEST(AddressbookDiscoveryTest, ASecondListingReplacesTheFirst) {
  int listings = 0;
  FakeHttpServer dav([&](const FakeRequest& r) {
    if (r.Target == "/") return FakeReply::MultiStatus(PrincipalAnswer("<D:href>/jo/</D:href>"));
    if (r.Header("Depth") == "0") return FakeReply::MultiStatus(HomeSetAnswer("/jo/"));
    const std::string name = ++listings == 1 ? "a" : "b";
    return FakeReply::MultiStatus(MultiStatusOf(
        "<D:response><D:href>/jo/" + name + "/</D:href><D:propstat><D:prop><D:displayname>" + name +
        "</D:displayname><CS:getctag>" + name + "1</CS:getctag><D:resourcetype><C:addressbook/></D:resourcetype>"
        "</D:prop></D:propstat></D:response>"));
  });
  TCDAddressbook book;
  book.SetBaseURL(dav.URL("/"));
  book.GetAddressbooks();
  book.GetAddressbooks();
  // Only "b" remains: a new listing replaces the list instead of adding to it; "b" is listed
  // though its resourcetype has no collection element.
  EXPECT_THAT(Lines(book.Addressbooks()), ElementsAre("b=" + dav.URL("/jo/b/")));
  EXPECT_THAT(Lines(book.AddressbooksCTags()), ElementsAre("b1"));
}

// Deleting removes every row whose URL equals BaseURL, duplicates included, whether the server
// answers 204, 404 or a 207 naming a failed member.
TEST(AddressbookDiscoveryTest, DeletingAnAddressBookDropsItsEntriesEvenWhenTheServerRefuses) {
  FakeHttpServer dav([](const FakeRequest& r) {
    if (r.Target == "/jo/c/")
      return FakeReply::MultiStatus(MultiStatusOf("<D:response><D:href>/jo/c/x.vcf</D:href>"
                                                  "<D:status>HTTP/1.1 423 Locked</D:status></D:response>"));
    return r.Target == "/jo/b/" ? FakeReply::Answer(404, "Not Found") : FakeReply::Answer(204, "No Content");
  });
  TCDAddressbook book;
  // Each tag is set to its path so the tag list shows which rows were dropped; "/jo/b/" is added
  // twice.
  for (const char* path : {"/jo/a/", "/jo/b/", "/jo/c/", "/jo/b/"}) {
    book.Addressbooks().Add(std::string("x=") + dav.URL(path));
    book.AddressbooksCTags().Add(path);
  }
  book.SetBaseURL(dav.URL("/jo/b/"));
  try {
    book.DeleteAddressbook();
    ADD_FAILURE() << "no failure";
  } catch (const http::EIdHTTPProtocolException& e) {
    // A 404 comes back as a protocol exception whose status reports the address book as gone.
    EXPECT_TRUE(e.Status().IsGone());
  }
  // Both "/jo/b/" rows are gone despite the exception.
  EXPECT_THAT(Lines(book.AddressbooksCTags()), ElementsAre("/jo/a/", "/jo/c/"));

  book.SetBaseURL(dav.URL("/jo/a/"));
  book.DeleteAddressbook();
  EXPECT_THAT(Lines(book.AddressbooksCTags()), ElementsAre("/jo/c/"));
  // The server answers this "/jo/C/" with 204, but the list keeps "/jo/c/" because URLs are
  // compared with letter case.
  book.SetBaseURL(dav.URL("/jo/C/"));  // letter case counts
  book.DeleteAddressbook();
  EXPECT_EQ(book.Addressbooks().Count(), 1);

  // A member that could not be deleted: the address book is still there.
  book.SetBaseURL(dav.URL("/jo/c/"));
  // The 423 inside the 207 is raised with code 423, yet the row is still dropped.
  try {
    book.DeleteAddressbook();
    ADD_FAILURE() << "no failure";
  } catch (const http::EIdHTTPProtocolException& e) {
    EXPECT_EQ(e.Status().Code, 423);
  }
  EXPECT_EQ(book.Addressbooks().Count(), 0);

  // Four DELETEs were sent, one per call: b, a, C and c.
  const auto r = dav.Requests();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].Method, "DELETE");
  EXPECT_EQ(r[0].Body, "");
  // A DELETE has no body and no Depth header.
  EXPECT_FALSE(r[0].HasHeader("Depth"));
}

// Each URL here uses "." or ".." segments or is the server root; each throws Exception before any
// request is sent.
TEST(AddressbookDiscoveryTest, AnAddressBookURLThatNamesItsParentIsNotDeleted) {
  FakeHttpServer dav([](const FakeRequest&) { return FakeReply::Answer(204, "No Content"); });
  TCDAddressbook book;
  for (const char* path : {"/jo/..", "/jo/../", "/jo/.", "/"}) {
    book.SetBaseURL(dav.URL(path));
    EXPECT_THROW(book.DeleteAddressbook(), Exception) << path;
  }
  EXPECT_TRUE(dav.Requests().empty());
}

// Log lines reach OnLog with the book as sender, one line each, with no CR or LF and without the
// password.
TEST(AddressbookDiscoveryTest, TrafficReachesTheLogAsLinesWithoutSecrets) {
  FakeHttpServer dav([](const FakeRequest&) { return FakeReply::MultiStatus(PrincipalAnswer("<D:href>/jo/</D:href>")); });
  TCDAddressbook book;
  book.SetBaseURL(dav.URL("/"));
  book.UserPrincipalURL();  // no log: nothing happens
  std::vector<std::string> lines;
  // The handler is set only after the first call, so it sees only the second call's traffic.
  book.OnLog = [&](TObject* sender, const std::string& text) {
    EXPECT_EQ(sender, &book);
    lines.push_back(text);
  };
  book.SetUserName("jo");
  book.SetPassword("s3cret");
  book.HTTP().Request.BasicAuthentication = true;  // would go unasked over https only
  book.UserPrincipalURL();
  ASSERT_GE(lines.size(), 2u);
  bool sent = false, received = false;
  for (const auto& line : lines) {
    // Each logged line is a single line and holds no part of the password, even with basic
    // authentication set.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(line.find("s3cret"), std::string::npos);
    // The request line and a "207" in the answer show that both directions are logged.
    sent = sent || line.find("PROPFIND / HTTP/1.1") != std::string::npos;
    received = received || line.find("207") != std::string::npos;
  }
  EXPECT_TRUE(sent);
  EXPECT_TRUE(received);
}

// Only a proxy setting that changes resets the connection; setting a value it already has leaves
// the HTTP object alone.
TEST(AddressbookDiscoveryTest, OnlyAChangedProxySettingSetsTheConnectionUpAgain) {
  TCDAddressbook book;
  book.SetProxyType(TProxyType::ptNone);
  book.SetProxyServer("");
  book.SetProxyPort(0);
  // With no proxy the user agent stays "Mozilla/5.0", the one seen in requests above.
  EXPECT_EQ(book.HTTP().Request.UserAgent, "Mozilla/5.0");
  book.SetProxyType(TProxyType::ptHTTP);
  book.SetProxyServer("proxy.example.com");
  book.SetProxyPort(3128);
  // Switching to an HTTP proxy sets the connection up again: the WebDAV user agent and the proxy
  // server and port are applied.
  EXPECT_EQ(book.HTTP().Request.UserAgent, kWebDAVUserAgent);
  EXPECT_EQ(book.HTTP().ProxyParams.ProxyServer, "proxy.example.com");
  EXPECT_EQ(book.HTTP().ProxyParams.ProxyPort, 3128);
  // The port is changed behind the book's back; setting the same 3128 again must not reapply it,
  // so 1 remains.
  book.HTTP().ProxyParams.ProxyPort = 1;
  book.SetProxyPort(3128);
  EXPECT_EQ(book.HTTP().ProxyParams.ProxyPort, 1);
}

}  // namespace
}  // namespace qb
