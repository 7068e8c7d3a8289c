#include "sync/store_failure.h"

#include <cstdlib>

#include "platform/http/errors.h"
#include "platform/rtl/text.h"

namespace qb {
namespace {

// "HTTP/1.1 403 Forbidden" as a status; Code 0 for a failure that is not an answer.
http::THTTPStatus StatusOf(const std::string& Message) {
  if (!StartsText("HTTP/", Message)) return {};
  const size_t blank = Message.find(' ');
  if (blank == std::string::npos) return {};
  return {std::atoi(Message.c_str() + blank + 1), Message};
}

}  // namespace

TStoreFailureKind KindOfStoreFailure(const std::string& Message, bool Deletion) {
  const http::THTTPStatus status = StatusOf(Message);
  if (Deletion && status.IsGone()) return TStoreFailureKind::Gone;
  if (status.Code == 400 || status.Code == 403 || status.Code == 415) return TStoreFailureKind::Refused;
  return TStoreFailureKind::Fatal;
}

}  // namespace qb
