#pragma once
// The requests on a collection itself that both DAV clients offer besides synchronisation:
// asking the collection at a URL for its resource type, collection tag or display name
// (PROPFIND, Depth 0), naming it (PROPPATCH of its display name), and making a new one
// (MKCALENDAR, extended MKCOL) under a home set, named by a new GUID.
//
// Their answers are read with the listings' safeguards: an answer that did not arrive whole is
// never taken for a collection without the property, and a 207 answer to a write succeeds only
// when every status inside it is 2xx.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dav/multistatus.h"
#include "foundation/xml_document.h"
#include "platform/http/web_dav.h"

namespace qb {

// The PROPFIND bodies (Depth 0) that ask a collection for its resource type, its collection tag
// and its display name.
inline constexpr char kResourceTypeBody[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"> <D:prop>  "
    "<D:resourcetype/> </D:prop></D:propfind>";
std::string CollectionTagBody();
inline constexpr char kDisplayNameBody[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<D:propfind xmlns:D=\"DAV:\">\r\n"
    "  <D:prop>\r\n"
    "    <D:displayname/>\r\n"
    "  </D:prop>\r\n"
    "</D:propfind>";

// The responses of a listing's answer, which must have arrived whole: EIncompleteListing when
// there is none (the server closed the connection before answering), Exception when its root is
// not DAV:multistatus, else CheckWholeListing.
std::vector<TDAVResponse> WholeListing(const TXMLDocument* Answer);

// The text of a property of the collection that a Depth 0 answer describes (its first
// response); empty when the collection has no such property. Raises as WholeListing.
std::string CollectionPropertyText(const TXMLDocument* Answer, std::string_view Name, std::string_view Namespace);

// Whether the collection's resource type holds the element Type of Namespace. Ask sends the
// resource-type request and gives its answer (null when the server closed the connection).
// A URL that cannot be asked is no such collection: every failure gives False, except a SOCKS
// error and a read time-out, which pass on.
bool HasResourceType(const std::function<std::unique_ptr<TXMLDocument>()>& Ask, std::string_view Type,
                     std::string_view Namespace);

// The PROPPATCH body that sets a display name, written by the XML writer (which escapes the
// name), with a UTF-8 preamble when Preamble:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <D:propertyupdate xmlns:D="DAV:">
//     <D:set>
//       <D:prop>
//         <D:displayname>Name &amp; Co</D:displayname>
//       </D:prop>
//     </D:set>
//   </D:propertyupdate>
std::string DisplayNameUpdateBody(std::string_view Name, bool Preamble);

// Sets the display name of the collection at URL (PROPPATCH, the body sent as ContentType). A
// URL whose last segment names nothing of its own ("", "." or "..") is refused before any
// request.
void SetDisplayName(http::TIdWebDAV& HTTP, std::string_view ContentType, const std::string& URL,
                    std::string_view Name, bool Preamble);

// A write on the collection at URL (MKCALENDAR, MKCOL, PROPPATCH) with Body, sent as
// ContentType. Raises the status line of an answer outside 2xx, and of the first status that is
// not 2xx inside a 207 answer: a server that refused a property of the write reports it there.
void SendCollectionWrite(http::TIdWebDAV& HTTP, std::string_view ContentType, std::string_view Method,
                         const std::string& URL, const std::string& Body);

// The text of a new GUID: 36 characters, upper-case hexadecimal digits, no braces.
std::string NewGUIDPlain();

// The URL of a new collection under Home: Home (with "/" when it lacks one), the text of a new
// GUID and "/". Home is already encoded, and the GUID's text needs no encoding. Raises when
// Home is empty.
std::string NewCollectionURL(std::string_view Home);

}  // namespace qb
