#include "platform/win/guid.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace qb::win {
namespace {

TEST(GuidTest, EveryGUIDIsNewAndRandomOfVersionFour) {
  std::set<std::tuple<uint32_t, uint16_t, uint16_t, std::array<uint8_t, 8>>> seen;
  for (int i = 0; i < 1000; ++i) {
    const TGUID guid = CoCreateGuid();
    EXPECT_EQ(guid.D3 >> 12, 4);
    EXPECT_EQ(guid.D4[0] >> 6, 2);  // the RFC 4122 variant
    seen.emplace(guid.D1, guid.D2, guid.D3, guid.D4);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace qb::win
