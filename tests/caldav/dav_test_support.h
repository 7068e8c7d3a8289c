#pragma once
// Helpers of the CalDAV client tests: answers of the reference servers kept as fixtures.

#include <fstream>
#include <sstream>
#include <string>

namespace qb::test {

// An answer of tests/caldav/data/dav, byte for byte; the DAV layer's tests read them too.
inline std::string DAVFixture(const std::string& name) {
  std::ifstream file(std::string(QB_SOURCE_DIR) + "/tests/caldav/data/dav/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace qb::test
