#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/qt_peers.h"

namespace qb::ui {
namespace {

// The form's window. Closing it, the Escape key and the Tab key go to the model, which decides.
class TFormWidget : public QDialog {
 public:
  explicit TFormWidget(TForm& form) : form_(form) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    TQtPeer::Act([this] { form_.Close(); });
  }

  // Tab and Shift+Tab in any control of the window follow the model's tab order.
  bool focusNextPrevChild(bool next) override {
    TQtPeer::Act([&] { form_.SelectNext(form_.ActiveControl(), next); });
    return true;
  }

  // Escape presses the form's cancel button; without one it closes a modal form.
  void reject() override {
    TQtPeer::Act([this] {
      if (TButton* cancel = CancelButton(form_)) cancel->Click();
      else if (form_.Modal()) form_.Close();
    });
  }

  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Application().SetActiveForm(&form_);
    QDialog::changeEvent(event);
  }

 private:
  static TButton* CancelButton(TWinControl& parent) {
    for (int i = 0; i < parent.ControlCount(); ++i) {
      TControl* c = parent.Controls(i);
      auto* button = dynamic_cast<TButton*>(c);
      if (button && button->Cancel() && button->Showing() && button->Enabled()) return button;
      if (auto* inner = dynamic_cast<TWinControl*>(c))
        if (TButton* found = CancelButton(*inner)) return found;
    }
    return nullptr;
  }

  TForm& form_;
};

class TFormPeer : public TQtPeer {
 public:
  explicit TFormPeer(TForm& form) : TQtPeer(form, new TFormWidget(form)), form_(form) {}

  void Activate() override {
    if (!widget_) return;
    widget_->raise();
    widget_->activateWindow();
  }

  bool SaveImage(const std::string& pngPath) override {
    return widget_ && widget_->grab().save(QString::fromStdString(pngPath), "PNG");
  }

 protected:
  void SyncPlace() override {
    widget_->setWindowTitle(QString::fromStdString(form_.Caption()));
    QSize size(std::max(form_.ClientWidth(), 1), std::max(form_.ClientHeight(), 1));
    if (form_.BorderStyle == TBorderStyle::bsDialog) widget_->setFixedSize(size);
    else widget_->resize(size);
    if (!form_.Visible()) {
      widget_->hide();
      return;
    }
    if (widget_->isVisible()) return;
    widget_->setWindowModality(form_.Modal() || form_.ApplicationModal ? Qt::ApplicationModal : Qt::NonModal);
    if (form_.Position == TPosition::poScreenCenter && QGuiApplication::primaryScreen()) {
      QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
      widget_->move(screen.center() - QPoint(size.width() / 2, size.height() / 2));
    } else {
      widget_->move(form_.Left(), form_.Top());
    }
    widget_->show();
  }

 private:
  TForm& form_;
};

}  // namespace

std::unique_ptr<TQtPeer> MakeFormPeer(TForm& form) { return std::make_unique<TFormPeer>(form); }

}  // namespace qb::ui
