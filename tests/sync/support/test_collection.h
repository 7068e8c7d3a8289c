#pragma once
// A server collection as a test sees it from outside the system: the URL the passes are given,
// another client's writes, what the collection holds, the requests the system sent to it, and
// faults to inject. The in-process server (fake_dav_server.h) and a real server behind the
// fault proxy (the end-to-end tests) both offer it.

#include <map>
#include <string>

namespace qb::test {

enum class DavKind { Calendar, AddressBook };

class TestCollection {
 public:
  virtual ~TestCollection() = default;

  virtual std::string URL() const = 0;
  // Another client's write of a resource, dated by the test's clock.
  virtual void Put(const std::string& name, const std::string& body) = 0;
  virtual void Remove(const std::string& name) = 0;
  // The resources' texts by name.
  virtual std::map<std::string, std::string> Bodies() const = 0;
  // The requests of that method since ResetCounts, authentication challenges left out.
  virtual int Count(const std::string& method) const = 0;
  virtual void ResetCounts() = 0;
  // The Nth request of Method from now on (from 1) is answered with Status, not served.
  virtual void FailNth(const std::string& method, int n, int status) = 0;
  virtual void ClearFaults() = 0;
  // Before a run, and after it: what the run writes is dated by the test's clock, as a server
  // dates its writes.
  virtual void BeforeRun() {}
  virtual void AfterRun() {}
};

}  // namespace qb::test
