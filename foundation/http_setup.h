#pragma once
// The set-up that every DAV connection gets: the user agent, TLS and the proxy.

#include <cstdint>
#include <string>

#include "platform/http/web_dav.h"

namespace qb {

enum class TProxyType { ptNone, ptHTTP, ptSocks4, ptSocks5 };

// The agent that every connection prepared here announces.
inline constexpr char kWebDAVUserAgent[] =
    "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.2; WOW64; Trident/7.0)";

// The TLS of a connection: every connection speaks it and verifies the server against the
// system's certificates plus the file that the registry value "CAFile" names, read afresh for
// every request, so that a changed or removed setting holds at once. Every connection the
// system makes gets it, SetupWebDAV's and the DAV clients' own.
void SetupTLS(http::TIdWebDAV& HTTP);

// The bounds of every request of a DAV connection, from the registry values under the add-in's
// key (read when the connection is set up; a value that is missing or not a positive whole
// number gives the default):
//   "RequestTimeLimit": seconds that one request may take from its start to the end of its
//     answer, 1800 (half an hour) by default, far beyond what a listing of any real collection
//     needs;
//   "AnswerSizeLimit": MiB that one answer may hold, 256 by default, hundreds of thousands of
//     listed resources; a larger answer fails with an error naming the limit.
inline constexpr int kDefaultRequestTimeLimit = 1800;  // s
inline constexpr int kDefaultAnswerSizeLimit = 256;    // MiB
void SetupRequestLimits(http::TIdWebDAV& HTTP);

// Prepares HTTP: the user agent above; TLS (SetupTLS); the request limits (SetupRequestLimits);
// no HTTP or SOCKS proxy; then, when
// ProxyType is not ptNone, Server is not blank and Port is not 0, the proxy: for ptHTTP the
// server (untrimmed) and port, with User and Password sent with the first request when User is
// not blank; for ptSocks4 (not 4A) and ptSocks5 the SOCKS proxy, authenticating with User and
// Password when User is not blank.
void SetupWebDAV(http::TIdWebDAV& HTTP, TProxyType ProxyType, const std::string& Server,
                 uint16_t Port, const std::string& User, const std::string& Password);

}  // namespace qb
