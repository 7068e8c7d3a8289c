#pragma once
// The registry's "CAFile" setting, in a private home (QUILLBRIDGE_HOME) that lives as long as
// the object: the way a user trusts a server's own certificate authority.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "foundation/product.h"
#include "platform/win/registry.h"

namespace qb::test {

class CAFileSetting {
 public:
  CAFileSetting() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qb-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    home_ = pattern;
    ::setenv("QUILLBRIDGE_HOME", home_.c_str(), 1);
  }
  ~CAFileSetting() {
    ::unsetenv("QUILLBRIDGE_HOME");
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  CAFileSetting(const CAFileSetting&) = delete;
  CAFileSetting& operator=(const CAFileSetting&) = delete;

  // Names File; an empty name removes the setting.
  void Set(const std::string& File) {
    win::TRegistry registry;
    if (!registry.OpenKey(AddInRegistryKey, true)) throw std::runtime_error("the registry cannot be written");
    if (File.empty())
      registry.DeleteValue("CAFile");
    else
      registry.WriteString("CAFile", File);
  }

 private:
  std::string home_;
};

}  // namespace qb::test
