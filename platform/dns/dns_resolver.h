#pragma once
// TIdDNSResolver: asks a DNS server for the service (SRV) records of a name, over c-ares.
//
// The server is the system's resolver (resolv.conf) unless Host names one. Only class IN
// service records are read: the answer's records of other types (a CNAME or TXT record before
// the service record) are passed over; the service records keep the order the answer holds.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"

namespace qb::dns {

// The query failed: no server answered in time, the server reported a failure, or its answer
// was not a well-formed DNS answer.
class EIdDnsResolverError : public Exception {
  using Exception::Exception;
};

// One service record: where the service named by the query is offered.
struct TSRVRecord {
  uint16_t Priority = 0;
  uint16_t Weight = 0;
  uint16_t Port = 0;
  // The host name as the answer gives it, without the root's trailing dot; empty for the root
  // itself ("."), which says that the service is not offered.
  std::string Target;
};

class TIdDNSResolver {
 public:
  // An IPv4 or IPv6 address; empty: the system's resolver.
  std::string Host;
  uint16_t Port = 53;
  // How long one try waits for an answer (ms), and how often the query is sent.
  int WaitingTime = 5000;
  int Tries = 2;

  TIdDNSResolver() = default;
  TIdDNSResolver(const TIdDNSResolver&) = delete;
  TIdDNSResolver& operator=(const TIdDNSResolver&) = delete;

  // The service records of Name (such as "_autodiscover._tcp.example.org"), in the answer's
  // order. A name that does not exist or has no service record gives none. Raises
  // EIdDnsResolverError when the query fails, also when Cancel ended it.
  std::vector<TSRVRecord> ResolveServices(const std::string& Name);

  // Ends a query that is running, from any thread, and every later one of this resolver.
  void Cancel() { cancelled_ = true; }

 private:
  std::atomic<bool> cancelled_{false};
};

}  // namespace qb::dns
