#include "platform/ui/qt/qt_peer.h"

#include <QIcon>
#include <QPixmap>
#include <QSignalBlocker>

#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/check_box.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/image_list.h"
#include "platform/ui/label.h"
#include "platform/ui/list_box.h"
#include "platform/ui/page_control.h"
#include "platform/ui/panel.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/qt/qt_peers.h"
#include "platform/ui/string_grid.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/virtual_tree.h"

namespace qb::ui {
namespace {

const char kControlProperty[] = "qbControl";

QColor ColorOf(TColor color, const QPalette& palette) {
  switch (color) {
    case clWindowText: return palette.color(QPalette::Active, QPalette::WindowText);
    case clGrayText: return palette.color(QPalette::Disabled, QPalette::WindowText);
    case clInactiveCaption: return palette.color(QPalette::Disabled, QPalette::Text);
    default: return QColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
  }
}

}  // namespace

QString DisplayText(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

QFont QtFont(const TFont& f) {
  QFont font;
  // Where the layouts' font is not installed, the fallback that keeps their proportions: it draws
  // the product's texts within a few per cent of the width they were laid out for, in lines as
  // high; the system's usual fallback is a seventh wider and cuts texts off at the controls' edges.
  font.setFamilies({QString::fromStdString(f.Name), QStringLiteral("DejaVu Sans Condensed")});
  font.setPixelSize(FontPixelSize(f));
  font.setBold(f.Bold);
  font.setUnderline(f.Underline);
  return font;
}

QIcon ImageIcon(const TImageList* images, int index) {
  if (!images || index < 0 || index >= images->Count()) return {};
  QPixmap pixmap;
  const std::string& png = images->Png(index);
  pixmap.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<uint>(png.size()), "PNG");
  return QIcon(pixmap);
}

TQtPeer::TQtPeer(TControl& control, QWidget* widget) : control_(control), widget_(widget) {
  widget_->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(&control)));
}

TQtPeer::~TQtPeer() { delete widget_.data(); }

TControl* TQtPeer::ControlOf(const QObject* widget) {
  QVariant v = widget ? widget->property(kControlProperty) : QVariant();
  return v.isValid() ? static_cast<TControl*>(v.value<void*>()) : nullptr;
}

TQtPeer* TQtPeer::ParentPeer() const {
  return control_.Parent() ? dynamic_cast<TQtPeer*>(control_.Parent()->Peer()) : nullptr;
}

void TQtPeer::Act(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    Application().HandleException(std::current_exception());
  }
}

void TQtPeer::SyncPlace() {
  TQtPeer* parent = ParentPeer();
  QWidget* container = parent ? parent->Container() : nullptr;
  if (container && widget_->parentWidget() != container) widget_->setParent(container);
  widget_->setGeometry(control_.Left(), control_.Top(), control_.Width(), control_.Height());
  widget_->setVisible(control_.Visible());
}

void TQtPeer::Changed() {
  if (!widget_) return;
  QSignalBlocker block(widget_);
  // The component's name names the widget too, for the tools that find controls by name.
  widget_->setObjectName(QString::fromStdString(control_.Name));
  // The font first: what the kind shows may depend on it.
  const TFont& f = control_.Font();
  widget_->setFont(QtFont(f));
  QPalette palette = widget_->palette();
  palette.setColor(QPalette::WindowText, ColorOf(f.Color, QPalette()));
  widget_->setPalette(palette);
  SyncPlace();
  widget_->setEnabled(control_.Enabled());
  if (!dynamic_cast<TForm*>(&control_)) widget_->setToolTip(QString::fromStdString(control_.Hint()));
  if (control_.Cursor() == TCursor::crHandPoint) widget_->setCursor(Qt::PointingHandCursor);
  else widget_->unsetCursor();
  Sync();
}

void TQtPeer::SetFocus() {
  if (widget_) widget_->setFocus(Qt::OtherFocusReason);
}

void TQtPeer::Repaint() {
  if (widget_) widget_->repaint();
}

std::unique_ptr<TQtPeer> MakeQtPeer(TControl& c) {
  // Most derived kinds first.
  if (auto* x = dynamic_cast<TForm*>(&c)) return MakeFormPeer(*x);
  if (auto* x = dynamic_cast<TTabSheet*>(&c)) return MakeTabSheetPeer(*x);
  if (auto* x = dynamic_cast<TPageControl*>(&c)) return MakePageControlPeer(*x);
  if (auto* x = dynamic_cast<TLabel*>(&c)) return MakeLabelPeer(*x);
  if (auto* x = dynamic_cast<TButton*>(&c)) return MakeButtonPeer(*x);
  if (auto* x = dynamic_cast<TEdit*>(&c)) return MakeEditPeer(*x);
  if (auto* x = dynamic_cast<TCheckBox*>(&c)) return MakeCheckBoxPeer(*x);
  if (auto* x = dynamic_cast<TComboBox*>(&c)) return MakeComboBoxPeer(*x);
  if (auto* x = dynamic_cast<TListBox*>(&c)) return MakeListBoxPeer(*x);
  if (auto* x = dynamic_cast<TStringGrid*>(&c)) return MakeStringGridPeer(*x);
  if (auto* x = dynamic_cast<TVirtualStringTree*>(&c)) return MakeTreePeer(*x);
  if (auto* x = dynamic_cast<TProgressBar*>(&c)) return MakeProgressBarPeer(*x);
  if (auto* x = dynamic_cast<TPanel*>(&c)) return MakePanelPeer(*x);
  // Any other control holding controls shows as a plain area.
  return std::make_unique<TQtPeer>(c, new QWidget());
}

}  // namespace qb::ui
