#pragma once
// A proxy on loopback in front of a real DAV server that forwards every request as it came and
// injects the faults a test asks for: the Nth request of a method answered with an error status
// instead of being forwarded, its answer cut off in the middle of the body and the
// connection closed, or answers trickled to the client byte by byte. The client is pointed at the proxy's port; hrefs are paths, so everything
// it requests passes through the proxy.

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fake_http_server.h"

namespace qb::test {

class FaultProxy {
 public:
  // With upstreamChallenges the upstream asks for credentials: a request without them is only
  // a challenge's first pass and does not count for the faults.
  FaultProxy(int upstreamPort, bool upstreamChallenges);

  // "http://127.0.0.1:<proxy port>" followed by path.
  std::string URL(const std::string& path) const { return http_.URL(path); }
  // The URL of the same resource through the proxy: the upstream server's URL with the
  // proxy's port.
  std::string Through(const std::string& upstreamURL) const;

  // The Nth request of Method from now on (counting from 1) is answered with Status.
  void FailNth(const std::string& method, int n, int status);
  // The Nth request of Method from now on is forwarded, and its answer cut off halfway through
  // its body.
  void CutNth(const std::string& method, int n);
  // The answers to Method lose every header of that name (case-insensitive), as a server's that
  // never sends it. Until ClearFaults.
  void DropAnswerHeader(const std::string& method, const std::string& header);
  // Every answer to Method for the target Path from now on is forwarded to the client one byte
  // of its body at a time, Interval apart: a server that trickles.
  void Trickle(const std::string& method, const std::string& path, std::chrono::milliseconds interval);
  // From now on every request of Method is answered by a login page (200, text/html) instead of
  // being forwarded, as a portal in front of the server answers what it does not let through.
  void AnswerWithLoginPage(const std::string& method);
  // From now on the calendar or address data of the resource whose href ends with Name is
  // emptied in the answers that carry it.
  void BlankDataOf(const std::string& name);
  // From now on requests of Method are forwarded one at a time, each held Delay first: a server
  // that answers them in turn.
  void Serialise(const std::string& method, std::chrono::milliseconds delay);
  // From now on a request of Method is held, before it is forwarded, until it has waited Delay
  // for each request of Method then in the proxy (itself included): a server that slows down
  // under load and answers all at once.
  void SlowUnderLoad(const std::string& method, std::chrono::milliseconds delay);
  // Every request of Method whose target holds Part (a collection's path) is answered with
  // Status, until ClearFaults.
  void FailEvery(const std::string& method, const std::string& part, int status);
  // Every request of Method waits this long before it is forwarded, until ClearFaults: a run
  // lasts as long as a test needs.
  void Delay(const std::string& method, std::chrono::milliseconds delay);
  // From now on the requests of Method after the first N are held before they are forwarded,
  // until ClearFaults, and then answered with 503 without being forwarded: a server that stops
  // answering writes part-way through a batch, so that a test can kill the client while it
  // waits, knowing that the server never saw what it held.
  void HoldAfter(const std::string& method, int n);
  // As HoldAfter, but each held request is forwarded first and only the server's answer is held,
  // then dropped with the connection at ClearFaults: the server has done what the requests
  // asked, and a client killed meanwhile never learns it.
  void HoldAnswersAfter(const std::string& method, int n);
  // Every request of Method whose target holds Part is held, as HoldAfter holds, until
  // ClearFaults.
  void HoldEvery(const std::string& method, const std::string& part);
  // The requests of Method being held by HoldAfter or HoldEvery now.
  int Held(const std::string& method) const;
  void ClearFaults();

  struct Exchange {
    std::string Method;
    std::string Target;
    int Status = 0;  // 0: no answer was sent
  };
  // Every request since the last ResetLog, with the status it was answered with.
  std::vector<Exchange> Log() const;
  // The requests of Method whose answer was not an authentication challenge (401).
  int Count(const std::string& method) const;
  void ResetLog();

  // Returns once no request has been in the proxy for a quiet while: the requests of a client
  // that was killed have then reached the server and been answered.
  void WaitUntilIdle();

 private:
  struct Fault {
    int Remaining;  // the fault fires when this reaches 0
    int Status;     // 0: cut the answer
  };

  FakeReply Forward(const FakeRequest& request);
  // Waits until ClearFaults lets the held requests of Method go.
  void WaitForRelease(const std::string& method);
  void Record(const FakeRequest& request, int status);

  int upstreamPort_;
  bool upstreamChallenges_;
  mutable std::mutex lock_;
  std::map<std::string, std::vector<Fault>> faults_;
  std::map<std::string, std::vector<std::string>> droppedHeaders_;  // by method
  std::map<std::pair<std::string, std::string>, std::chrono::milliseconds> trickles_;  // by method and path
  std::set<std::string> loginPages_;  // methods
  std::set<std::string> blanked_;     // resource names
  struct Pace {
    std::chrono::milliseconds Delay;
    bool Serial;  // else slow under load
  };
  std::map<std::string, Pace> paces_;  // by method
  std::map<std::string, int> holding_;  // requests of the method in the proxy
  std::mutex serial_;                   // held while a serialised request is answered
  std::map<std::string, std::vector<std::pair<std::string, int>>> targetFaults_;  // by method: (part, status)
  std::map<std::string, std::vector<std::string>> targetHolds_;                   // by method: parts
  std::map<std::string, std::chrono::milliseconds> delays_;
  std::map<std::string, int> passes_;  // by method: how many more HoldAfter lets through
  std::map<std::string, int> held_;    // by method
  std::set<std::string> answersHeld_;  // methods whose held requests are forwarded first
  std::vector<Exchange> log_;
  int forwarding_ = 0;  // requests being forwarded
  std::chrono::steady_clock::time_point lastActivity_ = std::chrono::steady_clock::now();
  FakeHttpServer http_;  // last: stops before what it uses goes
};

}  // namespace qb::test
