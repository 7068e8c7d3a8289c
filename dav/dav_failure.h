#pragma once
// TDAVFailure: how one request of a batch (a resource's PUT or DELETE, a multiget) failed, kept
// with its kind so that a caller decides by predicates instead of reading the message:
//   - the server answered outside 2xx (also inside a 207 answer to a write): its status;
//   - no answer came (no connection, TLS, proxy, time-out, a connection closed or cut off);
//   - anything else (an answer that could not be read, a resource the client refused to send).
// The message is the failure's own text, the status line for an answer.

#include <exception>
#include <string>
#include <vector>

#include "platform/http/errors.h"

namespace qb {

class TDAVFailure {
 public:
  enum class TKind { fkNone, fkStatus, fkConnection, fkOther };

  // No failure.
  TDAVFailure() = default;
  // The failure that Failure carries; an exception of no known kind is fkOther.
  static TDAVFailure FromException(const std::exception_ptr& Failure);
  // A failure found by the client itself (fkOther).
  static TDAVFailure Other(std::string Message);

  TKind Kind() const { return FKind; }
  bool Failed() const { return FKind != TKind::fkNone; }
  const std::string& Message() const { return FMessage; }
  // The server's status for fkStatus; code 0 otherwise.
  const http::THTTPStatus& Status() const { return FStatus; }

  // 412: the write's condition did not hold: the resource changed on the server since it was
  // read, or a resource to be created exists already.
  bool IsConflict() const { return FStatus.IsPreconditionFailed(); }
  // 404 or 410: the resource is not (or no longer) on the server.
  bool IsGone() const { return FStatus.IsGone(); }
  // 400, 403 or 415: the server refused the content that was sent.
  bool IsRefused() const;
  // No answer from the server at all.
  bool IsConnectionFailure() const { return FKind == TKind::fkConnection; }
  // The read time-out: nothing arrived for that long.
  bool IsReadTimeOut() const { return FReadTimeOut; }

 private:
  TKind FKind = TKind::fkNone;
  http::THTTPStatus FStatus;
  std::string FMessage;
  bool FReadTimeOut = false;
};

// A multiget request that failed, or resources its answer did not bring: those hrefs stay
// unfetched.
struct TLoadFailure {
  std::vector<std::string> HRefs;
  TDAVFailure Failure;
};

}  // namespace qb
