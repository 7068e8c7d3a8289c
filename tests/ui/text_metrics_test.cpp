#include "platform/ui/text_metrics.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <filesystem>
#include <fstream>

#include "platform/ui/headless.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_peer.h"
#include "platform/ui/text_layout.h"
#include "tests/ui/qt_test_app.h"

namespace qb::ui {
namespace {

// Wider texts measure wider, larger fonts larger, in both backends.
void ExpectPlausible() {
  TFont small, large;
  large.Size = 16;
  EXPECT_EQ(TextWidth(small, ""), 0);
  EXPECT_GT(TextWidth(small, "Personal Folders"), TextWidth(small, "Personal"));
  EXPECT_GT(TextWidth(large, "Personal"), TextWidth(small, "Personal"));
  EXPECT_GT(TextHeight(large), TextHeight(small));
  EXPECT_GT(TextHeight(small), 8);
}

// Every line of every text of the product's language files.
std::vector<std::string> ProductTexts() {
  std::vector<std::string> texts;
  for (const auto& entry : std::filesystem::directory_iterator(QB_SOURCE_DIR "/resources/languages")) {
    if (entry.path().extension() != ".lng") continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      size_t eq = line.find('=');
      if (line.empty() || !isdigit(static_cast<unsigned char>(line[0])) || eq == std::string::npos) continue;
      std::string text = line.substr(eq + 1);
      std::replace(text.begin(), text.end(), '|', '\r');
      for (const std::string& part : TextLines(text)) texts.push_back(part);
    }
  }
  return texts;
}

TEST(TextMetrics, EstimatedWithoutFonts) {
  THeadlessBackend backend;
  TFont font;  // Tahoma 8 pt: 11 pixels to the em
  TFont heading{"Tahoma", 11, true};
  EXPECT_EQ(FontPixelSize(font), 11);
  EXPECT_EQ(FontPixelSize(heading), 15);
  EXPECT_EQ(TextWidth(font, "0123456789"), 64);
  EXPECT_EQ(TextWidth(font, "caf\xC3\xA9"), 28);  // four characters, five bytes
  EXPECT_EQ(TextWidth(heading, "0123456789"), 98);
  EXPECT_EQ(TextHeight(font), 13);
  EXPECT_EQ(TextHeight(heading), 18);
  ExpectPlausible();
}

// The layouts' font, else the fallback drawn for it; and no product text drawn wider or higher
// than estimated, so that a layout that fits without fonts fits on screen.
TEST(TextMetrics, MeasuredByQtWithinTheEstimate) {
  QtTestApp();
  TQtBackend backend;
  ExpectPlausible();
  std::string family = QFontInfo(QtFont(TFont{})).family().toStdString();
  EXPECT_TRUE(family == "Tahoma" || family == "DejaVu Sans Condensed") << family;

  std::vector<std::string> texts = ProductTexts();
  ASSERT_GT(texts.size(), 150u);
  for (TFont font : {TFont{}, TFont{"Tahoma", 8, true}, TFont{"Tahoma", 11, true}}) {
    EXPECT_LE(TextHeight(font), EstimateTextHeight(font)) << font.Size;
    for (const std::string& text : texts)
      EXPECT_LE(TextWidth(font, text), EstimateTextWidth(font, text)) << text << (font.Bold ? " bold " : " ") << font.Size;
  }
}

}  // namespace
}  // namespace qb::ui
