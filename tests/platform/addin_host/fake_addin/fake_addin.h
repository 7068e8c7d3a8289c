#pragma once
// The names the fake add-in is known by.

#include "platform/addin_host/com.h"

namespace qb::test {

constexpr com::CLSID kFakeClassID{0x3F2A7C10, 0x5B6D, 0x4E8F, {0x91, 0x02, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
inline constexpr const char* kFakeProgID = "Fake.AddIn";
inline constexpr const char* kFakeRibbonID = "Microsoft.Outlook.Explorer";

}  // namespace qb::test
