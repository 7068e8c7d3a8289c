#include "sync/time_zone_names.h"

#include <gtest/gtest.h>

#include "tests/sync/item_mapping_support.h"

namespace qb::testing {
namespace {

using namespace mapi;

TEST(TimeZoneNames, WindowsNamesByTheTable) {
  const struct {
    const char* WinName;
    const char* Zone;
  } cases[] = {
      {"Afghanistan Standard Time", "Asia/Kabul"},  // the first row
      {"W. Europe Standard Time", "Europe/Berlin"},
      {"Libya Standard Time", "Africa/Tripoli"},
      {"UTC", "Etc/UTC"},
      {"E. Europe Standard Time", ""},  // no row
      {"w. europe standard time", ""},  // names match exactly
      {" W. Europe Standard Time", ""},
      {"Nowhere Standard Time", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.WinName);
    EXPECT_EQ(WinToIanaTimeZone(c.WinName), c.Zone);
  }
}

TEST(TimeZoneNames, KeyNameOfADefinition) {
  const Binary berlin = ZoneDefinition("W. Europe Standard Time");
  EXPECT_EQ(GetTimeZoneKeyName({PROP_TAG(PT_BINARY, 0x8001), berlin}), "Europe/Berlin");
  // Not binary: no zone.
  EXPECT_EQ(GetTimeZoneKeyName({PROP_TAG(PT_LONG, 0x8001), int32_t{5}}), "");
  EXPECT_EQ(GetTimeZoneKeyName(SPropValue::Error(PROP_TAG(PT_BINARY, 0x8001), MAPI_E_NOT_FOUND)), "");
  // A length beyond the value, or beyond the 70 bytes read, reads no further.
  Binary cut(berlin.begin(), berlin.begin() + 8 + 2 * 10);
  EXPECT_EQ(GetTimeZoneKeyName({PROP_TAG(PT_BINARY, 0x8001), cut}), "");
  Binary huge = ZoneDefinition("W. Europe Standard Time");
  huge[6] = 0xFF;
  huge[7] = 0xFF;
  EXPECT_EQ(GetTimeZoneKeyName({PROP_TAG(PT_BINARY, 0x8001), huge}), "");
  EXPECT_EQ(GetTimeZoneKeyName({PROP_TAG(PT_BINARY, 0x8001), Binary{2, 1, 0}}), "");
}

}  // namespace
}  // namespace qb::testing
