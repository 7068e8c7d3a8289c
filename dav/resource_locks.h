#pragma once
// TResourceLocks: a fixed set of locks over resource hrefs. The multiget workers of a client
// apply their answers in parallel; should two answers name one href (a server may answer two
// requests with the same resource), they are applied one after the other.

#include <array>
#include <functional>
#include <mutex>
#include <string_view>

namespace qb {

class TResourceLocks {
 public:
  // The lock of every resource with this href (shared with some others).
  std::mutex& For(std::string_view HRef) { return FLocks[std::hash<std::string_view>{}(HRef) % FLocks.size()]; }

 private:
  std::array<std::mutex, 64> FLocks;
};

}  // namespace qb
