#pragma once
// What the discovery of both DAV clients shares: the request for the account's principal and
// the reading of a property of a Depth 0 answer.

#include <string>
#include <string_view>

#include "foundation/xml_document.h"

namespace qb {

// The PROPFIND body (Depth 0) that asks a URL for the account's principal.
inline constexpr char kCurrentUserPrincipalBody[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop>   "
    "<D:current-user-principal/></D:prop></D:propfind>";

// A property of the answer's first response, looked up in its 2xx propstats:
//
//   <multistatus xmlns="DAV:"><response><href>/</href><propstat><prop>
//     <current-user-principal><href>/jo/</href></current-user-principal>
//   </prop><status>HTTP/1.1 200 OK</status></propstat></response></multistatus>
//
// Null when the answer has no root, no response or no such property.
TXMLNode* FirstResponseProp(const TXMLDocument& Answer, std::string_view Property, std::string_view Namespace);

// The text of the href inside that property, without surrounding blanks; empty when any step
// is missing.
std::string PropertyHRef(const TXMLDocument& Answer, std::string_view Property, std::string_view Namespace);

}  // namespace qb
