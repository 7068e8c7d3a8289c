/*
 * Checks the reading of WebDAV multistatus answers. MultistatusResponses splits a loaded XML
 * document into TDAVResponse objects, which give the href, the status, whether a propstat exists,
 * and the properties of the propstats that hold. Recorded server answers from DAVFixture and
 * hand-built XML both pass through Load. CheckWriteAnswer turns a failing inner status of a 207
 * write answer into an exception. ParseStatusLine reads the code out of a status line.
 */
#include "dav/multistatus.h"

#include <gtest/gtest.h>

#include "tests/caldav/dav_test_support.h"

namespace qb {
namespace {

using test::DAVFixture;

// Looks up the calendar element inside resourcetype, and shows that a DAV: property is not found
// under another namespace.
constexpr std::string_view kCalDAVNamespace = "urn:ietf:params:xml:ns:caldav";

// Each test keeps the returned document alive in a local for as long as it reads responses from
// it.
std::unique_ptr<TXMLDocument> Load(const std::string& answer) {
  auto document = std::make_unique<TXMLDocument>();
  document->LoadFromStream(answer);
  return document;
}

TEST(MultistatusTest, PropertiesOfEveryTwoHundredPropstatCountWhateverTheirOrder) {
  // Radicale lists the home's failing propstat first; Xandikos puts it last.
  struct Case {
    const char* fixture;
    int response;
    const char* href;
    const char* displayname;
    bool calendar;
  } cases[] = {
      {"radicale_calendars.xml", 0, "/qbtest/", "", false},
      {"radicale_calendars.xml", 3, "/qbtest/work/", "Work & Play", true},
      {"xandikos_calendars.xml", 0, "/user/calendars/", "calendars", false},
      {"xandikos_calendars.xml", 1, "/user/calendars/calendar/", "calendar", true},
  };
  // The two recorded answers place the home's failing propstat at opposite ends, so a holding
  // propstat must count wherever it stands.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.href);
    auto document = Load(DAVFixture(c.fixture));
    const auto responses = MultistatusResponses(*document);
    ASSERT_GT(responses.size(), static_cast<size_t>(c.response));
    const TDAVResponse& r = responses[c.response];
    EXPECT_EQ(r.HRef(), c.href);
    EXPECT_TRUE(r.HasPropstat());
    EXPECT_EQ(r.PropText("displayname"), c.displayname);
    TXMLNode* type = r.Prop("resourcetype");
    ASSERT_NE(type, nullptr);
    // The calendar flag comes from a child of resourcetype matched by both its name and the CalDAV
    // namespace.
    EXPECT_EQ(type->ChildNodes().FindNode("calendar", kCalDAVNamespace) != nullptr, c.calendar);
  }
}

TEST(MultistatusTest, AFailingPropstatHidesItsPropertiesAndAMissingStatusCounts) {
  // The first response's href is padded with blanks, which HRef trims. Its getlastmodified sits in
  // a 404 propstat and is therefore hidden, while the propstat holding getetag has no status at
  // all and still counts. The second response has only a response-level status, so it has no
  // propstat.
  auto document = Load(
      "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href> /c/a.ics </D:href>"
      "<D:propstat><D:prop><D:getlastmodified>Mon, 01 Jan 2024 10:00:00 GMT</D:getlastmodified></D:prop>"
      "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>"
      "<D:propstat><D:prop><D:getetag>\"e1\"</D:getetag></D:prop></D:propstat>"
      "</D:response><D:response><D:href>/c/gone.ics</D:href><D:status>HTTP/1.1 404 Not Found</D:status>"
      "</D:response></D:multistatus>");
  const auto responses = MultistatusResponses(*document);
  ASSERT_EQ(responses.size(), 2u);
  EXPECT_EQ(responses[0].HRef(), "/c/a.ics");
  EXPECT_EQ(responses[0].Prop("getlastmodified"), nullptr);
  EXPECT_EQ(responses[0].PropText("getetag"), "\"e1\"");
  // Properties are matched by namespace as well as name, so getetag is not found under the CalDAV
  // namespace.
  EXPECT_EQ(responses[0].Prop("getetag", kCalDAVNamespace), nullptr);
  EXPECT_FALSE(responses[1].HasPropstat());
  // An empty answer yields no responses instead of throwing.
  EXPECT_TRUE(MultistatusResponses(*Load("")).empty());
}

// Where the parts of a response stand, which of two of a kind counts, and what makes a
// propstat's properties hold.
TEST(MultistatusTest, AResponseIsReadWhateverTheOrderOfItsParts) {
  const std::string ok = "<D:status>HTTP/1.1 200 OK</D:status>";
  const std::string etag = "<D:prop><D:getetag>\"e1\"</D:getetag></D:prop>";
  struct Case {
    const char* what;
    std::string response;  // the content of D:response
    const char* href;
    int status;
    bool propstat;
    const char* etag;  // empty when the property does not hold
  } cases[] = {
      {"the usual order", "<D:href>/c/a.ics</D:href><D:propstat>" + etag + ok + "</D:propstat>", "/c/a.ics", 0,
       true, "\"e1\""},
      {"href last", "<D:propstat>" + ok + etag + "</D:propstat><D:href>/c/a.ics</D:href>", "/c/a.ics", 0, true,
       "\"e1\""},
      {"two hrefs", "<D:href>/c/a.ics</D:href><D:href>/c/b.ics</D:href>", "/c/a.ics", 0, false, ""},
      {"an href of another namespace first", "<X:href>/x</X:href><D:href>/c/a.ics</D:href>", "/c/a.ics", 0, false,
       ""},
      {"an href with blanks and line ends", "<D:href>\r\n  /c/a.ics \t</D:href>", "/c/a.ics", 0, false, ""},
      {"an empty href", "<D:href/><D:href>/c/b.ics</D:href>", "", 0, false, ""},
      {"no href", "<D:status>HTTP/1.1 404 Not Found</D:status>", "", 404, false, ""},
      {"the status after the propstat",
       "<D:href>/c/</D:href><D:propstat>" + etag + ok + "</D:propstat><D:status>HTTP/1.1 507 x</D:status>", "/c/",
       507, true, "\"e1\""},
      {"two statuses", "<D:status> HTTP/1.1 404 Not Found\n</D:status><D:status>HTTP/1.1 200 OK</D:status>", "",
       404, false, ""},
      {"a propstat of another namespace", "<X:propstat>" + etag + ok + "</X:propstat>", "", 0, false, ""},
      {"a failing propstat", "<D:propstat>" + etag + "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>",
       "", 0, true, ""},
      {"a propstat's first status counts",
       "<D:propstat>" + ok + etag + "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>", "", 0, true,
       "\"e1\""},
      {"a status of another namespace",
       "<D:propstat><X:status>HTTP/1.1 404 Not Found</X:status>" + etag + "</D:propstat>", "", 0, true, "\"e1\""},
      {"a status with blanks", "<D:propstat>" + etag + "<D:status>\n HTTP/1.1 201 Created \n</D:status></D:propstat>",
       "", 0, true, "\"e1\""},
      {"a status without code", "<D:propstat>" + etag + "<D:status>HTTP/1.1 OK</D:status></D:propstat>", "", 0,
       true, ""},
      {"a propstat's first prop counts",
       "<D:propstat><D:prop/>" + etag + ok + "</D:propstat><D:propstat>" + etag + "</D:propstat>", "", 0, true,
       "\"e1\""},
      {"a failing propstat before a holding one",
       "<D:propstat><D:prop><D:getetag>\"no\"</D:getetag></D:prop><D:status>HTTP/1.1 500 x</D:status></D:propstat>"
       "<D:propstat>" + etag + "</D:propstat>",
       "", 0, true, "\"e1\""},
      {"text and comments between the parts",
       " <!-- c --> <D:href>/c/a.ics</D:href> x <D:propstat> " + etag + " </D:propstat> ", "/c/a.ics", 0, true,
       "\"e1\""},
  };
  // The table shows these rules. The first DAV: href counts, trimmed of blanks, tabs and line
  // ends, and an empty one still wins over a later one. The first DAV: status of the response
  // counts wherever it stands, and it is 0 when there is none. Only DAV: propstats count. Within a
  // propstat the first status counts, and one of another namespace is ignored. A propstat holds
  // when it has no status or a 200 or 201 status, but not when its status has no code. A failing
  // propstat does not hide a later one that holds. Text and comments between the parts are
  // skipped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto document = Load("<D:multistatus xmlns:D=\"DAV:\" xmlns:X=\"urn:x\"><D:response>" + c.response +
                         "</D:response></D:multistatus>");
    const auto responses = MultistatusResponses(*document);
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].HRef(), c.href);
    EXPECT_EQ(responses[0].Status().Code, c.status);
    EXPECT_EQ(responses[0].HasPropstat(), c.propstat);
    EXPECT_EQ(responses[0].PropText("getetag"), c.etag);
  }
  // The default namespace names DAV: elements as well as a prefix does.
  auto plain = Load("<multistatus xmlns=\"DAV:\"><response><href>/c/a.ics</href><propstat><prop>"
                    "<getetag>\"e2\"</getetag></prop><status>HTTP/1.1 200 OK</status></propstat></response>"
                    "</multistatus>");
  // This answer uses the default namespace instead of a prefix, so elements must be matched by
  // namespace, not by prefix.
  const auto responses = MultistatusResponses(*plain);
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0].HRef(), "/c/a.ics");
  EXPECT_EQ(responses[0].PropText("getetag"), "\"e2\"");
}

TEST(MultistatusTest, AWriteAnsweredWithMultiStatusSucceedsOnlyWhenEveryInnerStatusDoes) {
  const http::THTTPStatus multi{207, "HTTP/1.1 207 Multi-Status"};
  // The recorded 207 answer carries a 412 inside it. CheckWriteAnswer throws that as an HTTP
  // protocol exception whose status line is the inner line.
  try {
    CheckWriteAnswer(multi, DAVFixture("xandikos_put_uid_conflict.xml"));
    ADD_FAILURE() << "a 412 inside a 207 passed";
  } catch (const http::EIdHTTPProtocolException& e) {
    EXPECT_TRUE(e.Status().IsPreconditionFailed());
    EXPECT_STREQ(e.what(), "HTTP/1.1 412 Precondition Failed");
  }
  const std::string ok =
      "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/c/a.ics</D:href>"
      "<D:status>HTTP/1.1 204 No Content</D:status></D:response></D:multistatus>";
  // A 207 whose every response reports 204 passes without an exception.
  EXPECT_NO_THROW(CheckWriteAnswer(multi, ok));
  // A 207 with no response is refused. One whose XML is never closed throws the parser's exception
  // instead of passing as success.
  EXPECT_THROW(CheckWriteAnswer(multi, "<D:multistatus xmlns:D=\"DAV:\"/>"), Exception);
  EXPECT_THROW(CheckWriteAnswer(multi, "<D:multistatus xmlns:D=\"DAV:\"><D:response>"), EXMLException);
  // Other answers are the connection's business.
  EXPECT_NO_THROW(CheckWriteAnswer({201, "HTTP/1.1 201 Created"}, "not xml at all"));
}

TEST(MultistatusTest, StatusLines) {
  struct Case {
    const char* line;
    int code;
  } cases[] = {
      {"HTTP/1.1 200 OK", 200}, {" HTTP/1.1 404 Not Found\n", 404}, {"HTTP/1.1 207", 207}, {"garbage", 0}, {"", 0},
      {"HTTP/1.1  200 OK", 0},  {"HTTP/1.1 +201 x", 201},             {"HTTP/1.1 2OO OK", 0},   {"\t\r\n", 0},
  };
  // The code is read only after exactly one blank following the version, so two blanks or the
  // letters "OO" give 0. A leading "+" is accepted, and text with no code, such as "garbage" or
  // only blanks, gives 0.
  for (const auto& c : cases) EXPECT_EQ(ParseStatusLine(c.line).Code, c.code) << c.line;
  // Line keeps the status line with its surrounding blanks and line end trimmed.
  EXPECT_EQ(ParseStatusLine(" HTTP/1.1 404 Not Found\n").Line, "HTTP/1.1 404 Not Found");
}

}  // namespace
}  // namespace qb
