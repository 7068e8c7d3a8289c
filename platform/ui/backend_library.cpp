#include "platform/ui/backend_library.h"

#include <dlfcn.h>

#include "platform/rtl/exception.h"

namespace qb::ui {

TBackendLibrary::TBackendLibrary(const std::string& path) {
  // Local: the library's symbols are its own business; the factory is asked for by name.
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = ::dlerror();
    throw Exception("The window library cannot be loaded: " + std::string(why ? why : path));
  }
  try {
    auto factory = reinterpret_cast<TBackendFactory>(::dlsym(handle_, kBackendFactory));
    if (!factory) throw Exception("The window library " + path + " does not make a backend");
    backend_.reset(factory());
  } catch (...) {
    ::dlclose(handle_);
    throw;
  }
}

TBackendLibrary::~TBackendLibrary() {
  // The backend's code is the library's: it goes first.
  backend_.reset();
  ::dlclose(handle_);
}

}  // namespace qb::ui
