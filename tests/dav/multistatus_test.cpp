#include "dav/multistatus.h"

#include <gtest/gtest.h>

#include "tests/caldav/dav_test_support.h"

namespace qb {
namespace {

using test::DAVFixture;

constexpr std::string_view kCalDAVNamespace = "urn:ietf:params:xml:ns:caldav";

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
    EXPECT_EQ(type->ChildNodes().FindNode("calendar", kCalDAVNamespace) != nullptr, c.calendar);
  }
}

TEST(MultistatusTest, AFailingPropstatHidesItsPropertiesAndAMissingStatusCounts) {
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
  EXPECT_EQ(responses[0].Prop("getetag", kCalDAVNamespace), nullptr);
  EXPECT_FALSE(responses[1].HasPropstat());
  EXPECT_TRUE(MultistatusResponses(*Load("")).empty());
}

TEST(MultistatusTest, AWriteAnsweredWithMultiStatusSucceedsOnlyWhenEveryInnerStatusDoes) {
  const http::THTTPStatus multi{207, "HTTP/1.1 207 Multi-Status"};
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
  EXPECT_NO_THROW(CheckWriteAnswer(multi, ok));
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
  };
  for (const auto& c : cases) EXPECT_EQ(ParseStatusLine(c.line).Code, c.code) << c.line;
  EXPECT_EQ(ParseStatusLine(" HTTP/1.1 404 Not Found\n").Line, "HTTP/1.1 404 Not Found");
}

}  // namespace
}  // namespace qb
