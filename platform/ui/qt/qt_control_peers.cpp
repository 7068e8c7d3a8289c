// Peers of the simple controls: labels, buttons, edits, check boxes, panels, progress bars, and
// page controls with their pages.

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

#include "platform/ui/button.h"
#include "platform/ui/check_box.h"
#include "platform/ui/edit.h"
#include "platform/ui/label.h"
#include "platform/ui/page_control.h"
#include "platform/ui/panel.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/qt/qt_peers.h"

namespace qb::ui {
namespace {

class TClickLabel : public QLabel {
 public:
  explicit TClickLabel(TLabel& label) : label_(label) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (label_.Enabled() && label_.OnClick) TQtPeer::Act([this] { label_.Click(); });
  }

 private:
  TLabel& label_;
};

// Draws the lines the model laid out, so that the label shows what the model says it shows.
class TLabelPeer : public TQtPeer {
 public:
  explicit TLabelPeer(TLabel& label) : TQtPeer(label, new TClickLabel(label)), label_(label) {
    static_cast<QLabel*>(widget_.data())->setTextFormat(Qt::PlainText);
  }

 protected:
  void Sync() override {
    auto* w = static_cast<QLabel*>(widget_.data());
    QStringList lines;
    for (const std::string& line : label_.Lines()) lines << QString::fromStdString(line);
    w->setText(lines.join(QLatin1Char('\n')));
    w->setAlignment(Qt::AlignLeft | (label_.Layout() == TTextLayout::tlCenter ? Qt::AlignVCenter : Qt::AlignTop));
  }

 private:
  TLabel& label_;
};

class TButtonPeer : public TQtPeer {
 public:
  explicit TButtonPeer(TButton& button) : TQtPeer(button, new QPushButton()), button_(button) {
    QObject::connect(static_cast<QPushButton*>(widget_.data()), &QPushButton::clicked,
                     [this] { Act([this] { button_.Click(); }); });
  }

 protected:
  void Sync() override {
    auto* w = static_cast<QPushButton*>(widget_.data());
    w->setText(QString::fromStdString(button_.Caption()));
    w->setDefault(button_.Default());
  }

 private:
  TButton& button_;
};

class TEditPeer : public TQtPeer {
 public:
  explicit TEditPeer(TEdit& edit) : TQtPeer(edit, new QLineEdit()), edit_(edit) {
    QObject::connect(static_cast<QLineEdit*>(widget_.data()), &QLineEdit::textEdited,
                     [this](const QString& text) { Act([&] { edit_.SetText(text.toStdString()); }); });
  }

 protected:
  void Sync() override {
    auto* w = static_cast<QLineEdit*>(widget_.data());
    QString text = QString::fromStdString(edit_.Text());
    // A text set by code shows from its start, as a text box shows a value it was given (a URL
    // with its host), not from where a caret after its end would scroll it.
    if (w->text() != text) {
      w->setText(text);
      w->setCursorPosition(0);
    }
    w->setEchoMode(edit_.PasswordChar() ? QLineEdit::Password : QLineEdit::Normal);
    w->setReadOnly(edit_.ReadOnly());
  }

 private:
  TEdit& edit_;
};

class TCheckBoxPeer : public TQtPeer {
 public:
  explicit TCheckBoxPeer(TCheckBox& checkBox) : TQtPeer(checkBox, new QCheckBox()), check_(checkBox) {
    QObject::connect(static_cast<QCheckBox*>(widget_.data()), &QCheckBox::clicked,
                     [this](bool checked) { Act([&] { check_.SetChecked(checked); }); });
  }

 protected:
  void Sync() override {
    auto* w = static_cast<QCheckBox*>(widget_.data());
    w->setText(QString::fromStdString(check_.Caption()));
    w->setChecked(check_.Checked());
  }

 private:
  TCheckBox& check_;
};

class TPanelPeer : public TQtPeer {
 public:
  explicit TPanelPeer(TPanel& panel) : TQtPeer(panel, new QFrame()), panel_(panel) {
    // Opaque, so that what lies behind the panel does not show through.
    widget_->setAutoFillBackground(true);
  }

 protected:
  void Sync() override {
    auto* w = static_cast<QFrame*>(widget_.data());
    switch (panel_.BevelOuter()) {
      case TBevel::bvNone: w->setFrameStyle(QFrame::NoFrame); break;
      case TBevel::bvRaised: w->setFrameStyle(QFrame::Panel | QFrame::Raised); break;
      case TBevel::bvLowered: w->setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
    }
  }

 private:
  TPanel& panel_;
};

class TProgressBarPeer : public TQtPeer {
 public:
  explicit TProgressBarPeer(TProgressBar& bar) : TQtPeer(bar, new QProgressBar()), bar_(bar) {
    static_cast<QProgressBar*>(widget_.data())->setTextVisible(false);
  }

 protected:
  void Sync() override {
    auto* w = static_cast<QProgressBar*>(widget_.data());
    // An empty range would make Qt draw a busy bar: an empty range shows an empty bar instead.
    if (bar_.Max() > bar_.Min()) {
      w->setRange(bar_.Min(), bar_.Max());
      w->setValue(bar_.Position());
    } else {
      w->setRange(0, 1);
      w->setValue(0);
    }
  }

 private:
  TProgressBar& bar_;
};

class TPageControlPeer : public TQtPeer {
 public:
  explicit TPageControlPeer(TPageControl& pc) : TQtPeer(pc, new QTabWidget()), pc_(pc) {
    QObject::connect(Tabs(), &QTabWidget::currentChanged, [this](int index) {
      if (index != pc_.ActivePageIndex()) Act([&] { pc_.SetActivePageIndex(index); });
    });
  }

 protected:
  void Sync() override {
    QTabWidget* tabs = Tabs();
    for (int i = 0; i < pc_.PageCount(); ++i) {
      auto* sheetPeer = dynamic_cast<TQtPeer*>(pc_.Pages(i)->Peer());
      if (!sheetPeer || !sheetPeer->Widget()) continue;
      QWidget* page = sheetPeer->Widget();
      QString caption = DisplayText(pc_.Pages(i)->Caption());
      int at = tabs->indexOf(page);
      if (at != i && at >= 0) tabs->removeTab(at);
      if (at != i) tabs->insertTab(std::min(i, tabs->count()), page, caption);
      tabs->setTabText(tabs->indexOf(page), caption);
    }
    tabs->tabBar()->setVisible(pc_.TabsShown());
    if (TTabSheet* active = pc_.ActivePage())
      if (auto* peer = dynamic_cast<TQtPeer*>(active->Peer()); peer && peer->Widget())
        tabs->setCurrentWidget(peer->Widget());
  }

 private:
  QTabWidget* Tabs() const { return static_cast<QTabWidget*>(widget_.data()); }
  TPageControl& pc_;
};

// A page lives inside its page control's tab widget, which places and shows it.
class TTabSheetPeer : public TQtPeer {
 public:
  explicit TTabSheetPeer(TTabSheet& sheet) : TQtPeer(sheet, new QWidget()), sheet_(sheet) {}

 protected:
  void SyncPlace() override {
    if (TQtPeer* parent = ParentPeer()) parent->Changed();
  }

 private:
  TTabSheet& sheet_;
};

}  // namespace

std::unique_ptr<TQtPeer> MakeLabelPeer(TLabel& label) { return std::make_unique<TLabelPeer>(label); }
std::unique_ptr<TQtPeer> MakeButtonPeer(TButton& button) { return std::make_unique<TButtonPeer>(button); }
std::unique_ptr<TQtPeer> MakeEditPeer(TEdit& edit) { return std::make_unique<TEditPeer>(edit); }
std::unique_ptr<TQtPeer> MakeCheckBoxPeer(TCheckBox& checkBox) { return std::make_unique<TCheckBoxPeer>(checkBox); }
std::unique_ptr<TQtPeer> MakePanelPeer(TPanel& panel) { return std::make_unique<TPanelPeer>(panel); }
std::unique_ptr<TQtPeer> MakeProgressBarPeer(TProgressBar& bar) { return std::make_unique<TProgressBarPeer>(bar); }
std::unique_ptr<TQtPeer> MakePageControlPeer(TPageControl& pc) { return std::make_unique<TPageControlPeer>(pc); }
std::unique_ptr<TQtPeer> MakeTabSheetPeer(TTabSheet& sheet) { return std::make_unique<TTabSheetPeer>(sheet); }

}  // namespace qb::ui
