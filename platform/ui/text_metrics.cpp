#include "platform/ui/text_metrics.h"

#include <cmath>

#include "platform/ui/application.h"

namespace qb::ui {
namespace {

// Code points: UTF-8 bytes that do not continue a sequence.
int Characters(const std::string& text) {
  int n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

int FontPixelSize(const TFont& font) { return static_cast<int>(std::lround(font.Size * 96.0 / 72.0)); }

int EstimateTextWidth(const TFont& font, const std::string& text) {
  int characters = Characters(text);
  if (characters == 0) return 0;
  double em = characters * (font.Bold ? 0.62 : 0.55) + 0.3;
  return static_cast<int>(std::ceil(em * FontPixelSize(font)));
}

int EstimateTextHeight(const TFont& font) { return static_cast<int>(std::lround(1.2 * FontPixelSize(font))); }

int TBackend::TextWidth(const TFont& font, const std::string& text) const { return EstimateTextWidth(font, text); }

int TBackend::TextHeight(const TFont& font) const { return EstimateTextHeight(font); }

int TextWidth(const TFont& font, const std::string& text) {
  TBackend* backend = Application().Backend();
  return backend ? backend->TextWidth(font, text) : EstimateTextWidth(font, text);
}

int TextHeight(const TFont& font) {
  TBackend* backend = Application().Backend();
  return backend ? backend->TextHeight(font) : EstimateTextHeight(font);
}

}  // namespace qb::ui
