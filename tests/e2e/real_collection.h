#pragma once
// A collection of a real server (Radicale, Xandikos or Cyrus, started by the test) as a test
// sees it: the passes reach it through a fault proxy, which counts their requests and injects
// faults; the test reads and writes it as another client with plain HTTP requests of its own.
//
// Dates: Radicale lists a resource's file time as its last-modified time. On a virtual clock
// the test dates every write, another client's and the passes' own (after each run), by that
// clock through the file times, so that a run sees the moments the test chose. Cyrus dates its
// writes by its own clock, which the test sets to the virtual one before each write and run.

#include <map>
#include <memory>
#include <string>

#include "platform/http/web_dav.h"
#include "tests/support/real_server.h"
#include "tests/sync/support/fault_proxy.h"
#include "tests/sync/support/test_collection.h"
#include "tests/sync/support/virtual_clock.h"

namespace qb::test {

class RealCollection : public TestCollection {
 public:
  // The server's calendar or address book (made on Radicale, which starts without one). Cyrus
  // must have been started with a settable clock.
  RealCollection(RealServer& Server, DavKind Kind, VirtualClock& Clock);

  // Through the proxy.
  std::string URL() const override { return proxy_.Through(url_); }
  // The collection's own URL, without the proxy.
  const std::string& DirectURL() const { return url_; }

  // Raises the server's refusal.
  void Put(const std::string& name, const std::string& body) override;
  // A write as another client makes it: with a content type of its choice; the server's answer
  // status (a refusal does not raise).
  int PutAs(const std::string& name, const std::string& body, const std::string& contentType);
  void Remove(const std::string& name) override;
  std::map<std::string, std::string> Bodies() const override;
  // The entity tags the collection's listing names, by resource name.
  std::map<std::string, std::string> ETags() const;
  int Count(const std::string& method) const override { return proxy_.Count(method); }
  void ResetCounts() override { proxy_.ResetLog(); }
  void FailNth(const std::string& method, int n, int status) override { proxy_.FailNth(method, n, status); }
  // The Nth answer of Method is cut off halfway through its body.
  void CutNth(const std::string& method, int n) { proxy_.CutNth(method, n); }
  // The answers to Method lose their Header lines (until ClearFaults).
  void DropAnswerHeader(const std::string& method, const std::string& header) {
    proxy_.DropAnswerHeader(method, header);
  }
  void ClearFaults() override { proxy_.ClearFaults(); }
  // The proxy between the passes and the server, for the faults of its own.
  FaultProxy& Proxy() { return proxy_; }
  void BeforeRun() override { SetServerClock(); }
  void AfterRun() override { DateWrites(); }

 private:
  // Sets the file time of every resource written since the last call to the clock's time.
  void DateWrites();
  // Cyrus: its next writes are dated by the clock's time.
  void SetServerClock();
  std::string Request(const std::string& method, const std::string& url, const std::string* body,
                      const std::string& contentType, const std::string& depth = "") const;

  RealServer& server_;
  DavKind kind_;
  VirtualClock& clock_;
  std::string url_;
  std::string folder_;  // Radicale's storage folder of the collection; '' for the others
  std::map<std::string, long long> dated_;  // file name -> the time it was dated with (ns)
  mutable std::unique_ptr<http::TIdWebDAV> http_;
  FaultProxy proxy_;
};

}  // namespace qb::test
