#pragma once
// One CalDAV calendar or CardDAV address book served in-process, with the rules the reference
// servers enforce (Radicale's, where they differ):
// - every write gives the resource a new entity tag; PUT with "If-None-Match: *" on an existing
//   resource and PUT or DELETE with an "If-Match" that is not the resource's tag answer 412;
// - a UID that another resource of the collection holds, or a PUT that changes a resource's
//   UID, answers 409;
// - DELETE of a missing resource answers 404;
// - resources are dated by the clock given (second precision, as HTTP dates are), and the
//   listing reports that date as getlastmodified unless the server is made to leave it out, as
//   Xandikos does.
// Tests act as another client through Put and Remove, and inject faults through SetFault.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/sync/support/test_collection.h"
#include "tests/support/fake_http_server.h"

namespace qb::test {

struct DavResource {
  std::string Body;
  std::string ETag;  // quoted
  std::string UID;
  std::chrono::system_clock::time_point Modified;
};

class FakeDavServer : public TestCollection {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  // Returns a reply to send instead of the server's own answer, or nothing.
  using Fault = std::function<std::optional<FakeReply>(const FakeRequest&)>;

  FakeDavServer(DavKind kind, Clock clock, bool listsLastModified = true);

  // "http://127.0.0.1:<port>/collection/".
  std::string URL() const override;
  std::string HRef(const std::string& name) const { return "/collection/" + name; }

  // Another client's write: the resource gets a new entity tag and the clock's date; no rule is
  // checked.
  void Put(const std::string& name, const std::string& body) override;
  void Remove(const std::string& name) override;
  // Moves a resource's date (another client's write at that time).
  void SetModified(const std::string& name, std::chrono::system_clock::time_point when);
  std::optional<DavResource> Get(const std::string& name) const;
  // The resources by name.
  std::map<std::string, DavResource> Resources() const;
  std::map<std::string, std::string> Bodies() const override;

  // A fault decided by the test for each request; FailNth's faults come first.
  void SetFault(Fault fault);
  void FailNth(const std::string& method, int n, int status) override;
  void ClearFaults() override;
  // The requests of that method answered so far, faults included.
  int Count(const std::string& method) const override;
  void ResetCounts() override;
  // Every request of that method since the server started.
  std::vector<FakeRequest> Requests(const std::string& method) const;

 private:
  FakeReply Answer(const FakeRequest& request);
  FakeReply Listing(const FakeRequest& request) const;
  FakeReply Multiget(const FakeRequest& request) const;
  FakeReply Write(const std::string& name, const FakeRequest& request);
  FakeReply Delete(const std::string& name, const FakeRequest& request);
  void Store(const std::string& name, const std::string& body);

  DavKind kind_;
  Clock clock_;
  bool listsLastModified_;
  mutable std::mutex lock_;
  std::map<std::string, DavResource> resources_;
  std::map<std::string, int> counts_;
  Fault fault_;
  struct NthFault {
    std::string Method;
    int Remaining;
    int Status;
  };
  std::vector<NthFault> nthFaults_;
  int nextTag_ = 1;
  std::unique_ptr<FakeHttpServer> http_;  // last: stops before what it uses goes
};

}  // namespace qb::test
