#pragma once
// TIdWebDAV: the WebDAV-capable HTTP connection of the DAV clients, over libcurl.
//
// What every request gets, whatever its caller:
// - HTTP/1.1 on a fresh connection, closed after the answer (an NTLM or Negotiate handshake
//   keeps its connection for its passes); nothing of it serves the next request.
// - Redirects followed, at most 4; a body is sent in full again on every redirect and every
//   authentication pass, and the method stays what it was.
// - Cookies kept by the connection object and sent again on its later requests.
// - Only http and https, TLS with the peer and its host name verified against the system's
//   certificate store plus the connection's trusted CA file (TrustedCAFile).
// - Credentials never follow a redirect to another host, port or scheme, and go only to the
//   origin they belong to or, over https, to the hosts of its registered domain
//   (TIdHTTPRequest::CredentialsOrigin).
// - Limits: the whole request (TotalTimeout), the size of its answer (MaxAnswerSize), and the
//   owner's cancel (Cancelled).
// - Over https, an origin that asked for Basic credentials once gets them with the first pass
//   of its later requests (TAuthSchemes); over http every request waits for the challenge.
// - A final answer outside 2xx raises EIdHTTPProtocolException with its status line; the
//   other failures are typed too (errors.h).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/errors.h"

namespace qb::http {

using THeaderList = std::vector<std::pair<std::string, std::string>>;

// Header value by name, compared without regard to case; empty when absent.
std::string HeaderValue(const THeaderList& headers, std::string_view name);

struct TIdHTTPRequest {
  std::string UserAgent;
  std::string Accept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
  // Sent with every request that carries a body.
  std::string ContentType;
  std::string Username;
  std::string Password;
  // The origin (URLOrigin) of the URL the credentials were given for. They go to requests for
  // that origin and, over https, to the hosts of the same registered domain (RegisteredDomain:
  // an account's homes may live on other hosts of its provider), never to a host of another
  // domain that a server names, nor to another plain http origin, where anyone on the way
  // could read them. Empty: the origin of the connection's first request.
  std::string CredentialsOrigin;
  // Basic credentials with every request, unasked; done only over https (over http the
  // credentials wait for the server's Basic challenge instead).
  bool BasicAuthentication = false;
  // Extra header lines, in order; at most one per name.
  THeaderList CustomHeaders;

  void SetCustomHeader(std::string name, std::string value);
  void RemoveCustomHeader(std::string_view name);
  bool HasCustomHeader(std::string_view name) const;
};

// Removes a custom header when the scope it was set for ends, however it ends, so that it
// cannot go with a later request of the same connection.
class TScopedCustomHeader {
 public:
  TScopedCustomHeader(TIdHTTPRequest& Request, std::string Name) : request_(Request), name_(std::move(Name)) {}
  ~TScopedCustomHeader() { request_.RemoveCustomHeader(name_); }
  TScopedCustomHeader(const TScopedCustomHeader&) = delete;
  TScopedCustomHeader& operator=(const TScopedCustomHeader&) = delete;

 private:
  TIdHTTPRequest& request_;
  std::string name_;
};

// The last final answer of the connection.
struct TIdHTTPResponse {
  THTTPStatus Status;
  THeaderList Headers;
  // The URL that gave this answer: the request's, or where its redirects led. Relative hrefs in
  // the answer are relative to it.
  std::string URL;

  std::string ETag() const { return HeaderValue(Headers, "ETag"); }
};

// An HTTP proxy. With BasicAuthentication the credentials go with the first request; without
// it they answer the proxy's challenge.
struct TIdProxyConnectionInfo {
  std::string ProxyServer;
  uint16_t ProxyPort = 0;
  std::string ProxyUsername;
  std::string ProxyPassword;
  bool BasicAuthentication = false;
};

enum class TSocksVersion { svNoSocks, svSocks4, svSocks5 };
enum class TSocksAuthentication { saNoAuthentication, saUsernamePassword };

// A SOCKS proxy. SOCKS 4 resolves the server's name here; SOCKS 5 hands the name to the proxy.
// When set, it is used instead of an HTTP proxy.
struct TIdSocksInfo {
  TSocksVersion Version = TSocksVersion::svNoSocks;
  std::string Host;
  uint16_t Port = 0;
  TSocksAuthentication Authentication = TSocksAuthentication::saNoAuthentication;
  std::string Username;
  std::string Password;
};

// The authentication scheme each origin asked for ("basic", "digest", "ntlm", "negotiate"),
// learnt from the challenges that the connections sharing it have answered successfully. Safe
// from several threads at once.
class TAuthSchemes {
 public:
  // Empty when the origin's scheme is not known.
  std::string SchemeOf(const std::string& origin) const;
  void Learn(const std::string& origin, std::string scheme);

 private:
  mutable std::mutex lock_;
  std::map<std::string, std::string> schemes_;
};

// When an answer's bytes last arrived on any of the connections that share it: connections
// that wait side by side on one server (the requests of one batch). A server that answers them
// one at a time is busy, not silent, so the read time-out of a connection that shares it counts
// only the time that all of them were silent. Safe from several threads at once.
class TSharedActivity {
 public:
  using Clock = std::chrono::steady_clock;
  void Touch(Clock::time_point when) { last_.store(when.time_since_epoch().count()); }
  Clock::time_point Last() const { return Clock::time_point(Clock::duration(last_.load())); }

 private:
  std::atomic<Clock::rep> last_{0};
};

// What one call of the traffic hook carries: a block that the connection sent or received, or
// the end of a request (after its last block, whether it succeeded or failed; no text).
enum class TTraffic { Sent, Received, RequestEnd };

// Receives every block the connection sends or receives, as one line made by TrafficLogLine,
// with the secrets of its header lines redacted and of a long body only the head (TLoggedBody),
// then the end of the request, when a log may flush what it holds. Called on the thread that
// runs the request.
using TTrafficHook = std::function<void(TTraffic Kind, const std::string& Text)>;

class TIdWebDAV {
 public:
  static constexpr int kRedirectMaximum = 4;
  static constexpr long kBufferSize = 51200;

  TIdWebDAV();
  ~TIdWebDAV();
  TIdWebDAV(const TIdWebDAV&) = delete;
  TIdWebDAV& operator=(const TIdWebDAV&) = delete;

  TIdHTTPRequest Request;
  TIdProxyConnectionInfo ProxyParams;
  TIdSocksInfo SocksInfo;
  // Answer authentication challenges (Basic, Digest, NTLM, Negotiate) with the request's
  // credentials, in the scheme the server asks for.
  bool InProcessAuth = true;
  int ConnectTimeout = 30000;  // ms
  // A request fails with EIdReadTimeout when no byte moves for this long (ms).
  int ReadTimeout = 60000;
  // Shared with the connections that run beside this one for the same server; none: the read
  // time-out counts this connection's silence alone.
  std::shared_ptr<TSharedActivity> SharedActivity;
  // The whole request may take at most TotalTimeout ms (failing with EIdReadTimeout) and an
  // answer body may hold at most MaxAnswerSize bytes (failing with EIdException, before more is
  // held); 0 sets no limit.
  int TotalTimeout = 0;
  size_t MaxAnswerSize = 0;
  // Asked while a request runs (at every block that moves, and about once a second while none
  // does): true ends a request that changes nothing on the server (GET, HEAD, OPTIONS,
  // PROPFIND, REPORT) at once with EIdCancelled. A write runs on to its answer, so that whether
  // it happened is known. Called on the thread that runs the request; unset: never.
  std::function<bool()> Cancelled;
  TTrafficHook OnTraffic;
  // What this connection has learnt of the servers' authentication schemes; connections that
  // work for one client share it.
  std::shared_ptr<TAuthSchemes> AuthSchemes = std::make_shared<TAuthSchemes>();
  // Names a file of PEM certificates trusted in addition to the system's store, for servers
  // with a certificate of their own authority. Asked before every request, so that a changed
  // or removed setting holds from the next request on; unset or empty: none.
  std::function<std::string()> TrustedCAFile;

  // Sends one request and waits for its final answer. Body, when given, is sent with the
  // request's ContentType; Answer, when given, receives the final answer's body. Depth, when
  // not empty, is sent as the "Depth" header of this request only.
  void DoRequest(std::string_view Method, const std::string& URL, const std::string* Body,
                 std::string* Answer, std::string_view Depth = {});

  const TIdHTTPResponse& Response() const { return response_; }

  // Ends the request that is running, from any thread: it fails at once with an EIdException.
  // Every request opens its own connection anyway, so between requests there is nothing to close.
  void Disconnect();

 private:
  struct Transfer;
  void Configure(Transfer& transfer, std::string_view method, const std::string& url,
                 const std::string* body, std::string_view depth);
  // One request; false, without a failure, when a challenge should be answered again in Basic.
  bool Perform(std::string_view method, const std::string& url, const std::string* body,
               std::string* answer, std::string_view depth, bool basicOnly);

  void* share_;  // CURLSH*: the cookies, shared by the fresh handle of every request
  TIdHTTPResponse response_;
  std::atomic<unsigned> disconnects_{0};
};

}  // namespace qb::http
