#include "platform/win/guid_text.h"

#include <cstdio>

namespace qb::win {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The number of `digits` hexadecimal digits at text[at]; nothing when one is not a digit.
std::optional<uint32_t> HexAt(std::string_view text, size_t at, size_t digits) {
  uint32_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int digit = HexDigit(text[at + i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace

bool operator==(const TGUID& a, const TGUID& b) { return a.D1 == b.D1 && a.D2 == b.D2 && a.D3 == b.D3 && a.D4 == b.D4; }

std::string GUIDToPlainString(const TGUID& guid) {
  const auto& b = guid.D4;
  char text[37];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", unsigned{guid.D1},
                unsigned{guid.D2}, unsigned{guid.D3}, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
  return text;
}

std::string GUIDToString(const TGUID& guid) { return "{" + GUIDToPlainString(guid) + "}"; }

std::optional<TGUID> StringToGUID(std::string_view text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  for (size_t dash : {9u, 14u, 19u, 24u})
    if (text[dash] != '-') return std::nullopt;
  TGUID guid;
  const auto d1 = HexAt(text, 1, 8), d2 = HexAt(text, 10, 4), d3 = HexAt(text, 15, 4);
  if (!d1 || !d2 || !d3) return std::nullopt;
  guid.D1 = *d1;
  guid.D2 = static_cast<uint16_t>(*d2);
  guid.D3 = static_cast<uint16_t>(*d3);
  const size_t byteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (size_t i = 0; i < 8; ++i) {
    const auto byte = HexAt(text, byteAt[i], 2);
    if (!byte) return std::nullopt;
    guid.D4[i] = static_cast<uint8_t>(*byte);
  }
  return guid;
}

}  // namespace qb::win
