#pragma once
// Checks that a window's labels show all they have to show: each line no wider than its label,
// the lines no taller, the label inside its parent. Once as the model lays them out (with the
// backend's text measurement, so also without a renderer), once as Qt draws them.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include "platform/ui/label.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/win_control.h"

namespace qb::ui {

inline void ExpectLabelsFit(const TWinControl& parent) {
  for (int i = 0; i < parent.ControlCount(); ++i) {
    const TControl* c = parent.Controls(i);
    if (!c->Showing()) continue;
    if (auto* label = dynamic_cast<const TLabel*>(c)) {
      SCOPED_TRACE(label->Name + " \"" + label->Caption() + "\"");
      std::vector<std::string> lines = label->Lines();
      for (const std::string& line : lines) EXPECT_LE(TextWidth(label->Font(), line), label->Width()) << line;
      EXPECT_LE(static_cast<int>(lines.size()) * TextHeight(label->Font()), label->Height());
      EXPECT_GE(label->Left(), 0);
      EXPECT_GE(label->Top(), 0);
      EXPECT_LE(label->BoundsRect().Right, parent.ClientWidth());
      EXPECT_LE(label->BoundsRect().Bottom, parent.ClientHeight());
    }
    if (auto* inner = dynamic_cast<const TWinControl*>(c)) ExpectLabelsFit(*inner);
  }
}

inline void ExpectLabelsDrawnWithin(const QWidget& window) {
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&window)) continue;
    SCOPED_TRACE(label->text().toStdString());
    QFontMetrics metrics(label->font());
    QStringList lines = label->text().split(QLatin1Char('\n'));
    for (const QString& line : lines)
      EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
    EXPECT_LE(lines.size() * metrics.lineSpacing(), label->contentsRect().height());
    EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()));
  }
}

}  // namespace qb::ui
