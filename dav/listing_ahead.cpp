#include "dav/listing_ahead.h"

#include <utility>

namespace qb {

class TListingAhead::TRequest : public TDAVWorker {
 public:
  TRequest(const http::TIdWebDAV& Client, const TProxySettings& Proxy, const std::string& URL, TSend Send)
      : TDAVWorker(Client, Proxy, Client.ConnectTimeout, Client.ReadTimeout), FURL(URL), FSend(std::move(Send)) {
    // The request is the client's own, sent early: it goes as the client's connection sends it.
    FHTTP.Request.UserAgent = Client.Request.UserAgent;
  }

  // The failure stays as it was raised (not as a worker's recorded failure): the client raises
  // it as its own request would have.
  void Execute() override {
    try {
      CheckTerminated();
      FAnswer = Ask(FHTTP, FURL, FSend);
    } catch (...) {
      FFailure = std::current_exception();
    }
  }

  TAnswer FAnswer;
  std::exception_ptr FFailure;

 private:
  const std::string& FURL;
  TSend FSend;
};

TListingAhead::TListingAhead(const http::TIdWebDAV& Client, const TProxySettings& Proxy, std::string URL, TSend Send)
    : FURL(std::move(URL)), FRequest(std::make_unique<TRequest>(Client, Proxy, FURL, std::move(Send))) {
  FThread = std::thread([request = FRequest.get()] { request->Run(); });
}

TListingAhead::~TListingAhead() {
  if (!FThread.joinable()) return;
  FRequest->Terminate();
  FThread.join();
}

TListingAhead::TAnswer TListingAhead::Answer(TListingAhead* Ahead, http::TIdWebDAV& HTTP, const std::string& URL,
                                             const TSend& Send, const std::function<void()>& Answered) {
  TAnswer answer;
  if (Ahead && Ahead->FURL == URL && Ahead->FThread.joinable()) {
    Ahead->FThread.join();
    if (Ahead->FRequest->FFailure) std::rethrow_exception(Ahead->FRequest->FFailure);
    answer = std::move(Ahead->FRequest->FAnswer);
  } else {
    answer = Ask(HTTP, URL, Send);
  }
  if (Answered) Answered();
  return answer;
}

TListingAhead::TAnswer TListingAhead::Ask(http::TIdWebDAV& HTTP, const std::string& URL, const TSend& Send) {
  TAnswer answer;
  answer.Body = Send(HTTP, URL);
  answer.Status = HTTP.Response().Status;
  answer.URL = HTTP.Response().URL;
  return answer;
}

}  // namespace qb
