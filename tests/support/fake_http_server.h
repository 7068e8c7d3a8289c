#pragma once
// A scripted HTTP server on loopback for tests: it reads each request (headers and a
// Content-Length body), records it, and answers what the test's handler returns, byte for byte.
// Connections are served one after the other (or, for a concurrent server, each on its own
// thread, the handler then being called from several threads at once); a connection is kept
// for further requests until the client or the answer closes it.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/loopback_server.h"

namespace qb::test {

struct FakeRequest {
  std::string Method;
  std::string Target;  // as sent: a path, or a whole URL when sent to a proxy
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  int Connection = 0;  // counts the server's connections from 1

  bool HasHeader(std::string_view name) const;
  std::string Header(std::string_view name) const;  // empty when absent
};

struct FakeReply {
  std::string Bytes;                   // everything sent back; empty sends nothing
  std::chrono::milliseconds Delay{0};  // waited before sending
  bool Close = true;                   // close the connection after this answer
  // Not 0: the body goes out one byte at a time, this long apart (a server that trickles).
  std::chrono::milliseconds ByteInterval{0};

  // A whole answer: "HTTP/1.1 <code> <reason>", the given header lines (each "Name: value"),
  // Content-Length and the body.
  static FakeReply Answer(int code, std::string_view reason, std::vector<std::string> headers = {},
                          std::string_view body = {});
  static FakeReply Redirect(int code, std::string_view location);
  static FakeReply MultiStatus(std::string_view body);
  // The connection is closed without an answer.
  static FakeReply CloseWithoutAnswer() { return {}; }
};

class FakeHttpServer {
 public:
  using Handler = std::function<FakeReply(const FakeRequest&)>;

  explicit FakeHttpServer(Handler handler, const TlsFiles* tls = nullptr, bool concurrent = false);

  int Port() const { return server_->Port(); }
  // "http://127.0.0.1:<port>" (or https) followed by path.
  std::string URL(std::string_view path = "/") const;
  // The requests received so far.
  std::vector<FakeRequest> Requests() const;
  // Those of them with the given method.
  std::vector<FakeRequest> Requests(std::string_view method) const;

 private:
  void Serve(LoopbackStream& stream);

  Handler handler_;
  bool tls_;
  mutable std::mutex mutex_;
  std::vector<FakeRequest> requests_;
  int connections_ = 0;
  std::unique_ptr<LoopbackServer> server_;  // last: stops before the members it uses go
};

}  // namespace qb::test
