// The window library: the Qt renderer of the form model, loaded by the add-in only when its host
// shows windows (ui::TBackendLibrary). It works on the add-in's model through
// libquillbridge_forms.so and exports its one factory and nothing else.

#include <type_traits>

#include "platform/ui/backend_library.h"
#include "platform/ui/qt/qt_backend.h"

extern "C" __attribute__((visibility("default"))) qb::ui::TBackend* QbCreateBackend() {
  return new qb::ui::TQtBackend();
}
// The type the add-in calls it as.
static_assert(std::is_same_v<decltype(&QbCreateBackend), qb::ui::TBackendFactory>);
