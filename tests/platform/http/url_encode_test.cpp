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

// Credentials go over https to the hosts of their origin's registered domain: two hosts of one
// provider share it, a host that only ends in the same letters or lives under another
// registered name does not.
TEST(RegisteredDomainTest, HostsOfOneProviderShareTheirDomain) {
  struct Case {
    const char* url;
    const char* host;
    const char* domain;
  } cases[] = {
      {"https://p42-caldav.icloud.com/123/", "p42-caldav.icloud.com", "icloud.com"},
      {"https://jo:pw@Contacts.ICloud.com:443/", "contacts.icloud.com", "icloud.com"},
      {"https://icloud.com/", "icloud.com", "icloud.com"},
      {"https://caldav.icloud.com./", "caldav.icloud.com", "icloud.com"},
      {"https://noticloud.com/", "noticloud.com", "noticloud.com"},
      {"https://icloud.com.example.org/", "icloud.com.example.org", "example.org"},
      // Second-level suffixes under which names are registered.
      {"https://dav.example.co.uk/", "dav.example.co.uk", "example.co.uk"},
      {"https://a.b.example.com.au/", "a.b.example.com.au", "example.com.au"},
      {"https://co.uk/", "co.uk", "co.uk"},
      // Addresses and one-label names are their own domain.
      {"http://127.0.0.1:5232/", "127.0.0.1", "127.0.0.1"},
      {"http://[::1]:5232/x", "[::1]", "[::1]"},
      {"https://localhost:8443/", "localhost", "localhost"},
      {"/jo/", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(URLHostName(c.url), c.host);
    EXPECT_EQ(RegisteredDomain(URLHostName(c.url)), c.domain);
  }
}

}  // namespace
}  // namespace qb::http
