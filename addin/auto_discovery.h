#pragma once
// Finding an account's synchronisation server from its e-mail address, for the new-profile
// wizard:
//  1. the first service record of "_autodiscover._tcp." + the address's domain, in the order
//     of the DNS answer (priority and weight are not considered);
//  2. the configuration document on the host and port it names, https for port 443 and plain
//     http for any other:   https://dav.example.org:443/sync/config-v1.xml
//  3. the server URL in it, below the document element:
//       <clientConfig><emailProvider><syncServer><url>https://dav.example.org/</url>
//
// The document is public: it is fetched without credentials, so a host named by a forged DNS
// answer learns nothing of the account. What it gives is only a proposal for the URL field, and
// only an http or https URL is proposed.

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/dns/dns_resolver.h"
#include "platform/http/web_dav.h"

namespace qb {

// Where the service records are asked for.
struct TDiscoveryResolver {
  std::string Host;  // an IP address; empty: the system's resolver
  uint16_t Port = 53;
  int WaitingTime = 5000;  // ms per try
};
// Process-wide; the system's resolver until set (tests point it at a server of their own).
void SetDiscoveryResolver(const TDiscoveryResolver& Resolver);
TDiscoveryResolver DiscoveryResolver();

// The configuration document's URL on the host and port of a service record.
std::string ConfigDocumentURL(const std::string& Target, uint16_t Port);
// The server URL a configuration document gives, when it is an http or https URL (trimmed);
// else empty. Raises when the text is not well-formed XML.
std::string SyncURLFromConfigDocument(const std::string& Body);

// One detection, which another thread may cancel.
class TSyncURLDetector {
 public:
  TSyncURLDetector();
  TSyncURLDetector(const TSyncURLDetector&) = delete;
  TSyncURLDetector& operator=(const TSyncURLDetector&) = delete;

  // The server URL for the e-mail address, or the empty text when none is found (no domain,
  // no service record, no document, no URL in it) or the detection was cancelled. Never raises.
  std::string Detect(const std::string& EMail);
  // Any thread: the running Detect ends soon with the empty text. A request just starting may
  // miss it, so a caller that waits for the end calls it again while it waits.
  void Cancel();

 private:
  std::string Lookup(const std::string& Domain);

  std::atomic<bool> cancelled_{false};
  dns::TIdDNSResolver resolver_;
  http::TIdWebDAV connection_;
};

// TSyncURLDetector().Detect(EMail).
std::string DetectSyncURL(const std::string& EMail);

}  // namespace qb
