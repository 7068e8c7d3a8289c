#pragma once
// The content lines of an iCalendar or vCard text, unfolded, for comparing what a write kept.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace qb::test {

// The lines of a text with folded lines joined and line ends (CR LF or LF) removed, without
// the VTIMEZONE blocks: a zone's definition is written by whoever writes a time in it.
inline std::vector<std::string> UnfoldedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] != '\n') {
      line += text[i];
      continue;
    }
    if (i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
      ++i;
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  std::vector<std::string> outside;
  bool inZone = false;
  for (const std::string& each : lines) {
    if (each == "BEGIN:VTIMEZONE") inZone = true;
    if (!inZone) outside.push_back(each);
    if (each == "END:VTIMEZONE") inZone = false;
  }
  return outside;
}

// The lines of Before that After no longer holds (each line counted as often as it occurs),
// leaving out those whose property name (group and parameters aside) is in Edited.
inline std::vector<std::string> LostLines(const std::string& Before, const std::string& After,
                                          const std::set<std::string>& Edited) {
  std::vector<std::string> before = UnfoldedLines(Before), after = UnfoldedLines(After), lost;
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(lost));
  std::erase_if(lost, [&](const std::string& line) {
    std::string name = line.substr(0, line.find_first_of(";:"));
    name = name.substr(name.find('.') == std::string::npos ? 0 : name.find('.') + 1);
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    return Edited.contains(name);
  });
  return lost;
}

}  // namespace qb::test
