#pragma once
// The URL encoding that the DAV clients apply to a base URL typed by the user, and the origin of
// a URL, which decides where credentials may go.

#include <string>
#include <string_view>

namespace qb::http {

// Splits the URL into scheme and host ("scheme://host", left as they are), path with document
// (up to the first "?") and query, and writes in the path every byte below 33 or above 127 and
// each of * < > # % " { } | \ ^ [ ] ` + as "%" and two upper-case hexadecimal digits; the query
// likewise, but keeps "+". A text without "://" is all path and query.
std::string URLEncode(std::string_view url);

// The origin of a URL (RFC 6454): its scheme and host in lower case and its port, the scheme's
// default one when it names none ("https://Cal.Example.com/x" gives "https://cal.example.com:443");
// user information is not part of it. Empty when url has no "://".
std::string URLOrigin(std::string_view url);

// The host of a URL in lower case, without user information, port and a final "."; an IPv6
// address keeps its brackets. Empty when url has no "://".
std::string URLHostName(std::string_view url);

// The domain under which a host name was registered, by a simple rule rather than the whole
// public-suffix list: its last two labels ("p42-caldav.icloud.com" gives "icloud.com"), or its
// last three when the last two are one of a few well-known suffixes that registries hand out
// below ("dav.example.co.uk" gives "example.co.uk"). An IP address, and a name of one label,
// is its own domain. Credentials go over https to the hosts that share their origin's domain.
std::string RegisteredDomain(std::string_view host);

}  // namespace qb::http
