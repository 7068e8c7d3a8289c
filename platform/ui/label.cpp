#include "platform/ui/label.h"

#include <algorithm>

#include "platform/ui/text_layout.h"
#include "platform/ui/text_metrics.h"

namespace qb::ui {

void TLabel::SetText(const std::string& text) {
  TControl::SetText(text);
  AdjustBounds();
}

void TLabel::SetAutoSize(bool autoSize) {
  if (Assign(autoSize_, autoSize)) AdjustBounds();
}

void TLabel::SetWordWrap(bool wordWrap) {
  if (Assign(wordWrap_, wordWrap)) AdjustBounds();
}

void TLabel::SetLayout(TTextLayout layout) { Assign(layout_, layout); }

void TLabel::SetEllipsisPosition(TEllipsisPosition position) { Assign(ellipsis_, position); }

std::vector<std::string> TLabel::Lines() const {
  std::vector<std::string> lines = wordWrap_ ? WrapText(Font(), Caption(), Width()) : TextLines(Caption());
  if (ellipsis_ == TEllipsisPosition::epEndEllipsis)
    for (std::string& line : lines) line = ElideText(Font(), line, Width());
  return lines;
}

void TLabel::SetLinkStyle() {
  TFont font = Font();
  font.Color = clBlue;
  font.Underline = true;
  SetFont(font);
  SetCursor(TCursor::crHandPoint);
}

void TLabel::CreatePeers() {
  AdjustBounds();
  TControl::CreatePeers();
}

void TLabel::BoundsChanged() {
  // A wrapped label that became narrower or wider takes the height of its lines anew.
  if (wordWrap_) AdjustBounds();
}

void TLabel::FontChanged() {
  AdjustBounds();
  TControl::FontChanged();
}

void TLabel::AdjustBounds() {
  if (!autoSize_) return;
  const TFont& font = Font();
  std::vector<std::string> lines = wordWrap_ ? WrapText(font, Caption(), Width()) : TextLines(Caption());
  int width = Width();
  if (!wordWrap_) {
    width = 0;
    for (const std::string& line : lines) width = std::max(width, TextWidth(font, line));
  }
  SetBounds(Left(), Top(), width, static_cast<int>(lines.size()) * TextHeight(font));
}

}  // namespace qb::ui
