#include "platform/mapi/store_entry_id.h"

#include <cstring>

#include "platform/mapi/prop_codec.h"
#include "platform/rtl/text.h"

namespace qb::mapi {

namespace {
constexpr uint8_t kProviderUid[16] = {0x51, 0x42, 0x50, 0x53, 0x54, 0x01, 0x4D, 0x53,
                                      0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
constexpr size_t kHeader = 4 + 16 + 2;
}  // namespace

Binary StoreEntryIdFor(const std::string& path) {
  Binary eid(kHeader, 0);
  std::memcpy(eid.data() + 4, kProviderUid, 16);
  std::string wide = Utf8ToUtf16LeBytes(path);
  eid.insert(eid.end(), wide.begin(), wide.end());
  eid.push_back(0);
  eid.push_back(0);
  return eid;
}

std::optional<std::string> PathOfStoreEntryId(const Binary& eid) {
  if (eid.size() < kHeader + 2 || eid[0] != 0 || std::memcmp(eid.data() + 4, kProviderUid, 16) != 0 ||
      eid[kHeader - 2] != 0 || eid[kHeader - 1] != 0 || eid[eid.size() - 1] != 0 || eid[eid.size() - 2] != 0 ||
      (eid.size() - kHeader) % 2 != 0) {
    return std::nullopt;
  }
  std::string wide(reinterpret_cast<const char*>(eid.data()) + kHeader, eid.size() - kHeader - 2);
  return Utf16BytesToUtf8(wide, false);
}

}  // namespace qb::mapi
