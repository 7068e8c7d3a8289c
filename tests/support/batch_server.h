#pragma once
// What the batch tests of both DAV clients ask of their concurrent fake servers: the hrefs a
// multiget request names, and a count of the requests a server holds at once.

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace qb::test {

// The hrefs of a multiget request body, in order, as written there (XML-escaped).
inline std::vector<std::string> MultigetHRefs(const std::string& body) {
  static const std::regex href("<D:href xmlns:D=\"DAV:\">([^<]*)</D:href>");
  std::vector<std::string> hrefs;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), href); it != std::sregex_iterator(); ++it)
    hrefs.push_back((*it)[1]);
  return hrefs;
}

// How many requests a server holds (or jobs a pool runs) at once: the handler calls Enter when a
// request arrives and Leave when the answer goes. Safe from every serving thread.
class HeldRequests {
 public:
  int Peak() const { return peak_; }
  // From now on an arriving request is held (up to ten seconds) until `count` requests have been
  // held at once, so that the peak a test sees is what the client allows, not how fast its threads
  // happened to start.
  void MeetAtOnce(int count) { meet_ = count; }
  int Held() const { return held_; }
  void WaitUntilHeld(int count) const {
    while (held_ < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  void Enter() {
    const int now = ++held_;
    for (int peak = peak_; now > peak && !peak_.compare_exchange_weak(peak, now);) {
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (peak_ < meet_ && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  void Leave() { --held_; }

 private:
  std::atomic<int> held_{0};
  std::atomic<int> peak_{0};
  std::atomic<int> meet_{0};
};

}  // namespace qb::test
