#pragma once
// TDAVWorker: one job of a DAV client (CalDAV or CardDAV) that runs on a worker thread with an
// HTTP connection of its own: the multiget REPORT of a batch of resources, or the PUT or DELETE
// of one resource. TWorkerPool (dav/worker_pool.h) gives it its thread.
//
// The connection copies the client's credentials with the origin they belong to, its
// authentication mode, what it learnt of the servers' authentication schemes (shared, so that
// after the first challenge of a run the workers send Basic credentials over https with their
// first pass), its traffic hook (so the worker's traffic reaches the client's log, from the
// worker's thread) and its cancel hook, then gets TLS, the request limits, the user agent and
// the proxy through SetupWebDAV. A failure of the job is recorded in the worker, to be
// read once its thread has been joined.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "dav/dav_failure.h"
#include "foundation/http_setup.h"
#include "platform/http/web_dav.h"

namespace qb {

// The proxy of a client, handed to the connections of its workers.
struct TProxySettings {
  TProxyType Type = TProxyType::ptNone;
  std::string Server;
  uint16_t Port = 0;
  std::string Username;
  std::string Password;
};

class TDAVWorker {
 public:
  virtual ~TDAVWorker() = default;
  TDAVWorker(const TDAVWorker&) = delete;
  TDAVWorker& operator=(const TDAVWorker&) = delete;

  // Runs the job on the calling thread; a failure is recorded instead of passed on.
  void Run() noexcept;

  // Asks the job to end, from any thread: its running request fails at once, and a request not
  // yet sent is not sent (it fails with the same message).
  void Terminate() noexcept;
  bool Terminated() const { return FTerminated; }

  // After Run: whether the job failed, the failure's message, and the failure with its kind.
  bool Failed() const { return FFailure.Failed(); }
  const std::string& ErrorMessage() const { return FFailure.Message(); }
  const TDAVFailure& Failure() const { return FFailure; }
  // After Run: the job's request ran out of its read time-out before its answer began (nothing
  // but an authentication challenge had come): the server had not started to answer it.
  bool TimedOutUnanswered() const { return FFailure.IsReadTimeOut() && !FAnswerBegun; }
  // After Run: resources of the job that failed alone (their part of the answer could not be
  // read); the job itself went on with the others.
  const std::vector<TLoadFailure>& ResourceFailures() const { return FResourceFailures; }

  http::TIdWebDAV& HTTP() { return FHTTP; }

 protected:
  TDAVWorker(const http::TIdWebDAV& Client, const TProxySettings& Proxy, int ConnectTimeout,
             int ReadTimeout);

  // The job; whatever it raises is its failure.
  virtual void Execute() = 0;
  // Raises the connection's "Disconnected." failure when the job was asked to end; called right
  // before each request.
  void CheckTerminated() const;

  http::TIdWebDAV FHTTP;
  std::vector<TLoadFailure> FResourceFailures;

 private:
  std::atomic<bool> FTerminated{false};
  TDAVFailure FFailure;
  bool FAnswerBegun = false;
};

}  // namespace qb
