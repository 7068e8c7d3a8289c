#pragma once
// The size of a text drawn in a font, for layouts that fit a control to its texts (a label sized
// to its caption, a drop-down as wide as its widest entry, tree rows as high as a line). The
// backend that draws measures; without one, the size is estimated.
//
// The layouts are in pixels at 96 dots to the inch, and so are the fonts: a font of 8 points is
// 11 pixels to the em on every screen, so that texts keep their proportions to the layouts.
//
// The estimate is never narrower than the renderer draws the product's texts: an average
// character 0.55 em wide (0.62 em in bold) and 0.3 em more for a short text of wide capitals
// ("OK"), a line 1.2 em high. So a text that fits where the estimate measures also fits on
// screen, and a layout checked without a renderer clips nothing.

#include <string>

#include "platform/ui/control.h"

namespace qb::ui {

// Pixels to the em of a font (its size in points at 96 dots to the inch, rounded).
int FontPixelSize(const TFont& font);

int TextWidth(const TFont& font, const std::string& text);
int TextHeight(const TFont& font);

int EstimateTextWidth(const TFont& font, const std::string& text);
int EstimateTextHeight(const TFont& font);

}  // namespace qb::ui
