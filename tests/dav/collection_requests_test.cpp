/*
 * Checks the helpers that prepare a new collection: the plain text of a GUID, the URL of a new
 * collection below a home, and the request body that sets a display name. Each test calls a helper
 * directly and checks its text. The display-name body is also parsed back, which shows that the
 * name survives escaping.
 */
#include "dav/collection_requests.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/rtl/exception.h"
#include "platform/win/guid_text.h"

namespace qb {
namespace {

TEST(CollectionRequestsTest, AGUIDIsWrittenAsThirtySixUpperCaseDigitsAndHyphens) {
  const win::TGUID guid{0x0000ABCD, 0x00EF, 0x4A0B, {0x8C, 0x0D, 0x00, 0x01, 0xA2, 0xB3, 0xC4, 0xFF}};
  EXPECT_EQ(win::GUIDToPlainString(guid), "0000ABCD-00EF-4A0B-8C0D-0001A2B3C4FF");
  // Two calls to NewGUIDPlain must differ, so each call draws a fresh GUID.
  const std::string made = NewGUIDPlain();
  EXPECT_TRUE(std::regex_match(made, std::regex("[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}"))) << made;
  EXPECT_NE(NewGUIDPlain(), made);
}

TEST(CollectionRequestsTest, ANewCollectionIsNamedByAGUIDBelowItsHome) {
  // With or without a final "/" on the home, exactly one "/" separates the home from the GUID, and
  // the new URL always ends in "/".
  for (const char* home : {"https://dav.example.com/jo/", "https://dav.example.com/jo"}) {
    SCOPED_TRACE(home);
    EXPECT_TRUE(std::regex_match(NewCollectionURL(home),
                                 std::regex("https://dav\\.example\\.com/jo/[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}/")));
  }
  // A home that is only a blank is refused with an exception instead of giving a URL.
  EXPECT_THROW(NewCollectionURL(" "), Exception);
}

TEST(CollectionRequestsTest, TheDisplayNameGoesEscapedIntoTheUpdate) {
  const std::string name = "Fam & Friends <Köln> \"2024\"";
  // The body is checked both with and without the three preamble bytes at its start, and the
  // escaped name must read back unchanged either way.
  for (bool preamble : {true, false}) {
    SCOPED_TRACE(preamble);
    const std::string body = DisplayNameUpdateBody(name, preamble);
    EXPECT_EQ(body.starts_with("\xEF\xBB\xBF"), preamble);
    EXPECT_NE(body.find("&amp; Friends &lt;Köln&gt; &quot;2024&quot;</D:displayname>"), std::string::npos) << body;
    TXMLDocument document;
    document.LoadFromStream(body);
    TXMLNode* set = ChildElement(document.DocumentElement(), "set");
    const TXMLNode* displayName = ChildElement(ChildElement(set, "prop"), "displayname");
    ASSERT_NE(displayName, nullptr);
    EXPECT_EQ(displayName->Text(), name);
  }
}

}  // namespace
}  // namespace qb
