#pragma once
// Reading WebDAV multistatus answers, shared by the CalDAV and CardDAV clients.
//
//   <D:multistatus xmlns:D="DAV:">
//     <D:response>
//       <D:href>/user/calendar/a.ics</D:href>
//       <D:propstat>
//         <D:prop><D:getlastmodified/></D:prop>
//         <D:status>HTTP/1.1 404 Not Found</D:status>
//       </D:propstat>
//       <D:propstat>
//         <D:prop><D:getetag>"1234"</D:getetag></D:prop>
//         <D:status>HTTP/1.1 200 OK</D:status>
//       </D:propstat>
//     </D:response>
//     <D:response>
//       <D:href>/user/calendar/gone.ics</D:href>
//       <D:status>HTTP/1.1 404 Not Found</D:status>
//     </D:response>
//   </D:multistatus>
//
// A server splits a response's properties over one propstat per status, in any order (one
// reference server puts the failing one first), so a property is looked up in every propstat
// whose status is 2xx; a propstat without a status counts as 2xx. Properties of a failing
// propstat are not there.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/xml_document.h"
#include "platform/http/errors.h"
#include "platform/http/web_dav.h"
#include "platform/rtl/exception.h"

namespace qb {

inline constexpr std::string_view kDAVNamespace = "DAV:";
// The namespace under which servers publish the collection tag (getctag).
inline constexpr std::string_view kCalendarServerNamespace = "http://calendarserver.org/ns/";

// A listing that did not arrive whole (the server closed the connection before its end, or
// said it cut the listing short): it must not be taken for the collection's content.
class EIncompleteListing : public Exception {
 public:
  using Exception::Exception;
};

// One response of a multistatus document; it points into the document, which must outlive it.
class TDAVResponse {
 public:
  explicit TDAVResponse(const TXMLNode& Response);

  // The text of the response's first href without surrounding blanks; empty when it has none.
  std::string_view HRef() const { return FHRef; }
  // The response's own status (a resource that is missing, a listing cut short); code 0 when
  // it has none.
  const http::THTTPStatus& Status() const { return FStatus; }
  // Whether the response has a propstat at all (a response for a missing resource has only a
  // status).
  bool HasPropstat() const { return FHasPropstat; }
  // The first property of that local name and namespace (compared without regard to case) in
  // the response's 2xx propstats, in document order; null when none has it.
  TXMLNode* Prop(std::string_view Name, std::string_view Namespace = kDAVNamespace) const;
  // Its text (the document's own, valid while it is); empty when it is missing.
  const std::string& PropText(std::string_view Name, std::string_view Namespace = kDAVNamespace) const;

 private:
  std::string_view FHRef;  // in the document
  http::THTTPStatus FStatus;
  bool FHasPropstat = false;
  std::vector<TXMLNode*> FProps;  // the prop elements of the 2xx propstats
};

// Whether the document's root is DAV:multistatus.
bool IsMultistatus(const TXMLDocument& Document);
// Raises "The server's answer is not a multistatus" unless the document's root is
// DAV:multistatus: an empty answer or a login page would read as a collection without resources.
void RequireMultistatusRoot(const TXMLDocument& Document);

// Raises http::EIdHTTPProtocolException with the answer's status line unless a listing or a
// multiget was answered with 207 and, when Answer is given, a document whose root is
// DAV:multistatus: any other answer (a 200 login page, an empty 200) would read as a
// collection without resources.
void RequireMultistatus(const http::THTTPStatus& Status, const TXMLDocument* Answer = nullptr);

// The responses of a multistatus document: every child element of its root, whatever its
// name, in document order. None for a document without a root element.
std::vector<TDAVResponse> MultistatusResponses(const TXMLDocument& Document);

// Raises unless a listing's responses are the collection's whole content: EIncompleteListing
// when the server says it cut the listing short (507), and the status of the collection
// (EIdHTTPProtocolException) when no response lists anything and one reports a failure, which
// is how one server answers for a collection that is not there.
void CheckWholeListing(const std::vector<TDAVResponse>& Responses);

// The first child element of Parent with that local name and namespace; null when none, or
// when Parent is null.
TXMLNode* ChildElement(TXMLNode* Parent, std::string_view Name, std::string_view Namespace = kDAVNamespace);

// The status of a status line such as "HTTP/1.1 412 Precondition Failed": its code (0 when it
// has none) and the line without surrounding blanks.
http::THTTPStatus ParseStatusLine(std::string_view Line);

// A write (PUT, DELETE) that the server answered with 207 succeeded only when every status
// inside the answer is 2xx: raises http::EIdHTTPProtocolException with the first inner status
// that is not, EXMLException when the answer does not parse, and Exception when it holds no
// status at all. Any other status passes (the connection has already raised for those outside
// 2xx).
void CheckWriteAnswer(const http::THTTPStatus& Status, std::string_view Answer);

}  // namespace qb
