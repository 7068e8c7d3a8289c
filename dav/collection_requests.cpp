#include "dav/collection_requests.h"

#include "dav/dav_request.h"
#include "dav/discovery.h"
#include "dav/url_helpers.h"
#include "platform/http/errors.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "platform/win/guid_text.h"

namespace qb {
namespace {

constexpr char kDisplayNameUpdateTemplate[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<D:propertyupdate xmlns:D=\"DAV:\">\r\n"
    "  <D:set>\r\n"
    "    <D:prop>\r\n"
    "      <D:displayname/>\r\n"
    "    </D:prop>\r\n"
    "  </D:set>\r\n"
    "</D:propertyupdate>";

constexpr std::string_view kUtf8Preamble = "\xEF\xBB\xBF";

}  // namespace

std::string CollectionTagBody() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         "<D:propfind xmlns:D=\"DAV:\" xmlns:cs=\"" +
         std::string(kCalendarServerNamespace) +
         "\">\r\n"
         "  <D:prop>\r\n"
         "    <cs:getctag/>\r\n"
         "  </D:prop>\r\n"
         "</D:propfind>";
}

std::vector<TDAVResponse> WholeListing(const TXMLDocument* Answer) {
  if (!Answer) throw EIncompleteListing("The server closed the connection before its answer was complete");
  RequireMultistatusRoot(*Answer);
  std::vector<TDAVResponse> responses = MultistatusResponses(*Answer);
  CheckWholeListing(responses);
  return responses;
}

std::string CollectionPropertyText(const TXMLDocument* Answer, std::string_view Name, std::string_view Namespace) {
  WholeListing(Answer);
  const TXMLNode* property = FirstResponseProp(*Answer, Name, Namespace);
  return property ? property->Text() : std::string();
}

bool HasResourceType(const std::function<std::unique_ptr<TXMLDocument>()>& Ask, std::string_view Type,
                     std::string_view Namespace) {
  try {
    const std::unique_ptr<TXMLDocument> answer = Ask();
    return answer && ChildElement(FirstResponseProp(*answer, "resourcetype", kDAVNamespace), Type, Namespace);
  } catch (const http::EIdSocksError&) {
    throw;
  } catch (const http::EIdReadTimeout&) {
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

std::string DisplayNameUpdateBody(std::string_view Name, bool Preamble) {
  TXMLDocument document;
  document.LoadFromStream(kDisplayNameUpdateTemplate);
  TXMLNode* set = ChildElement(document.DocumentElement(), "set");
  ChildElement(ChildElement(set, "prop"), "displayname")->SetText(Name);
  std::string body;
  document.SaveToStream(body);
  if (!Preamble && StartsWith(body, kUtf8Preamble)) body.erase(0, kUtf8Preamble.size());
  return body;
}

void SetDisplayName(http::TIdWebDAV& HTTP, std::string_view ContentType, const std::string& URL,
                    std::string_view Name, bool Preamble) {
  if (!HRefNamesItsOwnResource(URL)) throw Exception("The URL names no collection of its own: " + URL);
  SendCollectionWrite(HTTP, ContentType, "PROPPATCH", URL, DisplayNameUpdateBody(Name, Preamble));
}

void SendCollectionWrite(http::TIdWebDAV& HTTP, std::string_view ContentType, std::string_view Method,
                         const std::string& URL, const std::string& Body) {
  const std::string answer = SendXML(HTTP, ContentType, Method, URL, Body);
  CheckWriteAnswer(HTTP.Response().Status, answer);
}

std::string NewGUIDPlain() { return win::GUIDToPlainString(win::CoCreateGuid()); }

std::string NewCollectionURL(std::string_view Home) {
  if (Trim(Home).empty()) throw Exception("No home set to make the collection in");
  return WithTrailingSlash(std::string(Home)) + NewGUIDPlain() + "/";
}

}  // namespace qb
