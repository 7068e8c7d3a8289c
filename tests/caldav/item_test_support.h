#pragma once
// Helpers of the calendar item tests: fixture texts and the lines of a written text.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "caldav/time_zones.h"
#include "foundation/date_time.h"

namespace qb::test {

inline const TBundledTimeZone* Zone(const char* id) { return TBundledTimeZone::GetTimeZone(id); }

inline TDateTime At(int y, int m, int d, int h = 0, int n = 0) { return EncodeDateTime(y, m, d, h, n, 0, 0); }

// A UTC moment in whole seconds.
inline std::chrono::sys_seconds Utc(int y, unsigned m, unsigned d, int h = 0, int min = 0) {
  return std::chrono::sys_seconds{std::chrono::sys_days{std::chrono::year{y} / m / d}.time_since_epoch()} +
         std::chrono::hours(h) + std::chrono::minutes(min);
}

// A calendar resource whose one component (VEVENT, VTODO) holds the given lines (each ended by
// CR LF) after its UID line.
inline std::string ItemText(const std::string& component, const std::string& uid, const std::string& itemLines) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example//Test//EN\r\nBEGIN:" + component + "\r\nUID:" + uid +
         "\r\n" + itemLines + "END:" + component + "\r\nEND:VCALENDAR\r\n";
}

// A resource of tests/caldav/data/items, byte for byte.
inline std::string ReadFixture(const std::string& name) {
  std::ifstream file(std::string(QB_TEST_DATA) + "/items/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The lines of a text written with CR LF line ends; an empty vector when a line lacks its CR.
inline std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find("\r\n", pos);
    if (end == std::string_view::npos || text.substr(pos, end - pos).find('\n') != std::string_view::npos)
      return {};
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// The index of the first line equal to line from `from` on; lines.size() when there is none.
inline size_t IndexOf(const std::vector<std::string>& lines, std::string_view line, size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i] == line) return i;
  return lines.size();
}

// The lines of the first component of that name, from its BEGIN line to its END line.
inline std::vector<std::string> ComponentLines(const std::vector<std::string>& lines, const std::string& name) {
  const size_t begin = IndexOf(lines, "BEGIN:" + name);
  const size_t end = IndexOf(lines, "END:" + name, begin);
  if (begin == lines.size()) return {};
  return std::vector<std::string>(lines.begin() + begin, lines.begin() + std::min(end + 1, lines.size()));
}

inline int CountOf(const std::vector<std::string>& lines, std::string_view line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// The lines that start with prefix.
inline std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, std::string_view prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  return found;
}

}  // namespace qb::test
