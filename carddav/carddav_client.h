#pragma once
// The request layer of the CardDAV client (TCDAddressbook, carddav/addressbook.h). Its requests
// travel by the DAV clients' conventions (dav/dav_request.h: a fresh connection per request,
// the whole body again on every redirect and authentication pass, Depth only on PROPFIND and the
// query, the status line as the message of an answer outside 2xx) and differ only in this:
// - XML bodies go with the Content-Type application/xml; charset="utf-8", the charset quoted;
// - the answers of discovery and of the listings pass through FixDavXmlPrefixes before they are
//   read, the answers of the multiget workers do not;
// - a discovery or listing request that the server ends by closing the connection fails, like
//   a listing that did not arrive whole: the client never mistakes either for a short listing.

#include <memory>
#include <string>
#include <string_view>

#include "dav/url_helpers.h"
#include "foundation/xml_document.h"
#include "platform/http/web_dav.h"

namespace qb {

inline constexpr char kCardDAVXMLContentType[] = "application/xml; charset=\"utf-8\"";
inline constexpr char kCardDAVNamespace[] = "urn:ietf:params:xml:ns:carddav";
// Where a server announces its CardDAV service (RFC 6764). Without a trailing "/": servers
// redirect this form, while some answer the form with "/" with an empty multistatus.
inline constexpr std::string_view kCardDAVWellKnownPath = "/.well-known/carddav";

// URL routines of the CardDAV client, the same computations as the CalDAV client's
// (dav/url_helpers.h).
// The text after the first "://" up to the next "/" (host and port).
inline std::string URLHost(std::string_view URL) { return ExtractURLHost(URL); }
// Scheme, "://" and host, without a "/"; empty when URL has no "://".
inline std::string URLServerRoot(std::string_view URL) { return ExtractURLRoot(URL); }
// The text after the last "/": the whole text without one, empty when it ends with "/".
inline std::string URLLastSegment(std::string_view Text) { return ExtractLastURLSegment(Text); }

// Answer with every "c:dt=" (letter case aside) inside a start or end tag, outside its quoted
// attribute values, turned into "cdt=": some servers mark the type of their date properties with
// an attribute whose prefix they never declare. Character data (hrefs, a contact's text),
// attribute values, comments, CDATA sections and processing instructions stay as they are.
std::string FixDavXmlPrefixes(std::string Answer);

// One PROPFIND or REPORT with an XML body (UTF-8, sent as kCardDAVXMLContentType); its answer,
// passed through FixDavXmlPrefixes when FixPrefixes, as a new document, which must be a 207
// multistatus (RequireMultistatus). Failures pass on as the connection or the XML parser raised
// them, a graceful close included.
std::unique_ptr<TXMLDocument> SendCardDAVRequest(http::TIdWebDAV& HTTP, std::string_view Method,
                                                 const std::string& URL, const std::string& Body,
                                                 std::string_view Depth, bool FixPrefixes);

}  // namespace qb
