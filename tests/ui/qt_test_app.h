#pragma once
// The one QApplication of a test program, made on first use. Without a display the tests draw
// offscreen (QT_QPA_PLATFORM=offscreen unless the environment says otherwise). And helpers for
// the tests that look at the widgets.

#include <stdlib.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <string>

#include "platform/ui/qt/qt_peer.h"

// fontconfig keeps its caches to the end of the program (Qt never finalises it); the leak check
// of sanitizer builds is told so and still checks everything else.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace qb::ui {

inline QApplication& QtTestApp() {
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "qb-test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

// The control's widget as the kind of widget it is; nullptr when it has none.
template <typename W>
W* WidgetOf(const TControl* control) {
  auto* peer = dynamic_cast<TQtPeer*>(control->Peer());
  return peer ? dynamic_cast<W*>(peer->Widget()) : nullptr;
}

// The PNG bytes of a square icon of one colour.
inline std::string PngIcon(int size, Qt::GlobalColor colour) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Where a control's widget lies in its window.
inline QPoint CentreInWindow(const TControl* control) {
  QWidget* w = WidgetOf<QWidget>(control);
  return w->mapTo(w->window(), w->rect().center());
}

}  // namespace qb::ui
