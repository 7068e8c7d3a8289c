#pragma once
// A fake DAV server's answers to the requests on one collection, as the collection-operation
// tests of both clients script them.

#include <map>
#include <string>
#include <vector>

#include "tests/support/fake_http_server.h"

namespace qb::test {

// Answers by method, a PROPFIND by the first of Properties that its body names ("PROPFIND
// getctag"); 404 for any other request. The replies are copied.
inline FakeHttpServer::Handler PropertyRoutes(std::map<std::string, FakeReply> Replies,
                                              std::vector<std::string> Properties) {
  return [Replies = std::move(Replies), Properties = std::move(Properties)](const FakeRequest& r) {
    std::string key = r.Method;
    if (r.Method == "PROPFIND")
      for (const std::string& property : Properties)
        if (r.Body.find(property) != std::string::npos) {
          key += " " + property;
          break;
        }
    const auto found = Replies.find(key);
    return found != Replies.end() ? found->second : FakeReply::Answer(404, "Not Found");
  };
}

}  // namespace qb::test
