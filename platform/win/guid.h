#pragma once
// The system's GUID generator (CoCreateGuid): a new GUID in its four fields, the 32-bit one,
// the two 16-bit ones and the eight bytes.

#include <array>
#include <cstdint>

namespace qb::win {

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  std::array<uint8_t, 8> D4{};
};

// A random GUID (RFC 4122 version 4) from the system's random source.
TGUID CoCreateGuid();

}  // namespace qb::win
