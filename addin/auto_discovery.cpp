#include "addin/auto_discovery.h"

#include <mutex>

#include "addin/email_address.h"
#include "foundation/http_setup.h"
#include "foundation/xml_document.h"
#include "platform/rtl/text.h"

namespace qb {

namespace {

constexpr int kConnectTimeout = 30000;  // ms
constexpr int kReadTimeout = 30000;     // ms
constexpr size_t kMaxDocumentSize = 1 << 20;

std::mutex& ResolverLock() {
  static std::mutex lock;
  return lock;
}

TDiscoveryResolver& Resolver() {
  static TDiscoveryResolver resolver;
  return resolver;
}

// An http or https URL with a host and nothing that a URL cannot hold.
bool IsWebURL(const std::string& url) {
  const size_t schemeEnd = StartsText("http://", url) ? 7 : StartsText("https://", url) ? 8 : 0;
  if (schemeEnd == 0 || url.size() == schemeEnd || url[schemeEnd] == '/') return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

// A host name or address as a DNS answer may give it: the bytes of a label are not checked by
// DNS, and a "/", "?" or "@" would change what the request asks for, or of whom.
bool IsHostName(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '.' && c != '-' &&
        c != '_')
      return false;
  return true;
}

}  // namespace

void SetDiscoveryResolver(const TDiscoveryResolver& resolver) {
  std::lock_guard lock(ResolverLock());
  Resolver() = resolver;
}

TDiscoveryResolver DiscoveryResolver() {
  std::lock_guard lock(ResolverLock());
  return Resolver();
}

std::string ConfigDocumentURL(const std::string& Target, uint16_t Port) {
  const std::string scheme = Port == 443 ? "https://" : "http://";
  return scheme + Target + ":" + std::to_string(Port) + "/sync/config-v1.xml";
}

std::string SyncURLFromConfigDocument(const std::string& Body) {
  TXMLDocument document;
  document.LoadFromStream(Body);
  TXMLNode* node = document.DocumentElement();
  for (const char* name : {"emailProvider", "syncServer", "url"}) {
    if (!node) return {};
    node = node->ChildNodes().FindNode(name);
  }
  if (!node) return {};
  const std::string url = Trim(node->Text());
  return IsWebURL(url) ? url : std::string();
}

TSyncURLDetector::TSyncURLDetector() {
  const TDiscoveryResolver settings = DiscoveryResolver();
  resolver_.Host = settings.Host;
  resolver_.Port = settings.Port;
  resolver_.WaitingTime = settings.WaitingTime;
  connection_.Request.UserAgent = "Mozilla/5.0";
  connection_.ConnectTimeout = kConnectTimeout;
  connection_.ReadTimeout = kReadTimeout;
  connection_.MaxAnswerSize = kMaxDocumentSize;
  SetupTLS(connection_);
}

void TSyncURLDetector::Cancel() {
  cancelled_ = true;
  resolver_.Cancel();
  connection_.Disconnect();
}

std::string TSyncURLDetector::Detect(const std::string& EMail) {
  const std::string domain = EmailDomain(EMail);
  if (domain.empty()) return {};
  try {
    return Lookup(domain);
  } catch (...) {
    // Whatever failed (the DNS query, the connection, TLS, the status, the XML), nothing was
    // found: the user types the URL instead.
    return {};
  }
}

std::string TSyncURLDetector::Lookup(const std::string& Domain) {
  const auto records = resolver_.ResolveServices("_autodiscover._tcp." + Domain);
  // Only the first service record is tried; an empty target (the root) says there is none.
  if (records.empty() || !IsHostName(records.front().Target) || cancelled_) return {};
  std::string body;
  connection_.DoRequest("GET", ConfigDocumentURL(records.front().Target, records.front().Port), nullptr, &body);
  if (cancelled_ || connection_.Response().Status.Code != 200) return {};
  return SyncURLFromConfigDocument(body);
}

std::string DetectSyncURL(const std::string& EMail) { return TSyncURLDetector().Detect(EMail); }

}  // namespace qb
