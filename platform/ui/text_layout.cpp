#include "platform/ui/text_layout.h"

#include "platform/rtl/text.h"
#include "platform/ui/text_metrics.h"

namespace qb::ui {
namespace {

const char kEllipsis[] = "\xE2\x80\xA6";  // U+2026

size_t NextCharacter(const std::string& s, size_t pos) {
  NextCodePoint(s, pos);
  return pos;
}

int Measure(const TFont& font, const std::string& s, size_t from, size_t to) {
  return TextWidth(font, TrimRight(std::string_view(s).substr(from, to - from)));
}

}  // namespace

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

std::vector<std::string> WrapText(const TFont& font, const std::string& text, int width) {
  std::vector<std::string> out;
  for (const std::string& line : TextLines(text)) {
    size_t start = 0;
    do {
      // The longest run from start that fits (at least one character), and where a break after
      // a blank within it would leave some text on the line.
      size_t fits = start, breakAt = std::string::npos;
      bool text = false;
      for (size_t pos = start; pos < line.size();) {
        size_t next = NextCharacter(line, pos);
        if (pos > start && Measure(font, line, start, next) > width) break;
        if (line[pos] != ' ') text = true;
        else if (text) breakAt = next;
        fits = pos = next;
      }
      size_t end = fits == line.size() || breakAt == std::string::npos ? fits : breakAt;
      out.push_back(TrimRight(std::string_view(line).substr(start, end - start)));
      start = end;
      while (start < line.size() && line[start] == ' ') ++start;
    } while (start < line.size());
  }
  return out;
}

std::string ElideText(const TFont& font, const std::string& line, int width) {
  if (TextWidth(font, line) <= width) return line;
  std::string best;
  for (size_t pos = 0; pos < line.size();) {
    pos = NextCharacter(line, pos);
    std::string candidate = TrimRight(std::string_view(line).substr(0, pos)) + kEllipsis;
    if (TextWidth(font, candidate) > width) break;
    best = candidate;
  }
  return best.empty() ? kEllipsis : best;
}

}  // namespace qb::ui
