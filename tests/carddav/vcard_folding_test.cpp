#include "carddav/vcard_folding.h"

#include <gtest/gtest.h>

#include "platform/rtl/text.h"
#include "tests/carddav/contact_test_support.h"

namespace qb {
namespace {

std::string Folded(std::string_view line) {
  std::string out;
  AppendFoldedLine(out, line);
  return out;
}

TEST(VCardFoldingTest, FoldingAt75Octets) {
  const std::string x75(75, 'x');
  EXPECT_EQ(Folded(x75), x75 + "\r\n");
  EXPECT_EQ(Folded(x75 + "y"), x75 + "\r\n y\r\n");

  // A PHOTO line of 200 octets: 75, then a blank and 74, then a blank and 51.
  const std::string photo = "PHOTO;ENCODING=b:" + std::string(183, 'A');
  const std::string out = Folded(photo);
  const std::vector<std::string> physical = SplitString(out, '\n');
  ASSERT_EQ(physical.size(), 4u);
  EXPECT_EQ(physical[0].size(), 76u);  // 75 and the CR
  EXPECT_EQ(physical[1].size(), 76u);
  EXPECT_EQ(physical[2].size(), 53u);
  EXPECT_EQ(physical[3], "");
  EXPECT_EQ(test::LinesOf(out), std::vector<std::string>{photo});
}

TEST(VCardFoldingTest, FoldingNeverCutsACharacterOrAnEscape) {
  // 73 ASCII and then "é" (two octets) fit in 75; after 74 it goes to the next line whole, and
  // so does "😀" (four octets).
  const std::string e = std::string(73, 'a') + "\xC3\xA9" + "b";
  EXPECT_EQ(Folded(e), std::string(73, 'a') + "\xC3\xA9\r\n b\r\n");
  EXPECT_EQ(Folded("a" + e), std::string(74, 'a') + "\r\n \xC3\xA9" "b\r\n");
  const std::string emoji = std::string(72, 'a') + "\xF0\x9F\x98\x80";
  EXPECT_EQ(Folded(emoji), std::string(72, 'a') + "\r\n \xF0\x9F\x98\x80\r\n");

  // A line of Japanese text: 25 characters of three octets each fill a physical line.
  std::string japanese = "FN:";
  for (int i = 0; i < 60; ++i) japanese += "\xE5\xB1\xB1";
  const std::string out = Folded(japanese);
  for (const std::string& physical : SplitString(out, '\n')) EXPECT_LE(physical.size(), 76u) << out;
  EXPECT_EQ(test::LinesOf(out), std::vector<std::string>{japanese});

  // A quoted-printable line is not cut after "=" or inside "=C3": its pieces must not read as
  // soft line breaks.
  for (size_t pad = 0; pad < 4; ++pad) {
    const std::string line = "NOTE;ENCODING=QUOTED-PRINTABLE:" + std::string(40 + pad, 'n') + std::string(30, 'c') +
                             "=C3=A9=C3=A9=C3=A9";
    const std::string out = Folded(line);
    EXPECT_EQ(test::LinesOf(out), std::vector<std::string>{line}) << out;
    for (const std::string& piece : SplitString(out, '\n')) {
      const std::string text = TrimRight(piece);
      ASSERT_TRUE(text.size() < 2 || (text.back() != '=' && text[text.size() - 2] != '=')) << out;
    }
  }

  // Nor after a run of "=" in a broken value; a run longer than a line makes its line longer.
  for (size_t length : {30, 80}) {
    const std::string run = "N;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:" + std::string(length, '=') + "Ha";
    EXPECT_EQ(test::LinesOf(Folded(run)), std::vector<std::string>{run}) << Folded(run);
  }

  // Nor does it end with "=", which would make the next line its continuation; the "=" before
  // nothing is dropped on reading anyway.
  EXPECT_EQ(Folded("LABEL;QUOTED-PRINTABLE:a=0D=="), "LABEL;QUOTED-PRINTABLE:a=0D\r\n");
  EXPECT_EQ(Folded("X-EQ:a=="), "X-EQ:a==\r\n");
}

// vCard 2.1 folds a quoted-printable value by soft line breaks: every physical line but the last
// ends with "=", none is longer than 76 octets with it, and none is cut inside an escape or
// before the end of the parameters, which make the line quoted-printable.
TEST(VCardFoldingTest, SoftLineBreaksOfQuotedPrintableLines) {
  std::string value;
  for (int i = 0; i < 40; ++i) value += "ab=C3=A9 ";
  const std::string longHead = "NOTE;X-A=" + std::string(70, 'x') + ";QUOTED-PRINTABLE";
  for (const std::string& head : {std::string("NOTE;ENCODING=QUOTED-PRINTABLE"), longHead}) {
    const std::string line = head + ":" + value + "end";
    std::string out;
    AppendFoldedLine(out, line, TVCardFolding::vfSoftBreaks);
    std::vector<std::string> physical = SplitString(out, '\n');
    ASSERT_EQ(physical.back(), "");
    physical.pop_back();
    ASSERT_GT(physical.size(), 1u);
    EXPECT_EQ(physical[0].substr(0, head.size() + 1), head + ":");
    for (size_t i = 0; i < physical.size(); ++i) {
      const std::string text = physical[i].substr(0, physical[i].size() - 1);  // without CR
      const bool last = i + 1 == physical.size();
      if (i > 0) {
        EXPECT_LE(text.size(), last ? 75u : 76u) << text;
        EXPECT_NE(text.front(), ' ') << text;  // a reader that unfolds first would take it in
      }
      EXPECT_EQ(!text.empty() && text.back() == '=', !last) << text;
      const std::string piece = last ? text : text.substr(0, text.size() - 1);
      EXPECT_TRUE(piece.size() < 2 || (piece.back() != '=' && piece[piece.size() - 2] != '=')) << text;
    }
    EXPECT_EQ(test::LinesOf(out), std::vector<std::string>{line}) << out;
  }
  // A line that is not quoted-printable has no soft line breaks: it is folded by blanks.
  std::string out;
  AppendFoldedLine(out, "NOTE:" + std::string(80, 'n'), TVCardFolding::vfSoftBreaks);
  EXPECT_EQ(out, "NOTE:" + std::string(70, 'n') + "\r\n " + std::string(10, 'n') + "\r\n");
}

// Each content line keeps the physical lines it was read from (line breaks as CR LF), and the
// empty lines after it apart.
TEST(VCardFoldingTest, ContentLinesKeepTheirPhysicalLines) {
  const std::vector<TVCardLine> lines = SplitVCardLines(
      "BEGIN:VCARD\nN;ENCODING=QUOTED-PRINTABLE:J=FC=\r\nrgen\rNOTE:a\r\n b\r\n\r\n\tc\r\n"
      "PHOTO;ENCODING=BASE64:\r\n    TWFu\r\n\r\n\r\nEND:VCARD");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].Physical, "BEGIN:VCARD\r\n");
  EXPECT_EQ(lines[1].Text, "N;ENCODING=QUOTED-PRINTABLE:J=FCrgen");
  EXPECT_EQ(lines[1].Physical, "N;ENCODING=QUOTED-PRINTABLE:J=FC=\r\nrgen\r\n");
  EXPECT_EQ(lines[2].Text, "NOTE:abc");
  EXPECT_EQ(lines[2].Physical, "NOTE:a\r\n b\r\n\r\n\tc\r\n");
  EXPECT_EQ(lines[2].BlankLines, "");
  EXPECT_EQ(lines[3].Text, "PHOTO;ENCODING=BASE64:   TWFu");
  EXPECT_EQ(lines[3].Physical, "PHOTO;ENCODING=BASE64:\r\n    TWFu\r\n");
  EXPECT_EQ(lines[3].BlankLines, "\r\n\r\n");
  EXPECT_EQ(lines[4].Physical, "END:VCARD\r\n");
}

}  // namespace
}  // namespace qb
