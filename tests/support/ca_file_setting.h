#pragma once
// The registry's "CAFile" setting, in a private home (QUILLBRIDGE_HOME) that lives as long as
// the object: the way a user trusts a server's own certificate authority.

#include <stdexcept>
#include <string>

#include "foundation/product.h"
#include "platform/win/registry.h"
#include "tests/platform/mapi/temp_home.h"

namespace qb::test {

class CAFileSetting {
 public:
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
  testing::TempHome home_;
};

}  // namespace qb::test
