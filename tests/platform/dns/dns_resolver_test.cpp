#include "platform/dns/dns_resolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/dns_responder.h"

namespace qb::dns {
namespace {

using test::DnsAnswer;
using test::DnsQuery;
using test::DnsRecord;
using test::DnsResponder;

void AskOnly(TIdDNSResolver& resolver, const DnsResponder& server, int waitingTime = 2000) {
  resolver.Host = "127.0.0.1";
  resolver.Port = static_cast<uint16_t>(server.Port());
  resolver.WaitingTime = waitingTime;
  resolver.Tries = 1;
}

std::string Describe(const std::vector<TSRVRecord>& records) {
  std::string out;
  for (const TSRVRecord& r : records)
    out += std::to_string(r.Priority) + " " + std::to_string(r.Weight) + " " + std::to_string(r.Port) + " [" +
           r.Target + "];";
  return out;
}

TEST(DnsResolver, ReadsTheServiceRecordsOfTheAnswerInItsOrder) {
  struct Case {
    const char* what;
    std::vector<DnsRecord> records;
    int returnCode;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"one service record", {DnsRecord::Srv(1, 2, 8443, "dav.example.org")}, 0, "1 2 8443 [dav.example.org];"},
      {"a CNAME and a TXT record before it",
       {DnsRecord::CName("alias.example.org"), DnsRecord::Txt("v=spf1 -all"), DnsRecord::Srv(0, 0, 443, "dav.example.org")},
       0,
       "0 0 443 [dav.example.org];"},
      {"two, the worse priority first", {DnsRecord::Srv(20, 0, 80, "b.example.org"), DnsRecord::Srv(10, 0, 443, "a.example.org")},
       0,
       "20 0 80 [b.example.org];10 0 443 [a.example.org];"},
      {"the root as target: no service", {DnsRecord::Srv(0, 0, 0, ".")}, 0, "0 0 0 [];"},
      {"no such name", {}, 3, ""},
      {"an empty answer", {}, 0, ""},
      {"only other records", {DnsRecord::Txt("hello")}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DnsResponder server([&](const DnsQuery& q) { return DnsAnswer(q, c.records, c.returnCode); });
    TIdDNSResolver resolver;
    AskOnly(resolver, server);
    EXPECT_EQ(Describe(resolver.ResolveServices("_autodiscover._tcp.example.org")), c.expected);
    ASSERT_EQ(server.Queries().size(), 1u);
    EXPECT_EQ(server.Queries()[0].Name, "_autodiscover._tcp.example.org");
    EXPECT_EQ(server.Queries()[0].Type, 33);
  }
}

TEST(DnsResolver, FailsWhenTheServerGivesNoUsableAnswer) {
  struct Case {
    const char* what;
    std::function<std::string(const DnsQuery&)> reply;
  };
  const std::vector<Case> cases = {
      {"no reply", [](const DnsQuery&) { return std::string(); }},
      {"a record longer than the packet",
       [](const DnsQuery& q) {
         std::string answer = DnsAnswer(q, {DnsRecord::Srv(0, 0, 443, "dav.example.org")});
         answer.resize(answer.size() - 5);
         return answer;
       }},
      {"a packet shorter than a header", [](const DnsQuery&) { return std::string("\x12\x34\x81", 3); }},
      {"server failure", [](const DnsQuery& q) { return DnsAnswer(q, {}, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DnsResponder server(c.reply);
    TIdDNSResolver resolver;
    AskOnly(resolver, server, 300);
    EXPECT_THROW(resolver.ResolveServices("_autodiscover._tcp.example.org"), EIdDnsResolverError);
  }
}

TEST(DnsResolver, CancelEndsAQueryThatWaitsForItsAnswer) {
  DnsResponder server([](const DnsQuery&) { return std::string(); });
  TIdDNSResolver resolver;
  AskOnly(resolver, server, 30000);
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    resolver.Cancel();
  });
  try {
    resolver.ResolveServices("_autodiscover._tcp.example.org");
    ADD_FAILURE() << "no failure";
  } catch (const EIdDnsResolverError& e) {
    EXPECT_STREQ(e.what(), "DNS query cancelled");  // not the time-out of a query left running
  }
  canceller.join();
  EXPECT_THROW(resolver.ResolveServices("_autodiscover._tcp.example.org"), EIdDnsResolverError);
}

}  // namespace
}  // namespace qb::dns
