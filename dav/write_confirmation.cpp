#include "dav/write_confirmation.h"

#include "dav/multistatus.h"
#include "platform/rtl/text.h"

namespace qb {

namespace {

constexpr int kNoContent = 204;
constexpr int kOK = 200;

std::string_view SkipBlanks(std::string_view Text) {
  if (Text.starts_with("\xEF\xBB\xBF")) Text.remove_prefix(3);
  while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ') Text.remove_prefix(1);
  return Text;
}

// The resource at URL as the server holds it now, fetched without the write's conditions; its
// status stays in HTTP.Response(). A failing status is the answer, not a failure.
std::string Fetch(http::TIdWebDAV& HTTP, const std::string& URL) {
  HTTP.Request.RemoveCustomHeader("If-None-Match");
  HTTP.Request.RemoveCustomHeader("If-Match");
  std::string text;
  try {
    HTTP.DoRequest("GET", URL, nullptr, &text);
  } catch (const http::EIdHTTPProtocolException&) {
    text.clear();
  }
  return text;
}

[[noreturn]] void Unconfirmed(std::string_view Method, const std::string& URL, std::string_view Found) {
  throw EUnconfirmedWrite("The server did not confirm the " + std::string(Method) + " of " + URL + ": " +
                          std::string(Found));
}

}  // namespace

bool IsHTMLPage(const http::TIdHTTPResponse& Response, std::string_view Body) {
  const std::string type = http::HeaderValue(Response.Headers, "Content-Type");
  if (!type.empty()) return ContainsText(type, "html");
  const std::string_view text = SkipBlanks(Body);
  return StartsText("<!doctype html", text) || StartsText("<html", text);
}

TConfirmedPut ConfirmPut(http::TIdWebDAV& HTTP, const std::string& URL, std::string_view Answer,
                         std::string_view Replaced, std::string_view Begin) {
  CheckWriteAnswer(HTTP.Response().Status, Answer);
  const http::TIdHTTPResponse& written = HTTP.Response();
  if (std::string etag = written.ETag(); !etag.empty() && !IsHTMLPage(written, Answer)) return {std::move(etag), {}};

  const std::string doubt = IsHTMLPage(written, Answer) ? "an HTML page" : "no entity tag";
  const std::string answered = written.Status.Line + " with " + doubt;
  std::string text = Fetch(HTTP, URL);
  const http::TIdHTTPResponse& fetched = HTTP.Response();
  if (!fetched.Status.IsSuccess())
    Unconfirmed("PUT", URL, answered + ", and the resource is not there (" + fetched.Status.Line + ")");
  if (IsHTMLPage(fetched, text) || !StartsText(Begin, SkipBlanks(text)))
    Unconfirmed("PUT", URL, answered + ", and fetching the resource brought something else");
  std::string etag = fetched.ETag();
  if (etag.empty()) Unconfirmed("PUT", URL, answered + ", and the resource has no entity tag");
  if (!Replaced.empty() && etag == Replaced)
    Unconfirmed("PUT", URL, answered + ", and the resource is still the version it was to replace");
  return {std::move(etag), std::move(text)};
}

void SendDelete(http::TIdWebDAV& HTTP, const std::string& URL) {
  std::string answer;
  HTTP.DoRequest("DELETE", URL, nullptr, &answer);
  CheckWriteAnswer(HTTP.Response().Status, answer);
  const http::TIdHTTPResponse& deleted = HTTP.Response();
  const int code = deleted.Status.Code;
  if (code == kNoContent || code == 207 || (code == kOK && !IsHTMLPage(deleted, answer))) return;

  const std::string answered = deleted.Status.Line + (IsHTMLPage(deleted, answer) ? " with an HTML page" : "");
  Fetch(HTTP, URL);
  if (HTTP.Response().Status.IsGone()) return;
  Unconfirmed("DELETE", URL, answered + ", and the resource is still there (" + HTTP.Response().Status.Line + ")");
}

}  // namespace qb
