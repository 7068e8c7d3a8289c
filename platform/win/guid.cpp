#include "platform/win/guid.h"

#include <random>

namespace qb::win {

TGUID CoCreateGuid() {
  std::random_device source;
  std::uniform_int_distribution<uint32_t> word;
  TGUID guid;
  guid.D1 = word(source);
  const uint32_t middle = word(source);
  guid.D2 = static_cast<uint16_t>(middle >> 16);
  // Version 4: the version number in the top four bits of the third field.
  guid.D3 = static_cast<uint16_t>((middle & 0x0FFF) | 0x4000);
  for (size_t i = 0; i < guid.D4.size(); i += 4) {
    const uint32_t bytes = word(source);
    for (size_t j = 0; j < 4; ++j) guid.D4[i + j] = static_cast<uint8_t>(bytes >> (8 * j));
  }
  // The RFC 4122 variant: the top two bits of the first byte are 10.
  guid.D4[0] = static_cast<uint8_t>((guid.D4[0] & 0x3F) | 0x80);
  return guid;
}

}  // namespace qb::win
