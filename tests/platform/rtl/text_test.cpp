#include "platform/rtl/text.h"

#include <gtest/gtest.h>

#include "platform/rtl/format.h"

namespace qb {
namespace {

TEST(Text, EightBitBytesFallBackToWindows1252OnlyWhereNotUtf8) {
  EXPECT_EQ(BytesToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");               // valid UTF-8 stays
  EXPECT_EQ(BytesToUtf8("caf\xE9"), "caf\xC3\xA9");                   // é in Windows-1252
  EXPECT_EQ(BytesToUtf8("\x80 \xC3\xA9"), "\xE2\x82\xAC \xC3\xA9");  // mixed: € then é
  EXPECT_EQ(Utf8ToCp1252("\xE2\x82\xAC\xC3\xA9\xE4\xB8\xAD"), "\x80\xE9?");
}

TEST(Text, Utf8IsCheckedAtEveryPositionOfLongText) {
  // Long ASCII runs are passed in words: a bad or cut sequence must count wherever it lies.
  const std::string ascii(21, 'a');
  struct TCase {
    std::string Inner;
    bool Valid;
  };
  const TCase cases[] = {{"\xC3\xA9", true},       {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true},
                         {"\xE9", false},           {"\xC3", false},          {"\xE2\x82", false},
                         {"\xED\xA0\x80", false}, {"\xC0\xAF", false},     {"\x80", false}};
  for (const TCase& c : cases) {
    for (size_t at = 0; at <= ascii.size(); ++at) {
      const std::string text = ascii.substr(0, at) + c.Inner + ascii.substr(at);
      SCOPED_TRACE(testing::Message() << "at " << at << ": " << testing::PrintToString(text));
      EXPECT_EQ(IsValidUtf8(text), c.Valid);
      EXPECT_EQ(IsValidUtf8(ascii.substr(0, at) + c.Inner), c.Valid);  // at the very end
    }
  }
}

TEST(Text, DecodesByByteOrderMark) {
  EXPECT_EQ(DecodeTextBytes("\xEF\xBB\xBFx\xC3\xA9"), "x\xC3\xA9");
  EXPECT_EQ(DecodeTextBytes(std::string("\xFF\xFEx\0\xE9\0", 6)), "x\xC3\xA9");
  EXPECT_EQ(DecodeTextBytes(std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6)), "\xF0\x9F\x98\x80");
}

TEST(Text, Utf16LittleEndianBytes) {
  const std::string text = "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // x é € and one beyond U+FFFF
  const std::string wide = Utf8ToUtf16LeBytes(text);
  EXPECT_EQ(wide, std::string("x\0\xE9\0\xAC\x20\x3D\xD8\x00\xDE", 10));
  EXPECT_EQ(Utf16BytesToUtf8(wide, false), text);
  EXPECT_EQ(Utf8ToUtf16LeBytes("a\xFF"), std::string("a\0\xFD\xFF", 4));           // no sequence starts there
  EXPECT_EQ(Utf16BytesToUtf8(std::string("\x3D\xD8" "a\0", 4), false), "\xEF\xBF\xBD" "a");  // lone surrogate
}

TEST(Text, Numbers) {
  EXPECT_EQ(StrToIntDef("42", 0), 42);
  EXPECT_EQ(StrToIntDef("-7", 0), -7);
  EXPECT_EQ(StrToIntDef("4x", 9), 9);
  EXPECT_EQ(StrToIntDef("", 9), 9);
  EXPECT_EQ(StrToIntDef("99999999999", 1), 1);
  EXPECT_EQ(StrToInt64Def("3912345678901", 0), 3912345678901);
}

TEST(Text, TrimmingDropsBytesUpToTheSpaceAtBothEnds) {
  const struct {
    std::string text;
    const char* trimmed;
  } cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"a", "a"},
      {"  a b  ", "a b"},
      {"\x01x\x1F", "x"},
      {std::string("\0x\0", 3), "x"},
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // a no-break space is no blank byte
      {"\x7Fx", "\x7Fx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trimmed);
    EXPECT_EQ(Trim(c.text), c.trimmed);
    EXPECT_EQ(TrimView(c.text), c.trimmed);
    EXPECT_EQ(TrimLeft(TrimRight(c.text)), c.trimmed);
  }
}

TEST(Format, SubstitutesSafely) {
  EXPECT_EQ(Format("Mapi Error: %.8x.\r\n%s", {0x80040107u, "text"}), "Mapi Error: 80040107.\r\ntext");
  EXPECT_EQ(Format("%d of %d", {5, 10}), "5 of 10");
  EXPECT_EQ(Format("%s %s %n %%", {"one"}), "one %s %n %");  // missing argument, unknown directive
  EXPECT_EQ(Format("[%5s|%-3d]", {"ab", 7}), "[   ab|7  ]");
  EXPECT_EQ(Format("%d", {"text"}), "text");
}

}  // namespace
}  // namespace qb
