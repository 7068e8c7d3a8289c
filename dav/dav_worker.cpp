/*
 * Builds a worker's own connection from the client's settings and runs its job with every failure
 * caught and recorded. Terminate may be called from another thread: it sets the flag that
 * CheckTerminated reads before each request and drops the connection.
 */
#include "dav/dav_worker.h"

#include <exception>

namespace qb {

TDAVWorker::TDAVWorker(const http::TIdWebDAV& Client, const TProxySettings& Proxy,
                       int ConnectTimeout, int ReadTimeout) {
  FHTTP.ConnectTimeout = ConnectTimeout;
  FHTTP.ReadTimeout = ReadTimeout;
  FHTTP.InProcessAuth = Client.InProcessAuth;
  FHTTP.Request.BasicAuthentication = Client.Request.BasicAuthentication;
  FHTTP.Request.Username = Client.Request.Username;
  FHTTP.Request.Password = Client.Request.Password;
  FHTTP.Request.CredentialsOrigin = Client.Request.CredentialsOrigin;
  FHTTP.AuthSchemes = Client.AuthSchemes;
  FHTTP.OnTraffic = Client.OnTraffic;
  FHTTP.Cancelled = Client.Cancelled;
  SetupWebDAV(FHTTP, Proxy.Type, Proxy.Server, Proxy.Port, Proxy.Username, Proxy.Password);
}

void TDAVWorker::Run() noexcept {
  try {
    Execute();
  } catch (...) {
    FFailure = TDAVFailure::FromException(std::current_exception());
    const http::THTTPStatus& status = FHTTP.Response().Status;
    // The answer counts as begun when a status other than an unauthorized challenge arrived; code
    // 0 means none came, which TimedOutUnanswered relies on.
    FAnswerBegun = status.Code != 0 && !status.IsUnauthorized();
  }
}

void TDAVWorker::Terminate() noexcept {
  FTerminated = true;
  FHTTP.Disconnect();
}

void TDAVWorker::CheckTerminated() const {
  if (FTerminated) throw http::EIdException("Disconnected.");
}

}  // namespace qb
