#pragma once
// How a request over a connection can fail. Callers tell the failures apart by type and ask a
// status for its meaning through its predicates; they never compare status numbers themselves.

#include <stdexcept>
#include <string>

namespace qb::http {

// The status of an answer: its code and its status line exactly as the server sent it
// ("HTTP/1.1 404 Not Found"), without the line break.
struct THTTPStatus {
  int Code = 0;
  std::string Line;

  bool IsSuccess() const { return Code / 100 == 2; }
  bool IsUnauthorized() const { return Code == 401; }
  // 401 or 403: the server refused these credentials or this account.
  bool IsAccessDenied() const { return Code == 401 || Code == 403; }
  // 404 or 410: the resource is not (or no longer) there.
  bool IsGone() const { return Code == 404 || Code == 410; }
  // 409: the change clashes with the state of the resource (an existing UID, a missing parent).
  bool IsConflict() const { return Code == 409; }
  // 412: an If-None-Match or If-Match condition did not hold.
  bool IsPreconditionFailed() const { return Code == 412; }
  bool IsServerError() const { return Code / 100 == 5; }
};

// Every failure of a request: the connection could not be made, TLS or the proxy failed,
// the transfer broke off, or the connection was disconnected while the request ran.
class EIdException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The server's final answer was outside 2xx; the message is its status line.
class EIdHTTPProtocolException : public EIdException {
 public:
  explicit EIdHTTPProtocolException(THTTPStatus status)
      : EIdException(status.Line), status_(std::move(status)) {}
  const THTTPStatus& Status() const { return status_; }

 private:
  THTTPStatus status_;
};

// The server closed the connection before or while answering, without an error on the socket.
class EIdConnClosedGracefully : public EIdException {
 public:
  EIdConnClosedGracefully() : EIdException("Connection Closed Gracefully.") {}
};

// No byte arrived within the read time-out, or the whole request took longer than it may.
class EIdReadTimeout : public EIdException {
 public:
  explicit EIdReadTimeout(const std::string& message = "Read timed out.") : EIdException(message) {}
};

// The request was given up because its owner cancelled the work it served.
class EIdCancelled : public EIdException {
 public:
  EIdCancelled() : EIdException("The request was cancelled.") {}
};

// The SOCKS proxy refused the request or did not speak SOCKS.
class EIdSocksError : public EIdException {
 public:
  using EIdException::EIdException;
};

}  // namespace qb::http
