#include "carddav/vcard_folding.h"

#include <gtest/gtest.h>

#include "caldav/ical_text.h"
#include "platform/rtl/text.h"

namespace qb {
namespace {

std::string Folded(std::string_view line) {
  std::string out;
  AppendFoldedLine(out, line);
  return out;
}

TEST(VCardFoldingTest, FoldingAt75Units) {
  const std::string x75(75, 'x');
  EXPECT_EQ(Folded(x75), x75 + "\r\n");
  EXPECT_EQ(Folded(x75 + "y"), x75 + "\r\n y\r\n");

  // A PHOTO line of 200 units: 75, then a blank and 74, then a blank and 51.
  const std::string photo = "PHOTO;ENCODING=b:" + std::string(183, 'A');
  const std::string out = Folded(photo);
  const std::vector<std::string> physical = SplitString(out, '\n');
  ASSERT_EQ(physical.size(), 4u);
  EXPECT_EQ(physical[0].size(), 76u);  // 75 and the CR
  EXPECT_EQ(physical[1].size(), 76u);
  EXPECT_EQ(physical[2].size(), 53u);
  EXPECT_EQ(physical[3], "");
  EXPECT_EQ(UnfoldICalText(out), std::vector<std::string>{photo});
}

TEST(VCardFoldingTest, FoldingNeverCutsACharacterOrAnEscape) {
  // 74 ASCII and then "é" (two bytes, one unit) fit; "😀" (two units) does not fit after 74.
  const std::string e = std::string(74, 'a') + "\xC3\xA9" + "b";
  EXPECT_EQ(Folded(e), std::string(74, 'a') + "\xC3\xA9\r\n b\r\n");
  const std::string emoji = std::string(74, 'a') + "\xF0\x9F\x98\x80";
  EXPECT_EQ(Folded(emoji), std::string(74, 'a') + "\r\n \xF0\x9F\x98\x80\r\n");

  // A quoted-printable line is not cut after "=" or inside "=C3": its pieces must not read as
  // soft line breaks.
  for (size_t pad = 0; pad < 4; ++pad) {
    const std::string line = "NOTE;ENCODING=QUOTED-PRINTABLE:" + std::string(40 + pad, 'n') + std::string(30, 'c') +
                             "=C3=A9=C3=A9=C3=A9";
    const std::string out = Folded(line);
    EXPECT_EQ(UnfoldICalText(out), std::vector<std::string>{line}) << out;
    for (const std::string& piece : SplitString(out, '\n')) {
      const std::string text = TrimRight(piece);
      ASSERT_TRUE(text.size() < 2 || (text.back() != '=' && text[text.size() - 2] != '=')) << out;
    }
  }

  // Nor after a run of "=" in a broken value; a run longer than a line makes its line longer.
  for (size_t length : {30, 80}) {
    const std::string run = "N;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:" + std::string(length, '=') + "Ha";
    EXPECT_EQ(UnfoldICalText(Folded(run)), std::vector<std::string>{run}) << Folded(run);
  }

  // Nor does it end with "=", which would make the next line its continuation; the "=" before
  // nothing is dropped on reading anyway.
  EXPECT_EQ(Folded("LABEL;QUOTED-PRINTABLE:a=0D=="), "LABEL;QUOTED-PRINTABLE:a=0D\r\n");
  EXPECT_EQ(Folded("X-EQ:a=="), "X-EQ:a==\r\n");
}

}  // namespace
}  // namespace qb
