/*
 * Loads libcurl with dlopen, binds the functions of TCurl and initialises the library, once per
 * process. TLoad holds one shared future of that load: LoadCurlInBackground starts it on a thread
 * of its own, Curl starts it deferred if nobody did, and both wait on the same result. A cached
 * pointer lets later Curl calls skip the lock.
 */
#include "platform/http/curl_library.h"

#include <dlfcn.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>

#include "platform/http/errors.h"

namespace qb::http {
namespace {

constexpr const char* kLibrary = "libcurl.so.4";

template <typename T>
void Bind(void* library, T& function, const char* name) {
  function = reinterpret_cast<T>(::dlsym(library, name));
  if (!function) throw EIdException(std::string("The HTTP library ") + kLibrary + " lacks " + name + ".");
}

// Loaded for the rest of the process: handles made from it may live until its end.
const TCurl* Load() {
  // RTLD_NOW resolves every symbol at load, so a broken library fails here rather than at a first
  // call.
  void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* error = ::dlerror();
    throw EIdException(std::string("The HTTP library cannot be loaded: ") + (error ? error : kLibrary));
  }
  // The table is static, so the returned pointer stays valid for the whole process.
  static TCurl curl;
  Bind(library, curl.easy_init, "curl_easy_init");
  Bind(library, curl.easy_setopt, "curl_easy_setopt");
  Bind(library, curl.easy_getinfo, "curl_easy_getinfo");
  Bind(library, curl.easy_perform, "curl_easy_perform");
  Bind(library, curl.easy_strerror, "curl_easy_strerror");
  Bind(library, curl.easy_cleanup, "curl_easy_cleanup");
  Bind(library, curl.slist_append, "curl_slist_append");
  Bind(library, curl.slist_free_all, "curl_slist_free_all");
  Bind(library, curl.share_init, "curl_share_init");
  Bind(library, curl.share_setopt, "curl_share_setopt");
  Bind(library, curl.share_cleanup, "curl_share_cleanup");
  decltype(&::curl_global_init) globalInit = nullptr;
  Bind(library, globalInit, "curl_global_init");
  // Once, before any handle exists.
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw EIdException("The HTTP library could not be initialised.");
  return &curl;
}

struct TLoad {
  std::mutex lock;
  std::shared_future<const TCurl*> result;
  std::atomic<const TCurl*> loaded{nullptr};

  // Each thread waits through a copy of its own.
  std::shared_future<const TCurl*> Start(std::launch how) {
    std::lock_guard guard(lock);
    // Only the first caller creates the future and decides whether it runs at once on a thread or
    // later in the thread that waits on it. A failed load stays in the future, so get raises again
    // at each call.
    if (!result.valid()) result = std::async(how, Load).share();
    return result;
  }
};

TLoad& TheLoad() {
  static TLoad load;
  return load;
}

}  // namespace

// The returned copy is dropped here; the copy kept in TLoad keeps the asynchronous load from
// blocking at this point.
void LoadCurlInBackground() { TheLoad().Start(std::launch::async); }

void FinishLoadingCurl() {
  TLoad& load = TheLoad();
  std::shared_future<const TCurl*> pending;
  {
    std::lock_guard guard(load.lock);
    // Copied under the lock and waited on outside it, so Curl and Start are not held up meanwhile.
    pending = load.result;
  }
  // A failure stays for Curl() to raise.
  if (pending.valid()) pending.wait();
}

const TCurl& Curl() {
  TLoad& load = TheLoad();
  if (const TCurl* curl = load.loaded.load(std::memory_order_acquire)) return *curl;
  const TCurl* curl = load.Start(std::launch::deferred).get();
  // Reached only after a successful load, since get raises on failure.
  load.loaded.store(curl, std::memory_order_release);
  return *curl;
}

}  // namespace qb::http
