#include "platform/http/url_encode.h"

#include <gtest/gtest.h>

namespace qb::http {
namespace {

TEST(URLEncodeTest, EscapesPathAndQueryAsTheDAVClientsNeed) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"https://dav.example.com/cal/my calendar/", "https://dav.example.com/cal/my%20calendar/"},
      // Host and user information stay; UTF-8 bytes are escaped one by one.
      {"http://jo@host:8080/K\xC3\xBC" "che/a+b", "http://jo@host:8080/K%C3%BCche/a%2Bb"},
      // Every special of the path set; "/", ":", "@", "~", "=" and "&" stay.
      {"http://h/*<>#%\"{}|\\^[]`/:@~=&", "http://h/%2A%3C%3E%23%25%22%7B%7D%7C%5C%5E%5B%5D%60/:@~=&"},
      // The query keeps "+" but escapes the rest like the path.
      {"http://h/p q?a b+c", "http://h/p%20q?a%20b+c"},
      {"http://host", "http://host"},
      {"http://host?x y", "http://host?x%20y"},
      {"/path only/x", "/path%20only/x"},
      // DEL (127) is not escaped; controls are.
      {"http://h/\x7f\x01\t", "http://h/\x7f%01%09"},
  };
  for (const auto& c : cases) EXPECT_EQ(URLEncode(c.in), c.out) << c.in;
}

TEST(URLOriginTest, TheOriginIsSchemeHostAndPortInOneSpelling) {
  struct Case {
    const char* url;
    const char* origin;
  } cases[] = {
      {"https://Cal.Example.com/jo/", "https://cal.example.com:443"},
      {"https://cal.example.com:443", "https://cal.example.com:443"},
      {"HTTP://cal.example.com/", "http://cal.example.com:80"},
      {"http://cal.example.com:8080/x", "http://cal.example.com:8080"},
      {"http://jo:secret@cal.example.com/", "http://cal.example.com:80"},
      {"http://[::1]/x", "http://[::1]:80"},
      {"http://[::1]:5232/x", "http://[::1]:5232"},
      {"http://cal.example.com?x=1", "http://cal.example.com:80"},
      {"/jo/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(URLOrigin(c.url), c.origin) << c.url;
}

}  // namespace
}  // namespace qb::http
