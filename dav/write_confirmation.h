#pragma once
// Whether a write (PUT, DELETE) was done on the server, as both DAV clients judge it.
//
// A login portal or a proxy in front of a server answers a write with "200" and a page of its
// own while the server never saw the request. Taken for done, such a write loses its change
// silently: a new item is later taken for one deleted on the server, an edit never arrives, a
// deletion is undone by the next run. So a write counts as done only once confirmed:
// - a PUT by an answer that carries the resource's new entity tag and no HTML page; otherwise
//   the resource is fetched, and it must exist with an entity tag (another than the one the
//   write replaced) and its own content;
// - a DELETE by 204, or 200 without an HTML page (404 and 410 raise as usual: the resource is
//   gone); otherwise the resource must be gone when fetched.
// Only a write whose answer leaves a doubt costs the extra request. A write that stays
// unconfirmed raises EUnconfirmedWrite, which names the resource and what was found.

#include <optional>
#include <string>
#include <string_view>

#include "platform/http/web_dav.h"
#include "platform/rtl/exception.h"

namespace qb {

class EUnconfirmedWrite : public Exception {
 public:
  using Exception::Exception;
};

// Whether an answer is an HTML page (by its content type, or by its text when it names none).
bool IsHTMLPage(const http::TIdHTTPResponse& Response, std::string_view Body);

struct TConfirmedPut {
  std::string ETag;
  // The resource as the server now holds it, when it had to be fetched.
  std::optional<std::string> Text;
};

// Judges the answer that HTTP just received to the PUT of a resource to URL (Answer: its body)
// and, when it leaves a doubt, fetches the resource on the same connection, without the
// write's condition headers. Replaced: the entity tag the write was conditional on (If-Match),
// empty when none. Begin: how the resource's text starts ("BEGIN:VCALENDAR"). A 207 answer is
// first checked as CheckWriteAnswer does.
TConfirmedPut ConfirmPut(http::TIdWebDAV& HTTP, const std::string& URL, std::string_view Answer,
                         std::string_view Replaced, std::string_view Begin);

// DELETE of the resource or collection at URL on the connection, confirmed as above.
void SendDelete(http::TIdWebDAV& HTTP, const std::string& URL);

}  // namespace qb
