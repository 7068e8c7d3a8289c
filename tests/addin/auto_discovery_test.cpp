#include "addin/auto_discovery.h"

#include <gtest/gtest.h>

#include "tests/support/dns_responder.h"
#include "tests/support/fake_http_server.h"

namespace qb {
namespace {

using test::DnsAnswer;
using test::DnsQuery;
using test::DnsRecord;
using test::DnsResponder;
using test::FakeHttpServer;
using test::FakeReply;
using test::FakeRequest;

// Wraps url in the clientConfig, emailProvider, syncServer, url nesting that the parser looks for.
std::string Document(const std::string& url) {
  return "<?xml version=\"1.0\"?>\n<clientConfig version=\"1.1\"><emailProvider id=\"example.org\">"
         "<syncServer><url>" + url + "</url></syncServer></emailProvider></clientConfig>";
}

TEST(AutoDiscovery, ConfigDocumentURLSpeaksHttpsOnlyOnPort443) {
  // Only port 443 gives the https scheme; any other port, 80 included, gives http.
  EXPECT_EQ(ConfigDocumentURL("dav.example.org", 443), "https://dav.example.org:443/sync/config-v1.xml");
  EXPECT_EQ(ConfigDocumentURL("dav.example.org", 8443), "http://dav.example.org:8443/sync/config-v1.xml");
  EXPECT_EQ(ConfigDocumentURL("dav.example.org", 80), "http://dav.example.org:80/sync/config-v1.xml");
}

TEST(AutoDiscovery, SyncURLFromConfigDocument) {
  struct Case {
    const char* what;
    std::string body;
    std::string expected;
  };
  // The URL must sit in syncServer inside emailProvider. The element names may carry any prefix,
  // and the document element may have any name. Surrounding blanks are trimmed, and only http or
  // https with a host and no inner blank is accepted.
  const std::vector<Case> cases = {
      {"a document", Document("https://dav.example.org/"), "https://dav.example.org/"},
      {"any document element, prefixed names",
       "<c:config xmlns:c=\"urn:x\"><c:emailProvider><c:syncServer><c:url>http://dav.example.org:5232/</c:url>"
       "</c:syncServer></c:emailProvider></c:config>",
       "http://dav.example.org:5232/"},
      {"blanks around the URL", Document("\n  https://dav.example.org/dav/ \n"), "https://dav.example.org/dav/"},
      {"no syncServer", "<clientConfig><emailProvider><url>https://x.org/</url></emailProvider></clientConfig>", ""},
      {"no url", "<clientConfig><emailProvider><syncServer/></emailProvider></clientConfig>", ""},
      {"no emailProvider", "<clientConfig><syncServer><url>https://x.org/</url></syncServer></clientConfig>", ""},
      {"another scheme", Document("ftp://dav.example.org/"), ""},
      {"a script", Document("javascript:alert(1)"), ""},
      {"no scheme", Document("dav.example.org"), ""},
      {"a scheme only", Document("https://"), ""},
      {"a blank inside", Document("https://dav.example.org/a b"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SyncURLFromConfigDocument(c.body), c.expected);
  }
}

// A DNS server of the test's own answering the service query, and a web server for the
// configuration document at the port the service record names.
class Discovery : public ::testing::Test {
 protected:
  // The resolver is shared by the whole process, so it is saved here and restored in TearDown;
  // otherwise a test's local port would leak into later tests.
  void SetUp() override { saved_ = DiscoveryResolver(); }
  void TearDown() override { SetDiscoveryResolver(saved_); }

  void UseDns(const DnsResponder& dns, int waitingTime = 2000) {
    // Points discovery at the responder's local port. The waiting time defaults to 2000, and the
    // failure cases pass 300 so that cases with no answer finish sooner.
    SetDiscoveryResolver({"127.0.0.1", static_cast<uint16_t>(dns.Port()), waitingTime});
  }
  static std::string ServiceAt(const DnsQuery& q, const FakeHttpServer& web) {
    // An SRV record with priority 0 and weight 0 that sends the client to the fake web server's
    // port on 127.0.0.1.
    return DnsAnswer(q, {DnsRecord::Srv(0, 0, static_cast<uint16_t>(web.Port()), "127.0.0.1")});
  }

 private:
  TDiscoveryResolver saved_;
};

TEST_F(Discovery, FindsTheURLThroughTheServiceRecordWithoutSendingCredentials) {
  FakeHttpServer web([](const FakeRequest&) { return FakeReply::Answer(200, "OK", {}, Document("https://dav.example.org/")); });
  DnsResponder dns([&](const DnsQuery& q) { return ServiceAt(q, web); });
  UseDns(dns);

  EXPECT_EQ(DetectSyncURL("anna@example.org"), "https://dav.example.org/");

  ASSERT_EQ(dns.Queries().size(), 1u);
  EXPECT_EQ(dns.Queries()[0].Name, "_autodiscover._tcp.example.org");
  const auto requests = web.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "GET");
  EXPECT_EQ(requests[0].Target, "/sync/config-v1.xml");
  EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/5.0");
  // The document is fetched without any Authorization header, so no credentials leave the machine
  // during discovery.
  EXPECT_FALSE(requests[0].HasHeader("Authorization"));
}

TEST_F(Discovery, UsesOnlyTheFirstServiceRecordAndPassesOverOtherRecords) {
  FakeHttpServer first([](const FakeRequest&) { return FakeReply::Answer(200, "OK", {}, Document("https://first.example.org/")); });
  FakeHttpServer second([](const FakeRequest&) { return FakeReply::Answer(200, "OK", {}, Document("https://second.example.org/")); });
  DnsResponder dns([&](const DnsQuery& q) {
    // The CNAME and TXT records are skipped. Of the two SRV records, the first in the answer wins,
    // even though the second has the lower priority value, 10 against 20.
    return DnsAnswer(q, {DnsRecord::CName("other.example.org"), DnsRecord::Txt("x"),
                         DnsRecord::Srv(20, 0, static_cast<uint16_t>(first.Port()), "127.0.0.1"),
                         DnsRecord::Srv(10, 0, static_cast<uint16_t>(second.Port()), "127.0.0.1")});
  });
  UseDns(dns);
  EXPECT_EQ(DetectSyncURL("anna@example.org"), "https://first.example.org/");
  EXPECT_TRUE(second.Requests().empty());
}

TEST_F(Discovery, FollowsRedirectsOfTheDocumentWithoutCredentials) {
  FakeHttpServer web([](const FakeRequest& r) {
    // The first request is redirected with 302, and the followed request must also carry no
    // Authorization header.
    if (r.Target == "/sync/config-v1.xml") return FakeReply::Redirect(302, "/moved/config.xml");
    return FakeReply::Answer(200, "OK", {}, Document("https://dav.example.org/"));
  });
  DnsResponder dns([&](const DnsQuery& q) { return ServiceAt(q, web); });
  UseDns(dns);
  EXPECT_EQ(DetectSyncURL("anna@example.org"), "https://dav.example.org/");
  for (const FakeRequest& r : web.Requests()) EXPECT_FALSE(r.HasHeader("Authorization")) << r.Target;
}

TEST_F(Discovery, FindsNothingWhenAStepFails) {
  struct Case {
    const char* what;
    std::function<std::string(const DnsQuery&, const FakeHttpServer&)> dns;
    FakeReply web;
  };
  const auto service = [](const DnsQuery& q, const FakeHttpServer& web) { return ServiceAt(q, web); };
  const FakeReply document = FakeReply::Answer(200, "OK", {}, Document("https://dav.example.org/"));
  const std::vector<Case> cases = {
      {"no such name", [](const DnsQuery& q, const FakeHttpServer&) { return DnsAnswer(q, {}, 3); }, document},
      {"no service record",
       [](const DnsQuery& q, const FakeHttpServer&) { return DnsAnswer(q, {DnsRecord::Txt("x")}); }, document},
      {"the root as target",
       [](const DnsQuery& q, const FakeHttpServer&) { return DnsAnswer(q, {DnsRecord::Srv(0, 0, 443, ".")}); },
       document},
      {"a target that is no host name",
       [](const DnsQuery& q, const FakeHttpServer& web) {
         return DnsAnswer(q, {DnsRecord::Srv(0, 0, static_cast<uint16_t>(web.Port()), "127.0.0.1/evil?")});
       },
       document},
      {"no DNS answer", [](const DnsQuery&, const FakeHttpServer&) { return std::string(); }, document},
      {"a malformed DNS answer",
       [](const DnsQuery& q, const FakeHttpServer& web) {
         std::string answer = ServiceAt(q, web);
         // Cutting three bytes off the end leaves an answer that cannot be parsed in full.
         answer.resize(answer.size() - 3);
         return answer;
       },
       document},
      {"the document is missing", service, FakeReply::Answer(404, "Not Found")},
      {"an answer other than 200", service, FakeReply::Answer(204, "No Content")},
      {"not XML", service, FakeReply::Answer(200, "OK", {}, "<clientConfig><emailProvider>")},
      {"a document without the URL", service,
       FakeReply::Answer(200, "OK", {}, "<clientConfig><emailProvider/></clientConfig>")},
      {"a document over 1 MiB", service,
       FakeReply::Answer(200, "OK", {}, Document("https://dav.example.org/") + std::string(1 << 20, ' '))},
      {"no answer at all", service, FakeReply::CloseWithoutAnswer()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHttpServer web([&](const FakeRequest&) { return c.web; });
    DnsResponder dns([&](const DnsQuery& q) { return c.dns(q, web); });
    // A shorter wait keeps the cases where DNS never answers from slowing the test.
    UseDns(dns, 300);
    EXPECT_EQ(DetectSyncURL("anna@example.org"), "");
  }
}

TEST_F(Discovery, ALoginWithoutDomainCausesNoTraffic) {
  DnsResponder dns([](const DnsQuery& q) { return DnsAnswer(q, {DnsRecord::Srv(0, 0, 443, "dav.example.org")}); });
  UseDns(dns);
  // Neither a login without an at sign nor a domain without a dot leads to any DNS query.
  for (const char* login : {"anna", "anna@localhost", "anna.berg"}) EXPECT_EQ(DetectSyncURL(login), "") << login;
  EXPECT_TRUE(dns.Queries().empty());
}

TEST_F(Discovery, ACancelledDetectorAsksNothing) {
  DnsResponder dns([](const DnsQuery& q) { return DnsAnswer(q, {DnsRecord::Srv(0, 0, 443, "dav.example.org")}); });
  UseDns(dns);
  TSyncURLDetector detector;
  // Cancelled before Detect, so the detector returns empty without sending a query.
  detector.Cancel();
  EXPECT_EQ(detector.Detect("anna@example.org"), "");
  EXPECT_TRUE(dns.Queries().empty());
}

}  // namespace
}  // namespace qb
