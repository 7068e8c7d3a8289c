#include "platform/win/guid_text.h"

#include <gtest/gtest.h>

namespace qb::win {
namespace {

TEST(GuidText, ClassIdsReadBackAsTheyWereWritten) {
  const TGUID guid{0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
  EXPECT_EQ(GUIDToString(guid), "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
  EXPECT_EQ(GUIDToPlainString(guid), "6B29FC40-CA47-1067-B31D-00DD010662DA");
  EXPECT_EQ(StringToGUID("{6b29fc40-ca47-1067-b31d-00dd010662da}"), guid);
  const TGUID fresh = CoCreateGuid();
  EXPECT_EQ(StringToGUID(GUIDToString(fresh)), fresh);
  EXPECT_FALSE(fresh == guid);
}

TEST(GuidText, OtherTextsAreNoGUIDs) {
  for (const char* text : {"", "6B29FC40-CA47-1067-B31D-00DD010662DA", "{6B29FC40-CA47-1067-B31D-00DD010662D}",
                           "{6B29FC40-CA47-1067-B31D-00DD010662DAA}", "{6B29FC40+CA47-1067-B31D-00DD010662DA}",
                           "{6B29FC4G-CA47-1067-B31D-00DD010662DA}", "{6B29FC40-CA47-1067-B31D-00DD010662DX}",
                           "(6B29FC40-CA47-1067-B31D-00DD010662DA)"})
    EXPECT_EQ(StringToGUID(text), std::nullopt) << text;
}

}  // namespace
}  // namespace qb::win
