#include "carddav/embedded_object.h"

#include "foundation/http_setup.h"
#include "platform/http/web_dav.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace qb {

std::string& TVCardEmbeddedObject::DataStream() {
  if (!FDataStream.empty() || FObjectURL.empty()) return FDataStream;
  const std::string url = Trim(FObjectURL);
  if (!StartsText("http://", url) && !StartsText("https://", url))
    throw Exception("The object's address is not an http or https URL.");

  http::TIdWebDAV connection;
  SetupTLS(connection);
  connection.ConnectTimeout = kDownloadConnectTimeout;
  connection.TotalTimeout = kDownloadTimeout;
  connection.ReadTimeout = kDownloadTimeout;
  connection.MaxAnswerSize = kMaxDownloadSize;
  std::string answer;
  connection.DoRequest("GET", url, nullptr, &answer);
  FDataStream = std::move(answer);
  FObjectType = http::HeaderValue(connection.Response().Headers, "Content-Type");
  return FDataStream;
}

}  // namespace qb
