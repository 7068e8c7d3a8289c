#pragma once
// A DNS server for tests on a UDP port of 127.0.0.1: it reads each query, records the name and
// type asked for, and sends back what the test's handler makes of it (an empty text sends
// nothing, as a server that does not answer).
//
//   qb::test::DnsResponder dns([](const qb::test::DnsQuery& q) {
//     return qb::test::DnsAnswer(q, {qb::test::DnsRecord::Srv(0, 0, 8443, "dav.example.org")});
//   });

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qb::test {

struct DnsQuery {
  uint16_t Id = 0;
  std::string Name;  // dotted, without the root's dot
  uint16_t Type = 0;
  std::string Packet;
};

// One record of an answer's answer section, owned by the queried name.
struct DnsRecord {
  uint16_t Type = 0;
  std::string Data;  // the record's data as sent

  static DnsRecord Srv(uint16_t priority, uint16_t weight, uint16_t port, const std::string& target);
  static DnsRecord CName(const std::string& target);
  static DnsRecord Txt(const std::string& text);
};

// The answer to the query: its ID and question, the return code (0 no error, 3 name error),
// and the records.
std::string DnsAnswer(const DnsQuery& query, const std::vector<DnsRecord>& records, int returnCode = 0);

class DnsResponder {
 public:
  using Handler = std::function<std::string(const DnsQuery&)>;

  explicit DnsResponder(Handler handler);
  ~DnsResponder();
  DnsResponder(const DnsResponder&) = delete;
  DnsResponder& operator=(const DnsResponder&) = delete;

  int Port() const { return port_; }
  std::vector<DnsQuery> Queries() const;

 private:
  void Run();

  Handler handler_;
  int socket_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<DnsQuery> queries_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace qb::test
