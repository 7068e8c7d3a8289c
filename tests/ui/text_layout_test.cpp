#include "platform/ui/text_layout.h"

#include <gtest/gtest.h>

#include "platform/ui/headless.h"
#include "platform/ui/text_metrics.h"

namespace qb::ui {
namespace {

// Without fonts a text of n characters is 6.05 n + 3.3 pixels wide at 8 pt: ten fit into 64
// pixels, eleven do not.
class TextLayout : public ::testing::Test {
 protected:
  THeadlessBackend backend;
  TFont font;
};

TEST_F(TextLayout, LinesBreakAtEveryKindOfLineBreak) {
  struct Case {
    std::string Text;
    std::vector<std::string> Lines;
  } cases[] = {
      {"", {""}},
      {"one", {"one"}},
      {"one\rtwo", {"one", "two"}},
      {"one\r\ntwo", {"one", "two"}},
      {"one\ntwo\r", {"one", "two", ""}},
      {"\r\r", {"", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(TextLines(c.Text), c.Lines);
  }
}

TEST_F(TextLayout, WrapsAfterTheLastBlankThatFits) {
  struct Case {
    std::string Text;
    int Width;
    std::vector<std::string> Lines;
  } cases[] = {
      {"", 64, {""}},
      {"aaaa bbbb", 64, {"aaaa bbbb"}},
      {"aaaa bbbb cccc", 64, {"aaaa bbbb", "cccc"}},
      {"aaaa     bbbbbbbb", 64, {"aaaa", "bbbbbbbb"}},  // the blanks at the break go
      {"abcdefghijklmno", 64, {"abcdefghij", "klmno"}},  // a word wider than the label
      {"aa\rbb cc dd ee ff", 64, {"aa", "bb cc dd", "ee ff"}},
      {"  aaaaaaaaaaaa", 64, {"  aaaaaaaa", "aaaa"}},  // leading blanks are no place to break
      {"x", 1, {"x"}},  // at least one character a line
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", 16, {"\xC3\xA4\xC3\xB6", "\xC3\xBC\xC3\x9F"}},  // whole characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text + " in " + std::to_string(c.Width));
    std::vector<std::string> lines = WrapText(font, c.Text, c.Width);
    EXPECT_EQ(lines, c.Lines);
    for (const std::string& line : lines) {
      if (c.Width > 1) {
        EXPECT_LE(TextWidth(font, line), c.Width) << line;
      }
    }
  }
}

TEST_F(TextLayout, ElidesWhatDoesNotFitWithAnEllipsis) {
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    std::string Line;
    int Width;
    std::string Shown;
  } cases[] = {
      {"Sync Calendar", 200, "Sync Calendar"},
      {"0123456789", 64, "0123456789"},
      {"Sync 6f1c2d3e-4a5b-46c7", 64, "Sync 6f1c" + ellipsis},
      {"abcd efghijkl", 40, "abcd" + ellipsis},  // no blank before the ellipsis
      {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6", 28, "\xC3\x84\xC3\x96\xC3\x9C" + ellipsis},
      {"abc", 3, ellipsis},  // no room even for one character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line + " in " + std::to_string(c.Width));
    EXPECT_EQ(ElideText(font, c.Line, c.Width), c.Shown);
  }
}

}  // namespace
}  // namespace qb::ui
