/*
 * Splits URLs by hand for three uses: percent-encoding a path and query, comparing origins and
 * host names, and cutting a host down to the domain it was registered under. URLHostName and
 * URLOrigin find the authority the same way: it runs from "://" to the first "/", "?" or "#", and
 * everything up to its last "@" is dropped. RegisteredDomain works on a bare host, as URLHostName
 * returns it.
 */
#include "platform/http/url_encode.h"

namespace qb::http {

namespace {

bool MustEscape(unsigned char c, bool inQuery) {
  // Space and control bytes are below 33. Each byte of a UTF-8 sequence is above 127 and is
  // escaped on its own, so "é" (C3 A9) becomes "%C3%A9".
  if (c < 33 || c > 127) return true;
  if (c == '+') return !inQuery;
  return std::string_view("*<>#%\"{}|\\^[]`").find(static_cast<char>(c)) != std::string_view::npos;
}

void AppendEncoded(std::string& out, std::string_view part, bool inQuery) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : part) {
    const auto c = static_cast<unsigned char>(ch);
    if (MustEscape(c, inQuery)) {
      out += '%';
      // The high nibble comes first, so '"' (0x22) gives "%22".
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Second-level suffixes under which names are registered, as "co.uk" is; a small list of the
// common ones, not the whole public-suffix list.
constexpr std::string_view kTwoLabelSuffixes[] = {
    "co.uk", "org.uk", "ac.uk", "gov.uk", "me.uk", "ltd.uk", "plc.uk", "net.uk",
    "com.au", "net.au", "org.au", "edu.au", "gov.au", "co.nz", "org.nz", "net.nz",
    "co.jp", "ne.jp", "or.jp", "ac.jp", "co.za", "org.za", "co.in", "co.kr",
    "com.br", "com.cn", "com.mx", "com.tr", "com.tw", "com.hk", "com.sg", "com.ar"};

bool IsIPAddress(std::string_view host) {
  if (host.starts_with('[')) return true;
  return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

}  // namespace

std::string URLHostName(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view host = url.substr(scheme + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  // The last "@" ends the user information, so an "@" inside a password does not cut the host.
  if (const size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  const size_t colon = host.rfind(':');
  const size_t bracket = host.rfind(']');
  // A colon after the last "]" starts a port: "[::1]:8080" keeps "[::1]", while "[::1]" alone
  // keeps its colons.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket))
    host = host.substr(0, colon);
  if (host.ends_with('.')) host.remove_suffix(1);
  std::string name;
  for (char c : host) name += Lower(c);
  return name;
}

std::string RegisteredDomain(std::string_view host) {
  if (IsIPAddress(host)) return std::string(host);
  size_t labels = 2;
  for (std::string_view suffix : kTwoLabelSuffixes)
    if (host.size() > suffix.size() && host.ends_with(suffix) && host[host.size() - suffix.size() - 1] == '.')
      labels = 3;
  size_t start = host.size();
  for (size_t found = 0; found < labels; ++found) {
    // The loop walks back one dot per label, and start 0 stands for no dot, which avoids wrapping
    // start - 1. With too few dots the whole host comes back, so "localhost" and "example.com"
    // stay unchanged.
    const size_t dot = start == 0 ? std::string_view::npos : host.rfind('.', start - 1);
    if (dot == std::string_view::npos) return std::string(host);
    start = dot;
  }
  return std::string(host.substr(start + 1));
}

std::string URLOrigin(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string origin;
  for (char c : url.substr(0, scheme + 3)) origin += Lower(c);
  std::string_view host = url.substr(scheme + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  if (const size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  for (char c : host) origin += Lower(c);
  // A port follows the last ":", unless that ":" is inside an IPv6 address in brackets.
  const size_t colon = host.rfind(':');
  const size_t bracket = host.rfind(']');
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) {
    // Only http and https get a default port. Any other scheme without a port gives scheme and
    // host alone.
    if (origin.starts_with("https://")) origin += ":443";
    else if (origin.starts_with("http://")) origin += ":80";
  }
  return origin;
}

std::string URLEncode(std::string_view url) {
  size_t pathStart = 0;
  if (const size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    // With a scheme, everything up to the first "/" or "?" is copied unchanged, and a URL with
    // neither is returned as it is. Without "://", pathStart stays 0 and the whole text is
    // encoded.
    pathStart = url.find_first_of("/?", scheme + 3);
    if (pathStart == std::string_view::npos) return std::string(url);
  }
  // When there is no "?", queryStart is npos and the substring below runs to the end, so the rest
  // is all path.
  const size_t queryStart = url.find('?', pathStart);
  std::string out(url.substr(0, pathStart));
  AppendEncoded(out, url.substr(pathStart, queryStart - pathStart), false);
  if (queryStart != std::string_view::npos) {
    out += '?';
    // The separating "?" stays unescaped, and so does any later "?", which MustEscape does not
    // list. A "#" is escaped in both the path and the query.
    AppendEncoded(out, url.substr(queryStart + 1), true);
  }
  return out;
}

}  // namespace qb::http
