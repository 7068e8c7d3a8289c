#pragma once
// TBackendLibrary: a backend that lives in a shared library of its own, so that a program that
// shows no window never loads the window toolkit. The library exports one function,
// kBackendFactory, that makes its backend; the backend installs itself as the application's, as
// every backend does. The library links the form model as a shared library too, so that it works
// on the caller's model.

#include <memory>
#include <string>

#include "platform/ui/backend.h"

namespace qb::ui {

// The function a backend library exports: a new backend, owned by the caller.
using TBackendFactory = TBackend* (*)();
inline constexpr const char* kBackendFactory = "QbCreateBackend";

class TBackendLibrary {
 public:
  // Loads the library and makes its backend; throws, saying why, when either fails.
  explicit TBackendLibrary(const std::string& path);
  // Frees the backend, then unloads the library.
  ~TBackendLibrary();
  TBackendLibrary(const TBackendLibrary&) = delete;
  TBackendLibrary& operator=(const TBackendLibrary&) = delete;

  TBackend& Backend() const { return *backend_; }

 private:
  void* handle_ = nullptr;
  std::unique_ptr<TBackend> backend_;
};

}  // namespace qb::ui
