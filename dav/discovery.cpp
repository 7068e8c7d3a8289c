/*
 * Reads a property of the first response in a multistatus answer; PropertyHRef takes that
 * property's href child and trims it, giving an empty string when no href is found.
 */
#include "dav/discovery.h"

#include "dav/multistatus.h"
#include "platform/rtl/text.h"

namespace qb {

TXMLNode* FirstResponseProp(const TXMLDocument& Answer, std::string_view Property, std::string_view Namespace) {
  TXMLNode* response = ChildElement(Answer.DocumentElement(), "response");
  return response ? TDAVResponse(*response).Prop(Property, Namespace) : nullptr;
}

std::string PropertyHRef(const TXMLDocument& Answer, std::string_view Property, std::string_view Namespace) {
  const TXMLNode* href = ChildElement(FirstResponseProp(Answer, Property, Namespace), "href");
  return href ? Trim(href->Text()) : std::string();
}

}  // namespace qb
