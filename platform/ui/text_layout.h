#pragma once
// How a caption is laid out in lines: at its line breaks, long lines wrapped at blanks to a
// width, a line too wide for its room ended with "…". Measured through text_metrics.h, so that
// the headless backend lays a caption out as the renderer draws it.

#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace qb::ui {

// The lines between the line breaks (a carriage return, a line feed or both); one empty line for
// an empty text.
std::vector<std::string> TextLines(const std::string& text);

// The lines with every line wider than width broken after its last blank that fits; a word wider
// than width on its own is broken between characters. Blanks where a line is broken go.
std::vector<std::string> WrapText(const TFont& font, const std::string& text, int width);

// The line as it is, when it fits into width; else its longest beginning that fits with "…"
// after it (blanks before the "…" go).
std::string ElideText(const TFont& font, const std::string& line, int width);

}  // namespace qb::ui
