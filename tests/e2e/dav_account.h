#pragma once
// The account of a real server (Radicale, Xandikos or Cyrus, started by the test) as another client
// sees it: its calendars and address books are made, filled, read and deleted with plain HTTP
// requests, while the runs under test reach the server through a proxy that counts their
// requests and injects faults.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/web_dav.h"
#include "tests/support/real_server.h"
#include "tests/sync/support/fault_proxy.h"

namespace qb::test {

class DavAccount {
 public:
  explicit DavAccount(RealServer& Server);

  // The server's root through the proxy: what a profile names.
  std::string ProfileURL() const;
  FaultProxy& Proxy() { return proxy_; }
  bool Radicale() const { return server_.Kind() == ServerKind::Radicale; }

  // The URL of the calendar or address book of that key (its last path segment), not through
  // the proxy; Make... makes it with that display name.
  std::string CalendarURL(const std::string& Key) const;
  std::string AddressBookURL(const std::string& Key) const;
  std::string MakeCalendar(const std::string& Key, const std::string& Name);
  std::string MakeAddressBook(const std::string& Key, const std::string& Name);

  // A resource of a collection written as another client writes it (".ics" or ".vcf").
  void Put(const std::string& Collection, const std::string& Name, const std::string& Body);
  // DELETE of a resource or a collection.
  void Remove(const std::string& URL);
  bool Exists(const std::string& URL);
  // The texts of the collection's resources, in the server's order.
  std::vector<std::string> Texts(const std::string& Collection);
  // The titles of the collection's resources (SUMMARY, or FN), sorted.
  std::vector<std::string> Titles(const std::string& Collection);
  // The entity tags the collection's listing names, by resource name.
  std::map<std::string, std::string> ETags(const std::string& Collection);
  // Radicale lists the time of a resource's file as its last change: the resource's change
  // moves that far ahead, so that a run made now takes it for a change made after the last
  // run (beyond the margin it allows the server's clock). Nothing on Xandikos, which lists no
  // times, nor on Cyrus, which dates a change by its own clock.
  void DateAhead(const std::string& Collection, const std::string& Name, int Seconds);
  // The same, to that moment.
  void DateAt(const std::string& Collection, const std::string& Name, std::chrono::system_clock::time_point When);

 private:
  std::string Request(const std::string& Method, const std::string& URL, const std::string* Body,
                      const std::string& ContentType, const std::string& Depth = "");

  RealServer& server_;
  http::TIdWebDAV http_;
  FaultProxy proxy_;
};

}  // namespace qb::test
