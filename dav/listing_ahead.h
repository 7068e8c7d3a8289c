#pragma once
// TListingAhead: the listing of one collection, asked for before the pass that reads it begins.
// The request runs on a thread of its own, on a connection that copies the client's as a
// worker's does (dav/dav_worker.h: credentials, authentication schemes learnt, traffic and
// cancel hooks, proxy) and sends the client's user agent, while the client's own work goes on.
// The client takes the answer later, or the failure, as if it had sent the request then: a
// listing that failed raises when it is taken, not before, and the answer is read by the client
// as its own would be. A listing that is never taken ends its request when it goes.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "dav/dav_worker.h"

namespace qb {

class TListingAhead {
 public:
  // Sends the listing request to URL on HTTP; the answer's body.
  using TSend = std::function<std::string(http::TIdWebDAV& HTTP, const std::string& URL)>;

  struct TAnswer {
    std::string Body;
    http::THTTPStatus Status;
    std::string URL;  // the URL that answered, after redirects
  };

  // Starts the request at once, on its own thread. Client is the client's own connection (its
  // settings are copied here, on the calling thread).
  TListingAhead(const http::TIdWebDAV& Client, const TProxySettings& Proxy, std::string URL, TSend Send);
  // Ends a request still running and waits for its thread.
  ~TListingAhead();
  TListingAhead(const TListingAhead&) = delete;
  TListingAhead& operator=(const TListingAhead&) = delete;

  // The answer to the listing request at URL: the one Ahead read, when it is of that URL (taken
  // from it); else that of the request sent now on HTTP. Raises what the request raised.
  // Answered, when given, is called once the answer is in, before the caller reads it.
  static TAnswer Answer(TListingAhead* Ahead, http::TIdWebDAV& HTTP, const std::string& URL, const TSend& Send,
                        const std::function<void()>& Answered = nullptr);

 private:
  class TRequest;
  // The answer to the listing request sent now on HTTP.
  static TAnswer Ask(http::TIdWebDAV& HTTP, const std::string& URL, const TSend& Send);

  std::string FURL;
  std::unique_ptr<TRequest> FRequest;
  std::thread FThread;
};

}  // namespace qb
