#pragma once
// The dialogs' event handlers: a failure inside one is shown in an error box, where the user
// reads it and the dialog stays as it is, and never leaves the event loop.

#include <exception>
#include <utility>

#include "platform/rtl/string_list.h"
#include "platform/ui/application.h"

namespace qb {

template <typename Handler>
auto Guarded(Handler handler) {
  return [handler = std::move(handler)](auto&&... args) {
    try {
      handler(std::forward<decltype(args)>(args)...);
    } catch (...) {
      ui::Application().HandleException(std::current_exception());
    }
  };
}

}  // namespace qb
