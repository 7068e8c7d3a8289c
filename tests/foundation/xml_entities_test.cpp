#include "foundation/xml_entities.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

std::string Decoded(std::string s, bool crlfToLF = false) {
  XMLDecode(s, crlfToLF);
  return s;
}

struct DecodeCase {
  const char* in;
  const char* out;
};

TEST(XMLDecode, EntityTable) {
  const DecodeCase cases[] = {
      {"&amp;", "&"},
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&apos;", "'"},
      {"&quot;", "\""},
      {"&#65;", "A"},
      {"&#x41;", "A"},
      {"&#x4a;&#x4A;", "JJ"},
      {"a&lt;b&gt;c", "a<b>c"},
      // Not entities: the '&' stays and the text after it is scanned normally.
      {"&AMP;", "&AMP;"},
      {"&nbsp;", "&nbsp;"},
      {"&;", "&;"},
      {"&a;", "&a;"},
      {"&abcdefg;", "&abcdefg;"},     // no ';' within 7 characters
      {"&abcdefgh&lt;", "&abcdefgh<"},
      {"&#X41;", "&#X41;"},           // only a lower-case x reads as hexadecimal
      {"&#;", "&#;"},
      {"&#x;", "&#x;"},
      {"&#-5;", "&#-5;"},
      {"&#4a;", "&#4a;"},
      {"&", "&"},
      {"x&", "x&"},
      // Decoded once.
      {"&amp;amp;", "&amp;"},
      {"&amp;lt;", "&lt;"},
      {"&&amp;", "&&"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decoded(c.in), c.out) << c.in;
}

TEST(XMLDecode, CharacterReferencesReachTheWholeUnicodeRange) {
  const DecodeCase cases[] = {
      {"&#233;", "\xC3\xA9"},
      {"&#x20AC;", "\xE2\x82\xAC"},
      {"&#128512;", "\xF0\x9F\x98\x80"},    // above 65535: not cut to 16 bits
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"&#1114111;", "\xF4\x8F\xBF\xBF"},
      {"&#x0041;&#0065;", "AA"},              // leading zeros
      {"&#x110000;", "&#x110000;"},           // beyond Unicode: not a reference
      {"&#99999999999999999999;", "&#99999999999999999999;"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decoded(c.in), c.out) << c.in;
}

// A reference to a code that XML does not allow in a document names no character: it stays as
// text instead of putting a NUL byte or a replacement character into the value.
TEST(XMLDecode, ReferencesToCodesThatAreNoXMLCharactersStayAsText) {
  const DecodeCase cases[] = {
      {"a&#0;b", "a&#0;b"},
      {"&#x0;", "&#x0;"},
      {"&#x00000;", "&#x00000;"},
      {"&#1;&#x8;&#xB;&#xC;&#31;", "&#1;&#x8;&#xB;&#xC;&#31;"},
      {"&#xD800;", "&#xD800;"},
      {"&#xDFFF;", "&#xDFFF;"},
      {"&#55296;", "&#55296;"},
      {"&#xFFFE;&#xFFFF;", "&#xFFFE;&#xFFFF;"},
      // The neighbours that are characters decode.
      {"&#9;&#xA;&#13;&#x20;", "\t\n\r "},
      {"&#xD7FF;", "\xED\x9F\xBF"},
      {"&#xE000;", "\xEE\x80\x80"},
      {"&#xFFFD;", "\xEF\xBF\xBD"},
      {"&#x10000;", "\xF0\x90\x80\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decoded(c.in), c.out) << c.in;
}

TEST(XMLDecode, LineEnds) {
  EXPECT_EQ(Decoded("a\r\nb", true), "a\nb");
  EXPECT_EQ(Decoded("a\rb", true), "a\rb");          // a lone CR stays
  EXPECT_EQ(Decoded("a\r\r\nb", true), "a\r\nb");
  EXPECT_EQ(Decoded("a\r\nb", false), "a\r\nb");
  EXPECT_EQ(Decoded("&lt;\r\n&gt;\r", true), "<\n>\r");
}

TEST(XMLEncode, EscapesMarkupAndDropsControlCharacters) {
  EXPECT_EQ(XMLEncode("a&b\"c<d>e'f"), "a&amp;b&quot;c&lt;d&gt;e'f");
  EXPECT_EQ(XMLEncode(std::string("t\tl\nc\r\x01\x1F\x7F", 9)), "t\tl\nc\r\x7F");
  EXPECT_EQ(XMLEncode(std::string("nul\0!", 5)), "nul!");
  EXPECT_EQ(XMLEncode("Caf\xC3\xA9 \xF0\x9F\x98\x80"), "Caf\xC3\xA9 \xF0\x9F\x98\x80");
  std::string out;
  AppendXMLEncoded(out, "it's \"x\"", true);
  EXPECT_EQ(out, "it&apos;s &quot;x&quot;");
}

TEST(XMLEncode, DecodeReversesEncode) {
  const std::string text = "<a href=\"x\">Tom & Jerry's</a>\n\xC3\xA9";
  EXPECT_EQ(Decoded(XMLEncode(text)), text);
}

}  // namespace
}  // namespace qb
