#include "foundation/http_setup.h"

#include <gtest/gtest.h>

#include "foundation/product.h"
#include "platform/win/registry.h"
#include "tests/foundation/file_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_certificates.h"

namespace qb {
namespace {

using http::TIdWebDAV;
using http::TSocksAuthentication;
using http::TSocksVersion;

TEST(HttpSetupTest, AppliesTheProxyOnlyWhenTypeServerAndPortAreAllGiven) {
  struct Case {
    TProxyType type;
    std::string server;
    uint16_t port;
    std::string user;
    // expected
    std::string httpServer;
    bool httpBasic;
    TSocksVersion socks;
    TSocksAuthentication socksAuth;
  } cases[] = {
      {TProxyType::ptNone, "proxy", 8080, "jo", "", false, TSocksVersion::svNoSocks,
       TSocksAuthentication::saNoAuthentication},
      {TProxyType::ptHTTP, "   ", 8080, "jo", "", false, TSocksVersion::svNoSocks,
       TSocksAuthentication::saNoAuthentication},
      {TProxyType::ptHTTP, "proxy", 0, "jo", "", false, TSocksVersion::svNoSocks,
       TSocksAuthentication::saNoAuthentication},
      {TProxyType::ptHTTP, " proxy", 8080, "jo", " proxy", true, TSocksVersion::svNoSocks,
       TSocksAuthentication::saNoAuthentication},
      {TProxyType::ptHTTP, "proxy", 8080, "  ", "proxy", false, TSocksVersion::svNoSocks,
       TSocksAuthentication::saNoAuthentication},
      {TProxyType::ptSocks4, "socks", 1080, "jo", "", false, TSocksVersion::svSocks4,
       TSocksAuthentication::saUsernamePassword},
      {TProxyType::ptSocks5, "socks", 1080, "", "", false, TSocksVersion::svSocks5,
       TSocksAuthentication::saNoAuthentication},
      {TProxyType::ptSocks5, "socks", 1080, "jo", "", false, TSocksVersion::svSocks5,
       TSocksAuthentication::saUsernamePassword},
  };
  for (const auto& c : cases) {
    TIdWebDAV http;
    SetupWebDAV(http, c.type, c.server, c.port, c.user, "pw");
    SCOPED_TRACE(c.server + ":" + std::to_string(c.port) + " user '" + c.user + "'");
    EXPECT_EQ(http.Request.UserAgent, kWebDAVUserAgent);
    EXPECT_EQ(http.ProxyParams.ProxyServer, c.httpServer);
    EXPECT_EQ(http.ProxyParams.ProxyPort, c.httpServer.empty() ? 0 : c.port);
    EXPECT_EQ(http.ProxyParams.BasicAuthentication, c.httpBasic);
    EXPECT_EQ(http.ProxyParams.ProxyUsername, c.httpBasic ? c.user : "");
    EXPECT_EQ(http.ProxyParams.ProxyPassword, c.httpBasic ? "pw" : "");
    EXPECT_EQ(http.SocksInfo.Version, c.socks);
    EXPECT_EQ(http.SocksInfo.Authentication, c.socksAuth);
    const bool socksUser = c.socksAuth == TSocksAuthentication::saUsernamePassword;
    EXPECT_EQ(http.SocksInfo.Username, socksUser ? c.user : "");
    EXPECT_EQ(http.SocksInfo.Password, socksUser ? "pw" : "");
    if (c.socks != TSocksVersion::svNoSocks) {
      EXPECT_EQ(http.SocksInfo.Host, c.server);
      EXPECT_EQ(http.SocksInfo.Port, c.port);
    }
  }
}

TEST(HttpSetupTest, ASecondSetUpReplacesTheFirstProxy) {
  TIdWebDAV http;
  http.Request.UserAgent = "Mozilla/5.0";
  SetupWebDAV(http, TProxyType::ptSocks5, "socks", 1080, "jo", "pw");
  SetupWebDAV(http, TProxyType::ptNone, "", 0, "", "");
  EXPECT_EQ(http.SocksInfo.Version, TSocksVersion::svNoSocks);
  EXPECT_TRUE(http.SocksInfo.Host.empty());
  EXPECT_TRUE(http.SocksInfo.Username.empty());
  EXPECT_TRUE(http.ProxyParams.ProxyServer.empty());
  EXPECT_EQ(http.Request.UserAgent, kWebDAVUserAgent);

  SetupWebDAV(http, TProxyType::ptHTTP, "proxy", 3128, "jo", "pw");
  SetupWebDAV(http, TProxyType::ptSocks4, "socks", 1080, "", "");
  EXPECT_TRUE(http.ProxyParams.ProxyServer.empty());
  EXPECT_FALSE(http.ProxyParams.BasicAuthentication);
  EXPECT_EQ(http.SocksInfo.Version, TSocksVersion::svSocks4);
}

}  // namespace
}  // namespace qb

namespace qb {
namespace {

using HttpSetupCAFileTest = TempHome;

// A server whose certificate comes from an authority of its own is trusted while the registry's
// "CAFile" names that authority, and only then: the setting is read for every request.
TEST_F(HttpSetupCAFileTest, TheCAFileSettingTrustsAServersOwnAuthorityWhileItNamesIt) {
  const test::TestCertificates& certs = test::LoopbackCertificates();
  test::FakeHttpServer server([](const test::FakeRequest&) { return test::FakeReply::Answer(200, "OK", {}, "ok"); },
                              &certs.Server);
  const std::string url = "https://localhost:" + std::to_string(server.Port()) + "/";
  std::string answer;

  TIdWebDAV before;
  SetupWebDAV(before, TProxyType::ptNone, "", 0, "", "");
  EXPECT_THROW(before.DoRequest("GET", url, nullptr, &answer), http::EIdException);

  win::TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(AddInRegistryKey, true));
  registry.WriteString("CAFile", certs.CAFile);
  before.DoRequest("GET", url, nullptr, &answer);  // the same connection, without a restart
  EXPECT_EQ(answer, "ok");
  TIdWebDAV bare;
  SetupTLS(bare);
  EXPECT_NO_THROW(bare.DoRequest("GET", url, nullptr, &answer));

  ASSERT_TRUE(registry.DeleteValue("CAFile"));
  EXPECT_THROW(before.DoRequest("GET", url, nullptr, &answer), http::EIdException);
  EXPECT_THROW(bare.DoRequest("GET", url, nullptr, &answer), http::EIdException);
}

// The bounds of a request come from the registry: a whole positive number of seconds and of
// MiB; anything else (missing, blank, zero, negative, not a number, beyond range) gives the
// default.
using HttpSetupLimitsTest = TempHome;

TEST_F(HttpSetupLimitsTest, RequestLimitsComeFromTheRegistryOrTheirDefaults) {
  struct Case {
    const char* time;  // nullptr: no value
    const char* size;
    int totalTimeout;    // ms
    size_t answerLimit;  // bytes
  } cases[] = {
      {nullptr, nullptr, kDefaultRequestTimeLimit * 1000, size_t{kDefaultAnswerSizeLimit} << 20},
      {"60", "1", 60000, size_t{1} << 20},
      {" 7200 ", "4096", 7200000, size_t{4096} << 20},
      {"", "0", kDefaultRequestTimeLimit * 1000, size_t{kDefaultAnswerSizeLimit} << 20},
      {"-5", "ten", kDefaultRequestTimeLimit * 1000, size_t{kDefaultAnswerSizeLimit} << 20},
      {"99999999999", "1.5", kDefaultRequestTimeLimit * 1000, size_t{kDefaultAnswerSizeLimit} << 20},
  };
  win::TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(AddInRegistryKey, true));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.time ? c.time : "(none)") + " / " + (c.size ? c.size : "(none)"));
    registry.DeleteValue("RequestTimeLimit");
    registry.DeleteValue("AnswerSizeLimit");
    if (c.time) registry.WriteString("RequestTimeLimit", c.time);
    if (c.size) registry.WriteString("AnswerSizeLimit", c.size);
    TIdWebDAV http;
    SetupWebDAV(http, TProxyType::ptNone, "", 0, "", "");
    EXPECT_EQ(http.TotalTimeout, c.totalTimeout);
    EXPECT_EQ(http.MaxAnswerSize, c.answerLimit);
  }
}

}  // namespace
}  // namespace qb
