#include "platform/http/traffic_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb::http {
namespace {

TEST(TrafficLogTest, MarksEveryKindOfLineEnd) {
  EXPECT_EQ(TrafficLogLine("a\r\nb\rc\nd\n\r"), "a<EOL>b<CR>c<LF>d<LF><CR>");
  EXPECT_EQ(TrafficLogLine("\r\n\r\n"), "<EOL><EOL>");
  EXPECT_EQ(TrafficLogLine(""), "");
}

TEST(TrafficLogTest, RedactsCredentialAndCookieValuesOnly) {
  const std::string in =
      "PROPFIND /cal/ HTTP/1.1\r\n"
      "Host: h\r\n"
      "authorization: Basic dXNlcjpzZWNyZXQ=\r\n"
      "Proxy-Authorization: Digest username=\"jo\", response=\"abc\"\r\n"
      "Cookie: session=42; theme=dark\r\n"
      "Set-Cookie:sid=9\n"
      "X-Authorization-Hint: kept\r\n"
      "Cookies: kept\r\n"
      "\r\n";
  EXPECT_EQ(RedactHeaderLines(in),
            "PROPFIND /cal/ HTTP/1.1\r\n"
            "Host: h\r\n"
            "authorization: Basic [redacted]\r\n"
            "Proxy-Authorization: Digest [redacted]\r\n"
            "Cookie: [redacted]\r\n"
            "Set-Cookie:[redacted]\n"
            "X-Authorization-Hint: kept\r\n"
            "Cookies: kept\r\n"
            "\r\n");
  // A value without a scheme word is redacted whole; so is a line without a line end.
  EXPECT_EQ(RedactHeaderLines("Authorization: token"), "Authorization: [redacted]");
}

TEST(TrafficLogTest, OfEachBodyTheHeadIsLoggedAndTheLengthOfOneLongerThanThat) {
  struct TCase {
    std::vector<std::string> Blocks;
    std::string Logged;
    std::string Note;
  } cases[] = {
      {{}, "", ""},
      {{"abc", "de"}, "abcde", ""},                                   // exactly the head
      {{"abcdef"}, "abcde", "[body of 6 bytes; the first 5 logged]"},  // one block past it
      {{"ab", "cdefg", "hij", ""}, "abcde", "[body of 10 bytes; the first 5 logged]"},
  };
  TLoggedBody body(5);
  for (const TCase& c : cases) {
    std::string logged;
    for (const std::string& block : c.Blocks) logged += body.Take(block);
    SCOPED_TRACE(logged);
    EXPECT_EQ(logged, c.Logged);
    EXPECT_EQ(body.End(), c.Note);  // and the next case is another body
  }
}

}  // namespace
}  // namespace qb::http
