#pragma once
// Helpers of the CalDAV client tests: answers of the reference servers kept as fixtures, and
// scripted answers.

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

// A multistatus answer of the given responses.
inline std::string MultiStatus(const std::string& responses) {
  return "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">" + responses + "</D:multistatus>";
}

// One response with a 200 propstat of the given properties.
inline std::string Response(const std::string& href, const std::string& props) {
  return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props +
         "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

inline std::string CalendarData(const std::string& text) { return "<C:calendar-data>" + text + "</C:calendar-data>"; }

}  // namespace qb::test
