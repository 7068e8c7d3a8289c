#pragma once
// TLabel: a caption on a form. A carriage return in the caption starts a new line. A label drawn
// as a link (blue, underlined, hand cursor) reacts to clicks through OnClick.
//
// The label lays its caption out itself, with the text measurement of the backend that draws
// it: an auto-sized label takes the size of its lines in its own font (a word-wrapped one keeps
// its width and takes the height of its wrapped lines), and Lines() is what is drawn. So what a
// label shows, and whether it fits its form, can be read from the model.

#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace qb::ui {

enum class TTextLayout { tlTop, tlCenter };
// What a line too wide for a label of fixed size shows: its beginning, cut at the label's edge,
// or its longest beginning that fits followed by "…".
enum class TEllipsisPosition { epNone, epEndEllipsis };

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner) : TControl(owner) {}

  void SetText(const std::string& text) override;

  // Sized to its caption (the default), or fixed to its bounds.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);
  // Lines wider than the label break after a blank.
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool wordWrap);
  // Where the caption sits in a fixed-size label.
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout layout);
  TEllipsisPosition EllipsisPosition() const { return ellipsis_; }
  void SetEllipsisPosition(TEllipsisPosition position);

  // The lines as drawn: wrapped and ended with "…" as the label's settings say.
  std::vector<std::string> Lines() const;

  // Blue, underlined, with the hand cursor.
  void SetLinkStyle();

  // Sized by the text measurement of the backend that draws the label.
  void CreatePeers() override;

 protected:
  void BoundsChanged() override;
  void FontChanged() override;

 private:
  void AdjustBounds();

  bool autoSize_ = true;
  bool wordWrap_ = false;
  TTextLayout layout_ = TTextLayout::tlTop;
  TEllipsisPosition ellipsis_ = TEllipsisPosition::epNone;
};

}  // namespace qb::ui
