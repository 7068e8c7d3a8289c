#include "carddav/carddav_client.h"

#include <strings.h>

#include "dav/dav_request.h"
#include "dav/multistatus.h"

namespace qb {

std::string FixDavXmlPrefixes(std::string_view Text) {
  static constexpr std::string_view kFrom = "c:dt=";
  std::string out;
  out.reserve(Text.size());
  size_t done = 0;
  for (size_t at = Text.find_first_of("cC"); at != std::string_view::npos;
       at = Text.find_first_of("cC", at + 1)) {
    if (Text.size() - at < kFrom.size() || strncasecmp(Text.data() + at, kFrom.data(), kFrom.size()) != 0)
      continue;
    out.append(Text, done, at - done).append("cdt=");
    done = at + kFrom.size();
    at = done - 1;
  }
  return out.append(Text, done);
}

std::unique_ptr<TXMLDocument> SendCardDAVRequest(http::TIdWebDAV& HTTP, std::string_view Method,
                                                 const std::string& URL, const std::string& Body,
                                                 std::string_view Depth, bool FixPrefixes) {
  const std::string answer = SendXML(HTTP, kCardDAVXMLContentType, Method, URL, Body, Depth);
  auto document = std::make_unique<TXMLDocument>();
  document->LoadFromStream(FixPrefixes ? FixDavXmlPrefixes(answer) : answer);
  RequireMultistatus(HTTP.Response().Status, document.get());
  return document;
}

}  // namespace qb
