// libqb-host_windows.so: qb-host's windows (host_windows.h), drawn with Qt.

#include <QApplication>
#include <QTimer>
#include <memory>
#include <type_traits>

#include "apps/qb-host/host_window.h"
#include "apps/qb-host/host_windows.h"

namespace qb::host {
namespace {

constexpr int kStopPollMilliseconds = 100;

class TQtHostWindows : public THostWindows {
 public:
  // The toolkit's application exists as soon as the factory returns.
  TQtHostWindows(int& argc, char** argv) : FApplication(argc, argv) {}

  void Run(com::THostedAddIn& AddIn, std::vector<com::TRibbonControl> Tabs,
           const std::function<bool()>& StopRequested) override {
    THostWindow window(AddIn, std::move(Tabs));
    window.show();
    QTimer stopSignals;
    // Closing the window ends exec under Qt's default of quitting when the last window closes. The
    // by-reference captures are valid because the timer and the window live until exec returns.
    QObject::connect(&stopSignals, &QTimer::timeout, [&window, &StopRequested] {
      if (StopRequested()) window.close();
    });
    stopSignals.start(kStopPollMilliseconds);
    QApplication::exec();
  }

 private:
  QApplication FApplication;
};

}  // namespace
}  // namespace qb::host

// The caller owns the returned object and deletes it through the virtual destructor.
extern "C" __attribute__((visibility("default"))) qb::host::THostWindows* QbCreateHostWindows(int& argc, char** argv) {
  return new qb::host::TQtHostWindows(argc, argv);
}
// The type qb-host calls it as.
static_assert(std::is_same_v<decltype(&QbCreateHostWindows), qb::host::THostWindowsFactory>);
