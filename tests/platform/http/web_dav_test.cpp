#include "platform/http/web_dav.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "platform/http/traffic_log.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_certificates.h"

namespace qb::http {
namespace {

using qb::test::FakeHttpServer;
using qb::test::FakeReply;
using qb::test::FakeRequest;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
    "<D:current-user-principal/></D:prop></D:propfind>";
const std::string kMultiStatus =
    "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"></D:multistatus>";

std::string Propfind(TIdWebDAV& http, const std::string& url, std::string_view depth = "0") {
  std::string answer;
  http.DoRequest("PROPFIND", url, &kPropfindBody, &answer, depth);
  return answer;
}

template <typename E, typename F>
E Catch(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "another failure: " << e.what();
    throw;
  }
  ADD_FAILURE() << "no failure";
  throw std::logic_error("no failure");
}

// Which kind of failure a request ended with.
template <typename F>
std::string FailureKind(F&& f) {
  try {
    f();
  } catch (const EIdHTTPProtocolException&) {
    return "status";
  } catch (const EIdConnClosedGracefully&) {
    return "closed";
  } catch (const EIdReadTimeout&) {
    return "read time-out";
  } catch (const EIdSocksError&) {
    return "socks";
  } catch (const EIdException&) {
    return "other";
  }
  return "none";
}

// --- methods, bodies, redirects ---------------------------------------------------------

TEST(WebDAVTest, RedirectedRequestsKeepMethodAndWholeBody) {
  for (int code : {301, 302, 303, 307, 308}) {
    FakeHttpServer server([&](const FakeRequest& r) {
      if (r.Target == "/.well-known/caldav") return FakeReply::Redirect(code, "/dav/");
      return FakeReply::MultiStatus(kMultiStatus);
    });
    TIdWebDAV http;
    EXPECT_EQ(Propfind(http, server.URL("/.well-known/caldav")), kMultiStatus);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u) << code;
    for (const auto& r : requests) {
      EXPECT_EQ(r.Method, "PROPFIND") << code;
      EXPECT_EQ(r.Body, kPropfindBody) << code;
      EXPECT_EQ(r.Header("Depth"), "0") << code;
    }
    EXPECT_EQ(requests[1].Target, "/dav/");
  }
}

TEST(WebDAVTest, FollowsFourRedirectsAndFailsOnTheFifthWithItsStatusLine) {
  FakeHttpServer server([](const FakeRequest& r) {
    const int hop = r.Target[1] - '0';
    if (hop < 9) return FakeReply::Redirect(302, "/" + std::to_string(hop + 1));
    return FakeReply::MultiStatus(kMultiStatus);
  });
  TIdWebDAV http;
  EXPECT_EQ(Propfind(http, server.URL("/5")), kMultiStatus);  // 5 -> 9: four redirects

  const auto e = Catch<EIdHTTPProtocolException>([&] { Propfind(http, server.URL("/4")); });
  EXPECT_STREQ(e.what(), "HTTP/1.1 302 Found");
  EXPECT_EQ(e.Status().Code, 302);
  EXPECT_EQ(server.Requests().size(), 5u + 5u);
}

TEST(WebDAVTest, SendsTheHeadersOfTheRequestAndDepthOnlyWhenAsked) {
  FakeHttpServer server([](const FakeRequest&) {
    return FakeReply::Answer(201, "Created", {"ETag: \"abc-1\""});
  });
  TIdWebDAV http;
  http.Request.UserAgent = "Mozilla/5.0";
  http.Request.ContentType = "text/calendar; charset=UTF-8";
  http.Request.SetCustomHeader("If-None-Match", "*");
  const std::string body = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
  http.DoRequest("PUT", server.URL("/cal/a.ics"), &body, nullptr);
  EXPECT_EQ(http.Response().ETag(), "\"abc-1\"");
  EXPECT_EQ(http.Response().Status.Line, "HTTP/1.1 201 Created");

  http.Request.RemoveCustomHeader("if-none-match");
  EXPECT_FALSE(http.Request.HasCustomHeader("If-None-Match"));
  http.DoRequest("REPORT", server.URL("/cal/"), &kPropfindBody, nullptr);
  http.DoRequest("DELETE", server.URL("/cal/a.ics"), nullptr, nullptr);

  const auto r = server.Requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].Method, "PUT");
  EXPECT_EQ(r[0].Body, body);
  EXPECT_EQ(r[0].Header("Content-Type"), "text/calendar; charset=UTF-8");
  EXPECT_EQ(r[0].Header("User-Agent"), "Mozilla/5.0");
  EXPECT_EQ(r[0].Header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  EXPECT_EQ(r[0].Header("If-None-Match"), "*");
  EXPECT_FALSE(r[0].HasHeader("Expect"));
  EXPECT_FALSE(r[1].HasHeader("If-None-Match"));
  for (const auto& request : r) EXPECT_FALSE(request.HasHeader("Depth")) << request.Method;
  EXPECT_EQ(r[2].Method, "DELETE");
  EXPECT_FALSE(r[2].HasHeader("Content-Type"));
}

TEST(WebDAVTest, EveryRequestTravelsOnAFreshConnection) {
  FakeHttpServer server([](const FakeRequest&) {
    FakeReply reply = FakeReply::MultiStatus(kMultiStatus);
    reply.Close = false;  // the server would keep the connection
    return reply;
  });
  TIdWebDAV http;
  Propfind(http, server.URL());
  Propfind(http, server.URL());
  const auto r = server.Requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NE(r[0].Connection, r[1].Connection);
}

TEST(WebDAVTest, KeepsCookiesPerConnectionObject) {
  FakeHttpServer server([](const FakeRequest& r) {
    if (r.Target == "/login") return FakeReply::Answer(200, "OK", {"Set-Cookie: sid=42; Path=/"});
    return FakeReply::MultiStatus(kMultiStatus);
  });
  TIdWebDAV http;
  TIdWebDAV other;
  http.DoRequest("GET", server.URL("/login"), nullptr, nullptr);
  Propfind(http, server.URL("/cal/"));
  Propfind(other, server.URL("/cal/"));
  const auto r = server.Requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].Header("Cookie"), "sid=42");
  EXPECT_FALSE(r[2].HasHeader("Cookie"));
}

TEST(WebDAVTest, OnlyHttpAndHttpsAreSpoken) {
  TIdWebDAV http;
  std::string answer;
  EXPECT_THROW(http.DoRequest("GET", "file:///etc/hostname", nullptr, &answer), EIdException);
  EXPECT_TRUE(answer.empty());
}

// --- status and typed failures ----------------------------------------------------------

TEST(WebDAVTest, AnswersOutside2xxFailWithTheirStatusLine) {
  struct Case {
    int code;
    const char* reason;
    bool (THTTPStatus::*predicate)() const;
  } cases[] = {
      {404, "Not Found", &THTTPStatus::IsGone},
      {410, "Gone", &THTTPStatus::IsGone},
      {409, "Conflict", &THTTPStatus::IsConflict},
      {412, "Precondition Failed", &THTTPStatus::IsPreconditionFailed},
      {403, "Forbidden", &THTTPStatus::IsAccessDenied},
      {500, "Internal Server Error", &THTTPStatus::IsServerError},
      {304, "Not Modified", nullptr},
      {302, "Found", nullptr},  // a redirect without a location is not followed
      {102, "Processing", nullptr},  // an interim answer that no final answer follows
  };
  for (const auto& c : cases) {
    FakeHttpServer server([&](const FakeRequest&) { return FakeReply::Answer(c.code, c.reason); });
    TIdWebDAV http;
    const auto e = Catch<EIdHTTPProtocolException>([&] { Propfind(http, server.URL()); });
    EXPECT_EQ(std::string(e.what()), "HTTP/1.1 " + std::to_string(c.code) + " " + c.reason);
    EXPECT_EQ(e.Status().Code, c.code);
    EXPECT_FALSE(e.Status().IsSuccess());
    if (c.predicate) {
      EXPECT_TRUE((e.Status().*c.predicate)()) << c.code;
    }
    EXPECT_EQ(http.Response().Status.Code, c.code);
  }
}

TEST(WebDAVTest, TakesTheStatusLineExactlyAsTheServerSentIt) {
  FakeHttpServer server([](const FakeRequest&) {
    FakeReply reply;
    reply.Bytes = "HTTP/1.0 207 Multi-Status\r\nContent-Type: text/xml\r\n\r\n" + kMultiStatus;
    return reply;  // an HTTP/1.0 answer that ends by closing the connection
  });
  TIdWebDAV http;
  EXPECT_EQ(Propfind(http, server.URL()), kMultiStatus);
  EXPECT_EQ(http.Response().Status.Line, "HTTP/1.0 207 Multi-Status");
  EXPECT_TRUE(http.Response().Status.IsSuccess());

  FakeHttpServer interim([](const FakeRequest&) {
    return FakeReply{"HTTP/1.1 102 Processing\r\n\r\n" + FakeReply::MultiStatus(kMultiStatus).Bytes};
  });
  EXPECT_EQ(Propfind(http, interim.URL()), kMultiStatus);
  EXPECT_EQ(http.Response().Status.Line, "HTTP/1.1 207 Multi-Status");
}

TEST(WebDAVTest, AServerThatClosesTheConnectionEndsTheRequestGracefully) {
  const std::map<std::string, std::string> answers = {
      {"nothing", ""},
      {"half a body", "HTTP/1.1 207 Multi-Status\r\nContent-Length: 500\r\n\r\n<D:multistatus"},
  };
  for (const auto& [name, bytes] : answers) {
    FakeHttpServer server([&](const FakeRequest&) { return FakeReply{bytes}; });
    TIdWebDAV http;
    EXPECT_EQ(FailureKind([&] { Propfind(http, server.URL()); }), "closed") << name;
  }
}

// Answers only after 20 seconds (or when the test ends).
FakeReply Stalled(const FakeRequest&) {
  FakeReply reply = FakeReply::MultiStatus(kMultiStatus);
  reply.Delay = std::chrono::seconds(20);
  return reply;
}

TEST(WebDAVTest, ARequestWithoutAByteForTheReadTimeOutFails) {
  FakeHttpServer server(&Stalled);
  TIdWebDAV http;
  http.ReadTimeout = 300;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(FailureKind([&] { Propfind(http, server.URL()); }), "read time-out");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

// A listing that trickles, one byte every Interval: bytes keep moving, so the read time-out
// never ends it.
FakeHttpServer::Handler Trickling(std::chrono::milliseconds Interval) {
  return [Interval](const FakeRequest&) {
    FakeReply reply = FakeReply::MultiStatus(kMultiStatus);
    reply.ByteInterval = Interval;
    return reply;
  };
}

TEST(WebDAVTest, LimitsOnTheWholeRequestAndOnTheAnswerSize) {
  // The whole request is bounded, whether the server says nothing or trickles its answer.
  FakeHttpServer stalled(&Stalled);
  FakeHttpServer trickling(Trickling(std::chrono::milliseconds(100)), nullptr, /*concurrent=*/true);
  for (const FakeHttpServer* server : {&stalled, &trickling}) {
    TIdWebDAV http;
    http.ReadTimeout = 10000;
    http.TotalTimeout = 700;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Catch<EIdReadTimeout>([&] { Propfind(http, server->URL()); }).what(),
              std::string("The request took longer than its time limit of 700 ms."));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }

  // The answer is bounded, whether it announces its length or runs until the connection closes.
  const std::string body(100000, 'x');
  FakeHttpServer sized([&](const FakeRequest&) { return FakeReply::Answer(200, "OK", {}, body); });
  FakeHttpServer unsized([&](const FakeRequest&) { return FakeReply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body}; });
  for (const FakeHttpServer* server : {&sized, &unsized}) {
    TIdWebDAV limited;
    limited.MaxAnswerSize = 100000;
    std::string answer;
    limited.DoRequest("GET", server->URL(), nullptr, &answer);
    EXPECT_EQ(answer.size(), 100000u);
    limited.MaxAnswerSize = 99999;
    answer.clear();
    EXPECT_EQ(Catch<EIdException>([&] { limited.DoRequest("GET", server->URL(), nullptr, &answer); }).what(),
              std::string("The server's answer is larger than the limit of 99999 bytes."));
    EXPECT_TRUE(answer.empty());
  }
}

// Cancel ends a request that changes nothing on the server at once, however slowly its answer
// comes, and sends none once cancelled; a write runs on to its answer, so that whether it
// happened is known.
TEST(WebDAVTest, CancelEndsASafeRequestAtOnceWhileAWriteRunsToItsAnswer) {
  FakeHttpServer server([](const FakeRequest& r) {
    if (r.Method == "PUT") {
      FakeReply reply = FakeReply::Answer(201, "Created", {"ETag: \"1\""});
      reply.Delay = std::chrono::milliseconds(1500);
      return reply;
    }
    FakeReply reply = FakeReply::MultiStatus(kMultiStatus);
    reply.ByteInterval = std::chrono::seconds(1);  // the whole answer would take minutes
    return reply;
  }, nullptr, /*concurrent=*/true);
  TIdWebDAV http;
  std::atomic<bool> cancelled{false};
  http.Cancelled = [&] { return cancelled.load(); };
  std::thread canceller([&] {
    while (server.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the answer has begun
    cancelled = true;
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Catch<EIdCancelled>([&] { Propfind(http, server.URL("/cal/"), "1"); }).what(),
            std::string("The request was cancelled."));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6));
  canceller.join();

  for (const char* method : {"PROPFIND", "REPORT", "GET"}) {
    SCOPED_TRACE(method);
    std::string answer;
    EXPECT_THROW(http.DoRequest(method, server.URL("/cal/"), method[0] == 'G' ? nullptr : &kPropfindBody, &answer),
                 EIdCancelled);
  }
  EXPECT_EQ(server.Requests().size(), 1u) << "nothing is sent once cancelled";

  const std::string event = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
  http.DoRequest("PUT", server.URL("/cal/e.ics"), &event, nullptr);
  EXPECT_EQ(http.Response().ETag(), "\"1\"");
}

TEST(WebDAVTest, DisconnectFromAnotherThreadEndsTheRunningRequest) {
  FakeHttpServer server(&Stalled);
  TIdWebDAV http;
  std::thread stopper([&] {
    while (server.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    http.Disconnect();
  });
  EXPECT_EQ(FailureKind([&] { Propfind(http, server.URL()); }), "other");
  stopper.join();
  // The connection serves the next request as usual.
  FakeHttpServer quick([](const FakeRequest&) { return FakeReply::MultiStatus(kMultiStatus); });
  EXPECT_EQ(Propfind(http, quick.URL()), kMultiStatus);
}

TEST(WebDAVTest, ARefusedConnectionIsAnotherFailure) {
  int port;
  { FakeHttpServer gone([](const FakeRequest&) { return FakeReply{}; }); port = gone.Port(); }
  TIdWebDAV http;
  EXPECT_EQ(FailureKind([&] { Propfind(http, "http://127.0.0.1:" + std::to_string(port) + "/"); }),
            "other");
}

// --- authentication ---------------------------------------------------------------------

std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) hex += {kHex[digest[i] >> 4], kHex[digest[i] & 15]};
  return hex;
}

std::map<std::string, std::string> DigestFields(std::string_view header) {
  std::map<std::string, std::string> fields;
  header.remove_prefix(header.find(' ') + 1);
  while (!header.empty()) {
    const size_t eq = header.find('=');
    if (eq == std::string_view::npos) break;
    std::string key(header.substr(0, eq));
    key.erase(0, key.find_first_not_of(", "));
    header.remove_prefix(eq + 1);
    size_t end;
    std::string value;
    if (header.front() == '"') {
      end = header.find('"', 1);
      value = header.substr(1, end - 1);
      ++end;
    } else {
      end = std::min(header.find(','), header.size());
      value = header.substr(0, end);
    }
    fields[key] = value;
    header.remove_prefix(std::min(end, header.size()));
  }
  return fields;
}

// A server that asks for Digest credentials and checks them as RFC 7616 says.
FakeReply DigestProtected(const FakeRequest& r) {
  const std::string realm = "cal";
  const std::string nonce = "n0nce";
  const std::string challenge =
      "WWW-Authenticate: Digest realm=\"" + realm + "\", nonce=\"" + nonce + "\", qop=\"auth\"";
  const std::string header = r.Header("Authorization");
  if (!header.starts_with("Digest ")) return FakeReply::Answer(401, "Unauthorized", {challenge});
  auto f = DigestFields(header);
  const std::string ha1 = Md5Hex(f["username"] + ":" + realm + ":s3cret");
  const std::string ha2 = Md5Hex(r.Method + ":" + f["uri"]);
  const std::string expected =
      Md5Hex(ha1 + ":" + nonce + ":" + f["nc"] + ":" + f["cnonce"] + ":" + f["qop"] + ":" + ha2);
  if (f["username"] != "jo" || f["response"] != expected)
    return FakeReply::Answer(401, "Unauthorized", {challenge});
  return FakeReply::MultiStatus(kMultiStatus);
}

FakeReply BasicProtected(const FakeRequest& r) {
  if (r.Header("Authorization") == "Basic am86czNjcmV0")  // jo:s3cret
    return FakeReply::MultiStatus(kMultiStatus);
  return FakeReply::Answer(401, "Unauthorized", {"WWW-Authenticate: Basic realm=\"cal\""});
}

TEST(WebDAVTest, AnswersBasicAndDigestChallengesWithTheWholeBodyAgain) {
  for (auto handler : {&BasicProtected, &DigestProtected}) {
    FakeHttpServer server(handler);
    TIdWebDAV http;
    http.Request.Username = "jo";
    http.Request.Password = "s3cret";
    EXPECT_EQ(Propfind(http, server.URL("/cal/")), kMultiStatus);
    const auto r = server.Requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_FALSE(r[0].HasHeader("Authorization"));  // nothing sent before the challenge
    EXPECT_EQ(r[1].Method, "PROPFIND");
    EXPECT_EQ(r[1].Body, kPropfindBody);

    http.Request.Password = "wrong";
    const auto e = Catch<EIdHTTPProtocolException>([&] { Propfind(http, server.URL("/cal/")); });
    EXPECT_STREQ(e.what(), "HTTP/1.1 401 Unauthorized");
    EXPECT_TRUE(e.Status().IsUnauthorized());
  }
}

// Cyrus offers Digest before Basic but computes Digest as its SASL library does, which no HTTP
// client matches: after the failed Digest answer the credentials go once more, in Basic, and the
// later requests to that origin answer its challenge in Basic at once.
TEST(WebDAVTest, ADigestAnswerThatFailsIsFollowedByBasicWhenTheChallengeOfferedIt) {
  FakeHttpServer server([](const FakeRequest& r) {
    if (r.Header("Authorization") == "Basic am86czNjcmV0") return FakeReply::MultiStatus(kMultiStatus);
    return FakeReply::Answer(401, "Unauthorized",
                             {"WWW-Authenticate: Digest realm=\"cal\", nonce=\"n0nce\", qop=\"auth\"",
                              "WWW-Authenticate: Basic realm=\"cal\""});
  });
  TIdWebDAV http;
  http.Request.Username = "jo";
  http.Request.Password = "s3cret";
  EXPECT_EQ(Propfind(http, server.URL("/cal/")), kMultiStatus);
  auto r = server.Requests();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_TRUE(r[1].Header("Authorization").starts_with("Digest "));
  EXPECT_FALSE(r[2].HasHeader("Authorization"));  // Basic too only in answer to the challenge
  EXPECT_EQ(r[3].Body, kPropfindBody);

  EXPECT_EQ(Propfind(http, server.URL("/cal/")), kMultiStatus);
  r = server.Requests();
  ASSERT_EQ(r.size(), 6u);
  EXPECT_FALSE(r[4].HasHeader("Authorization"));
  EXPECT_EQ(r[5].Header("Authorization"), "Basic am86czNjcmV0");

  http.Request.Password = "wrong";
  const auto e = Catch<EIdHTTPProtocolException>([&] { Propfind(http, server.URL("/cal/")); });
  EXPECT_TRUE(e.Status().IsUnauthorized());
  EXPECT_EQ(server.Requests().size(), 8u);  // Basic is tried once, not again and again
}

TEST(WebDAVTest, WithoutInProcessAuthenticationAChallengeIsTheAnswer) {
  FakeHttpServer server(&BasicProtected);
  TIdWebDAV http;
  http.InProcessAuth = false;
  http.Request.Username = "jo";
  http.Request.Password = "s3cret";
  EXPECT_THROW(Propfind(http, server.URL()), EIdHTTPProtocolException);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(WebDAVTest, BasicCredentialsAreNotSentUnaskedOverPlainHttp) {
  FakeHttpServer server(&BasicProtected);
  TIdWebDAV http;
  http.InProcessAuth = false;
  http.Request.BasicAuthentication = true;
  http.Request.Username = "jo";
  http.Request.Password = "s3cret";
  EXPECT_EQ(Propfind(http, server.URL()), kMultiStatus);
  EXPECT_EQ(Propfind(http, server.URL()), kMultiStatus);  // a scheme once asked for is not kept
  const auto r = server.Requests();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_FALSE(r[0].HasHeader("Authorization"));
  EXPECT_FALSE(r[2].HasHeader("Authorization"));
}

TEST(WebDAVTest, CredentialsDoNotFollowARedirectToAnotherHost) {
  FakeHttpServer other(&BasicProtected);
  FakeHttpServer server([&](const FakeRequest& r) {
    if (r.Target == "/moved") return FakeReply::Redirect(301, "http://localhost:" + std::to_string(other.Port()) + "/cal/");
    return BasicProtected(r);
  });
  TIdWebDAV http;
  http.Request.Username = "jo";
  http.Request.Password = "s3cret";
  EXPECT_EQ(Propfind(http, server.URL("/cal/")), kMultiStatus);  // same host: answered
  EXPECT_THROW(Propfind(http, server.URL("/moved")), EIdHTTPProtocolException);
  for (const auto& r : other.Requests()) EXPECT_FALSE(r.HasHeader("Authorization"));
  EXPECT_FALSE(other.Requests().empty());
}

// --- TLS --------------------------------------------------------------------------------

class WebDAVTlsTest : public ::testing::Test {
 protected:
  // Trusts the test authority from the next request of the connection on.
  void Trust(TIdWebDAV& http) {
    http.TrustedCAFile = [this] { return certs_.CAFile; };
  }
  const qb::test::TestCertificates& certs_ = qb::test::LoopbackCertificates();
};

TEST_F(WebDAVTlsTest, VerifiesThePeerAgainstTheTrustedAuthorityAndItsName) {
  FakeHttpServer server([](const FakeRequest&) { return FakeReply::MultiStatus(kMultiStatus); },
                        &certs_.Server);
  const std::string byName = "https://localhost:" + std::to_string(server.Port()) + "/";
  TIdWebDAV http;
  EXPECT_THROW(Propfind(http, byName), EIdException);  // an authority the system does not know

  std::string file = certs_.CAFile;
  http.TrustedCAFile = [&] { return file; };
  EXPECT_EQ(Propfind(http, byName), kMultiStatus);
  // The certificate names "localhost", not the address.
  EXPECT_THROW(Propfind(http, server.URL()), EIdException);
  // The file is asked for at every request: once it is gone from the setting, so is the trust.
  file.clear();
  EXPECT_THROW(Propfind(http, byName), EIdException);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(WebDAVTlsTest, SendsBasicCredentialsUnaskedOverHttps) {
  FakeHttpServer server(&BasicProtected, &certs_.Server);
  TIdWebDAV http;
  Trust(http);
  http.InProcessAuth = false;
  http.Request.BasicAuthentication = true;
  http.Request.Username = "jo";
  http.Request.Password = "s3cret";
  EXPECT_EQ(Propfind(http, "https://localhost:" + std::to_string(server.Port()) + "/"), kMultiStatus);
  const auto r = server.Requests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].Header("Authorization"), "Basic am86czNjcmV0");
}

TEST_F(WebDAVTlsTest, CredentialsDoNotFollowADowngradeToHttp) {
  FakeHttpServer plain(&BasicProtected);
  FakeHttpServer server([&](const FakeRequest&) {
    return FakeReply::Redirect(302, "http://localhost:" + std::to_string(plain.Port()) + "/");
  }, &certs_.Server);
  TIdWebDAV http;
  Trust(http);
  http.Request.BasicAuthentication = true;
  http.Request.Username = "jo";
  http.Request.Password = "s3cret";
  EXPECT_THROW(Propfind(http, "https://localhost:" + std::to_string(server.Port()) + "/"),
               EIdHTTPProtocolException);
  ASSERT_FALSE(plain.Requests().empty());
  for (const auto& r : plain.Requests()) EXPECT_FALSE(r.HasHeader("Authorization"));
}

// Credentials belong to the origin of the connection's first request (or the one they were
// given for): an absolute href that a server names on another plain http origin gets none, nor
// does one on an https host of another domain; an https host of their own domain gets them.
TEST_F(WebDAVTlsTest, CredentialsGoOnlyToTheirOwnOriginOrOverHttpsToItsDomain) {
  FakeHttpServer own(&BasicProtected);
  FakeHttpServer plain(&BasicProtected);
  FakeHttpServer secure(&BasicProtected, &certs_.Server);
  TIdWebDAV http;
  Trust(http);
  http.Request.Username = "jo";
  http.Request.Password = "s3cret";
  EXPECT_EQ(Propfind(http, own.URL("/cal/")), kMultiStatus);
  EXPECT_EQ(http.Request.CredentialsOrigin, "http://127.0.0.1:" + std::to_string(own.Port()));
  EXPECT_EQ(Catch<EIdHTTPProtocolException>([&] { Propfind(http, plain.URL("/jo/")); }).Status().Code, 401);
  for (const auto& r : plain.Requests()) EXPECT_FALSE(r.HasHeader("Authorization"));
  // "localhost" is not a host of the domain of 127.0.0.1.
  const std::string secureURL = "https://localhost:" + std::to_string(secure.Port()) + "/jo/";
  EXPECT_EQ(Catch<EIdHTTPProtocolException>([&] { Propfind(http, secureURL); }).Status().Code, 401);
  ASSERT_FALSE(secure.Requests().empty());
  for (const auto& r : secure.Requests()) EXPECT_FALSE(r.HasHeader("Authorization"));
  // Given for another https origin of that host, they go.
  TIdWebDAV sameDomain;
  Trust(sameDomain);
  sameDomain.Request.Username = "jo";
  sameDomain.Request.Password = "s3cret";
  sameDomain.Request.CredentialsOrigin = "https://localhost:443";
  EXPECT_EQ(Propfind(sameDomain, secureURL), kMultiStatus);
  EXPECT_EQ(secure.Requests().back().Header("Authorization"), "Basic am86czNjcmV0");

  // Given for an https origin, they never go to plain http, not even on the same host.
  TIdWebDAV fromHttps;
  fromHttps.Request.Username = "jo";
  fromHttps.Request.Password = "s3cret";
  fromHttps.Request.CredentialsOrigin = "https://127.0.0.1:443";
  EXPECT_THROW(Propfind(fromHttps, own.URL("/cal/")), EIdHTTPProtocolException);
  EXPECT_EQ(own.Requests().size(), 3u);  // two for the answered challenge, one without credentials
  EXPECT_FALSE(own.Requests().back().HasHeader("Authorization"));
}

// Over https, once an origin asked for Basic credentials, the connections of the run send them
// with the first pass of every later request to it: no second pass, no second connection and
// no second TLS handshake. Another origin is challenged on its own, and over plain http every
// request still waits for its challenge.
TEST_F(WebDAVTlsTest, AfterTheFirstChallengeBasicGoesWithTheFirstPassOverHttpsOnly) {
  FakeHttpServer secure(&BasicProtected, &certs_.Server);
  FakeHttpServer other(&BasicProtected, &certs_.Server);
  FakeHttpServer plain(&BasicProtected);
  const std::string url = "https://localhost:" + std::to_string(secure.Port()) + "/cal/";
  TIdWebDAV http;
  Trust(http);
  http.Request.Username = "jo";
  http.Request.Password = "s3cret";
  http.Request.CredentialsOrigin = "https://localhost:" + std::to_string(secure.Port());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Propfind(http, url), kMultiStatus);
  TIdWebDAV worker;  // shares what the client's connection learnt
  Trust(worker);
  worker.Request = http.Request;
  worker.AuthSchemes = http.AuthSchemes;
  EXPECT_EQ(Propfind(worker, url), kMultiStatus);
  auto r = secure.Requests();
  ASSERT_EQ(r.size(), 5u);
  EXPECT_FALSE(r[0].HasHeader("Authorization"));
  for (size_t i = 1; i < r.size(); ++i) EXPECT_EQ(r[i].Header("Authorization"), "Basic am86czNjcmV0") << i;
  EXPECT_EQ(r.back().Connection, 5);  // four requests, and one more connection for the challenge

  EXPECT_EQ(Propfind(http, "https://localhost:" + std::to_string(other.Port()) + "/"), kMultiStatus);
  ASSERT_EQ(other.Requests().size(), 2u);
  EXPECT_FALSE(other.Requests()[0].HasHeader("Authorization"));

  TIdWebDAV overHttp;
  overHttp.Request.Username = "jo";
  overHttp.Request.Password = "s3cret";
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Propfind(overHttp, plain.URL("/cal/")), kMultiStatus);
  r = plain.Requests();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_FALSE(r[0].HasHeader("Authorization"));
  EXPECT_FALSE(r[2].HasHeader("Authorization"));

  // Credentials that no longer fit are not learnt; a scheme other than Basic needs its challenge.
  FakeHttpServer digest(&DigestProtected, &certs_.Server);
  const std::string digestURL = "https://localhost:" + std::to_string(digest.Port()) + "/";
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Propfind(http, digestURL), kMultiStatus);
  ASSERT_EQ(digest.Requests().size(), 4u);
  EXPECT_FALSE(digest.Requests()[2].HasHeader("Authorization"));
}

// --- traffic hook -----------------------------------------------------------------------

TEST(WebDAVTest, HandsTrafficToTheHookOneLinePerBlockWithSecretsRedacted) {
  FakeHttpServer server([](const FakeRequest& r) {
    if (!r.HasHeader("Authorization"))
      return FakeReply::Answer(401, "Unauthorized", {"WWW-Authenticate: Basic realm=\"x\""});
    return FakeReply::Answer(207, "Multi-Status", {"Set-Cookie: sid=topsecret-cookie"}, kMultiStatus);
  });
  TIdWebDAV http;
  http.Request.Username = "jo";
  http.Request.Password = "s3cret";
  std::vector<std::pair<TTraffic, std::string>> blocks;
  http.OnTraffic = [&](TTraffic kind, const std::string& text) { blocks.emplace_back(kind, text); };
  Propfind(http, server.URL());
  Propfind(http, server.URL());  // now with the cookie

  std::string all;
  std::map<TTraffic, int> kinds;
  for (const auto& [kind, text] : blocks) {
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    all += text + "\n";
    ++kinds[kind];
  }
  EXPECT_GT(kinds[TTraffic::Sent], 0);
  EXPECT_GT(kinds[TTraffic::Received], 0);
  // Each request ends its traffic once, after its last block (its challenge included).
  EXPECT_EQ(kinds[TTraffic::RequestEnd], 2);
  EXPECT_EQ(blocks.back().first, TTraffic::RequestEnd);
  EXPECT_EQ(blocks.back().second, "");
  EXPECT_THAT(all, HasSubstr("PROPFIND / HTTP/1.1<EOL>"));
  EXPECT_THAT(all, HasSubstr("Authorization: Basic [redacted]<EOL>"));
  EXPECT_THAT(all, HasSubstr("Set-Cookie: [redacted]<EOL>"));
  EXPECT_THAT(all, HasSubstr("Cookie: [redacted]<EOL>"));
  EXPECT_THAT(all, HasSubstr(kPropfindBody));
  EXPECT_THAT(all, HasSubstr(kMultiStatus));
  EXPECT_THAT(all, Not(HasSubstr("am86czNjcmV0")));
  EXPECT_THAT(all, Not(HasSubstr("topsecret")));
}

TEST(WebDAVTest, OfALongBodyTheHookGetsItsHeadAndItsLength) {
  // Longer than the head by more than a block: the head is all '#', the rest all '~'.
  const size_t longSize = TLoggedBody::kHead + 3 * TIdWebDAV::kBufferSize + 17;
  const std::string longBody = std::string(TLoggedBody::kHead, '#') + std::string(longSize - TLoggedBody::kHead, '~');
  const std::string shortBody = "short body";
  FakeHttpServer server([&](const FakeRequest& r) {
    return FakeReply::Answer(200, "OK", {}, r.Method == "GET" ? longBody : shortBody);
  });
  const std::string note =
      "[body of " + std::to_string(longSize) + " bytes; the first " + std::to_string(TLoggedBody::kHead) + " logged]";
  struct TCase {
    const char* Method;
    const std::string* Body;
    bool LongSent, LongReceived;
  } cases[] = {{"GET", nullptr, false, true}, {"PUT", &longBody, true, false}, {"PUT", &shortBody, false, false}};
  TIdWebDAV http;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Method) + (c.LongSent ? " of a long body" : ""));
    std::map<TTraffic, std::string> logged;
    http.OnTraffic = [&](TTraffic kind, const std::string& text) { logged[kind] += text + "\n"; };
    std::string answer;
    http.DoRequest(c.Method, server.URL(), c.Body, &answer);
    EXPECT_EQ(answer, c.LongReceived ? longBody : shortBody);  // the answer itself is whole
    for (TTraffic kind : {TTraffic::Sent, TTraffic::Received}) {
      const bool isLong = kind == TTraffic::Sent ? c.LongSent : c.LongReceived;
      const std::string& text = logged[kind];
      EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '#')), isLong ? TLoggedBody::kHead : 0);
      EXPECT_EQ(text.find('~'), std::string::npos);
      EXPECT_EQ(text.find(note) != std::string::npos, isLong);
    }
    if (c.Body == &shortBody) {
      EXPECT_THAT(logged[TTraffic::Sent], HasSubstr(shortBody));
    }
    EXPECT_THAT(logged[TTraffic::Received], HasSubstr(c.LongReceived ? note : shortBody));
  }
}

}  // namespace
}  // namespace qb::http
