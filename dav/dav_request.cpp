/*
 * Sends DAV requests with XML bodies over a caller's connection. SendListing calls SendXML, then
 * ListingDocument parses the answer and checks its status through RequireMultistatus.
 */
#include "dav/dav_request.h"

#include "dav/multistatus.h"

namespace qb {

std::string SendXML(http::TIdWebDAV& HTTP, std::string_view ContentType, std::string_view Method,
                    const std::string& URL, const std::string& Body, std::string_view Depth) {
  HTTP.Request.ContentType = ContentType;
  std::string answer;
  HTTP.DoRequest(Method, URL, &Body, &answer, Depth);
  return answer;
}

std::unique_ptr<TXMLDocument> SendListing(http::TIdWebDAV& HTTP, std::string_view ContentType,
                                          std::string_view Method, const std::string& URL,
                                          const std::string& Body, std::string_view Depth) {
  std::string answer;
  try {
    answer = SendXML(HTTP, ContentType, Method, URL, Body, Depth);
  } catch (const http::EIdConnClosedGracefully&) {
    return nullptr;
  }
  // The status is read from the connection after the request, so it is this answer's.
  return ListingDocument(std::move(answer), HTTP.Response().Status);
}

std::unique_ptr<TXMLDocument> ListingDocument(std::string Answer, const http::THTTPStatus& Status) {
  auto document = std::make_unique<TXMLDocument>();
  document->LoadFromStream(std::move(Answer));
  RequireMultistatus(Status, document.get());
  return document;
}

}  // namespace qb
