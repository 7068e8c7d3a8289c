#include "platform/win/module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace qb::win {
namespace {
// The thread that runs static initialisation is the program's main thread.
const pid_t gMainThread = static_cast<pid_t>(::syscall(SYS_gettid));

std::string FindModuleFileName() {
  // The shared object that holds this function; the program itself has no name of its own there.
  Dl_info info{};
  link_map* map = nullptr;
  if (::dladdr1(reinterpret_cast<void*>(&FindModuleFileName), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) &&
      map && map->l_name && map->l_name[0]) {
    std::error_code ec;
    auto path = std::filesystem::canonical(map->l_name, ec);
    if (!ec) return path.string();
  }
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

}  // namespace

// Found once: the look-up waits for the dynamic loader, which may be busy loading a library for
// another thread for milliseconds.
std::string ModuleFileName() {
  static const std::string name = FindModuleFileName();
  return name;
}

std::string ModuleDir() {
  std::string file = ModuleFileName();
  auto slash = file.rfind('/');
  return slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
}

std::optional<std::chrono::system_clock::time_point> ModuleFileTime() {
  struct stat st {};
  if (::stat(ModuleFileName().c_str(), &st) != 0) return std::nullopt;
  auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

unsigned long CurrentThreadId() { return static_cast<unsigned long>(::syscall(SYS_gettid)); }

bool IsMainThread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == gMainThread; }

}  // namespace qb::win
