#include "platform/ui/qt/qt_backend.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QStyle>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/qt_peer.h"

namespace qb::ui {
namespace {

class TFocusWatcher : public QObject {
 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::FocusIn)
      if (auto* control = dynamic_cast<TWinControl*>(TQtPeer::ControlOf(object)))
        if (TForm* form = control->ParentForm()) form->FocusMovedTo(control);
    return false;
  }
};

QWidget* ActiveFormWidget() {
  TForm* form = Application().ActiveForm();
  auto* peer = form ? dynamic_cast<TQtPeer*>(form->Peer()) : nullptr;
  return peer ? peer->Widget() : nullptr;
}

}  // namespace

TQtBackend::TQtBackend() : focusWatcher_(std::make_unique<TFocusWatcher>()) { Application().SetBackend(this); }

TQtBackend::~TQtBackend() {
  for (TForm* form : Application().Forms()) form->DestroyPeers();
  if (Application().Backend() == this) Application().SetBackend(nullptr);
}

void TQtBackend::CreatePeer(TControl& control) {
  std::unique_ptr<TQtPeer> peer = MakeQtPeer(control);
  if (dynamic_cast<TWinControl*>(&control)) peer->Widget()->installEventFilter(focusWatcher_.get());
  control.SetPeer(std::move(peer));
  control.Peer()->Changed();
}

void TQtBackend::RunModal(TForm& form) {
  while (form.ModalResult() == mrNone && form.Visible())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TQtBackend::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TQtBackend::Wake() {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [] { Application().RunPosted(); }, Qt::QueuedConnection);
}

int TQtBackend::ShowMessageBox(const win::TMessageBoxRequest& request) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (request.Flags & win::MB_ICONMASK) {
    case win::MB_ICONERROR: icon = QMessageBox::Critical; break;
    case win::MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case win::MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case win::MB_ICONINFORMATION: icon = QMessageBox::Information; break;
  }
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (request.Flags & win::MB_TYPEMASK) {
    case win::MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case win::MB_YESNOCANCEL: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case win::MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; break;
  }
  QMessageBox box(icon, QString::fromStdString(request.Caption), QString::fromStdString(request.Text), buttons,
                  ActiveFormWidget());
  switch (box.exec()) {
    case QMessageBox::Ok: return win::IDOK;
    case QMessageBox::Yes: return win::IDYES;
    case QMessageBox::No: return win::IDNO;
    case QMessageBox::Cancel: return win::IDCANCEL;
    default: return win::SafeMessageBoxAnswer(request.Flags);
  }
}

int TQtBackend::TextWidth(const TFont& font, const std::string& text) const {
  return QFontMetrics(QtFont(font)).horizontalAdvance(QString::fromStdString(text));
}

int TQtBackend::TextHeight(const TFont& font) const { return QFontMetrics(QtFont(font)).height(); }

int TQtBackend::ScrollBarWidth() const { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

std::function<void()> TQtBackend::DisableForeignWindows() {
  auto disabled = std::make_shared<std::vector<QPointer<QWidget>>>();
  QPointer<QWidget> active = QApplication::activeWindow();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // The host's own windows; not the forms (the model disables those), not popups and tips.
    if (TQtPeer::ControlOf(w) || !w->isVisible() || !w->isEnabled()) continue;
    if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) continue;
    w->setEnabled(false);
    disabled->push_back(w);
  }
  return [disabled, active] {
    for (auto& w : *disabled)
      if (w) w->setEnabled(true);
    if (active && !TQtPeer::ControlOf(active)) active->activateWindow();
  };
}

}  // namespace qb::ui
