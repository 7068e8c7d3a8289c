#include "platform/http/curl_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <vector>

#include "platform/http/errors.h"
#include "platform/http/web_dav.h"

namespace qb::http {
namespace {

// Which library a process loads is settled once, so the case runs in a process of its own: this
// test program again, running only that (otherwise disabled) case, with LD_LIBRARY_PATH set.
int RunChild(const std::string& testName, const std::string& libraryPath) {
  pid_t pid = ::fork();
  if (pid == 0) {
    const std::string filter = "--gtest_filter=CurlLibraryChild.DISABLED_" + testName;
    ::setenv("LD_LIBRARY_PATH", libraryPath.c_str(), 1);
    ::execl("/proc/self/exe", "test_platform_http", filter.c_str(), "--gtest_also_run_disabled_tests",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A library named libcurl.so.4 stands first in the search path, but it is not libcurl.
TEST(CurlLibraryChild, DISABLED_NotTheHTTPLibrary) {
  for (int request = 0; request < 2; ++request) {
    SCOPED_TRACE(request);
    try {
      TIdWebDAV connection;
      ADD_FAILURE() << "made a connection";
    } catch (const EIdException& e) {
      EXPECT_EQ(std::string(e.what()), "The HTTP library libcurl.so.4 lacks curl_easy_init.");
    }
  }
}

TEST(CurlLibraryTest, ALibraryThatIsNotLibcurlFailsEveryRequestWithTheReason) {
  void* zlib = ::dlopen("libz.so.1", RTLD_NOW);
  ASSERT_NE(zlib, nullptr);
  link_map* map = nullptr;
  ASSERT_EQ(::dlinfo(zlib, RTLD_DI_LINKMAP, &map), 0);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qb-curl-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(map->l_name, dir / "libcurl.so.4", std::filesystem::copy_options::overwrite_existing);
  ::dlclose(zlib);
  EXPECT_EQ(RunChild("NotTheHTTPLibrary", dir.string()), 0);
  std::filesystem::remove_all(dir);
}

// Started in the background, asked for by several threads at once: one library, loaded once.
TEST(CurlLibraryTest, EveryCallerGetsTheOneLoadedLibrary) {
  LoadCurlInBackground();
  LoadCurlInBackground();
  std::vector<std::future<const TCurl*>> callers;
  for (int i = 0; i < 8; ++i) callers.push_back(std::async(std::launch::async, [] { return &Curl(); }));
  const TCurl* first = &Curl();
  for (auto& caller : callers) EXPECT_EQ(caller.get(), first);
  ASSERT_NE(first->easy_init, nullptr);
  CURL* handle = first->easy_init();
  ASSERT_NE(handle, nullptr);
  first->easy_cleanup(handle);
}

}  // namespace
}  // namespace qb::http
