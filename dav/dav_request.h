#pragma once
// The conventions by which every request of the DAV clients and of their workers travels (an
// item's or a contact's own PUT and DELETE follow them too):
// - Every request opens a fresh connection (the connection's own rule); redirects and
//   authentication passes of that request resend its whole body.
// - An XML body is UTF-8 text sent with the client's XML Content-Type, which stays set on the
//   connection until a request sets another.
// - Only PROPFIND and the query REPORTs (calendar-query, addressbook-query, which a server
//   would otherwise apply to the collection alone) carry a Depth header, for that request alone.
// - An answer outside 2xx raises http::EIdHTTPProtocolException whose message is the status
//   line exactly as received; every other failure passes on as the connection or the XML parser
//   raised it.
// - A listing request (PROPFIND, REPORT) that the server ends by closing the connection
//   gracefully ends quietly where the operation allows it (SendListing); for the other requests
//   the close is a failure.

#include <memory>
#include <string>
#include <string_view>

#include "foundation/xml_document.h"
#include "platform/http/web_dav.h"

namespace qb {

// One request with an XML body, sent as ContentType; the answer's body.
std::string SendXML(http::TIdWebDAV& HTTP, std::string_view ContentType, std::string_view Method,
                    const std::string& URL, const std::string& Body, std::string_view Depth = {});

// A listing request (PROPFIND or a query REPORT with Depth, a multiget REPORT without): its
// answer as a new document, or null when the server closed the connection gracefully.
// EXMLException when it does not parse; EIdHTTPProtocolException with the status line when it
// is not a 207 multistatus (RequireMultistatus).
std::unique_ptr<TXMLDocument> SendListing(http::TIdWebDAV& HTTP, std::string_view ContentType,
                                          std::string_view Method, const std::string& URL,
                                          const std::string& Body, std::string_view Depth = {});

// The document of a listing's answer (Answer, which came with Status): as SendListing reads it.
std::unique_ptr<TXMLDocument> ListingDocument(std::string Answer, const http::THTTPStatus& Status);

}  // namespace qb
