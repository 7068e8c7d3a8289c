/*
 * Builds iCalendar and vCard texts for server resources and reads back their titles and UIDs. The
 * builders join fixed lines with CRLF and insert More just before the END line, so More must end
 * with CRLF itself. ServerTitle takes the first SUMMARY value, or else turns N into "given
 * family". UIDOf unfolds continuation lines before it matches UID without regard to case.
 */
#include "tests/sync/support/resource_text.h"

#include <strings.h>

#include <sstream>

namespace qb::test {
namespace {

// The component text brings its own CRLF endings.
std::string Calendar(const std::string& component) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other client//EN\r\n" + component + "END:VCALENDAR\r\n";
}

// The value of the first line of that name in a text, unfolded lines assumed.
std::string LineValue(const std::string& text, const std::string& name) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Drops the CR of a CRLF ending, so lines ending in CRLF and in LF both match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Matches only name plus colon at the line's start, so "SUMMARY;LANGUAGE=en:x" is not matched.
    if (line.rfind(name + ":", 0) != 0) continue;
    std::string value;
    for (size_t i = name.size() + 1; i < line.size(); ++i) {
      // A backslash takes the next character as it is: "a\,b" gives "a,b" and "\n" gives "n". A
      // trailing backslash is kept.
      if (line[i] == '\\' && i + 1 < line.size()) ++i;  // TEXT escapes (backslash, then the character)
      value += line[i];
    }
    return value;
  }
  return {};
}

}  // namespace

std::string EventText(const std::string& uid, const std::string& title, const std::string& start,
                      const std::string& end, const std::string& more) {
  return Calendar("BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:" + title +
                  "\r\nDTSTART:" + start + "\r\nDTEND:" + end + "\r\n" + more + "END:VEVENT\r\n");
}

std::string TaskText(const std::string& uid, const std::string& title, const std::string& due,
                     const std::string& more) {
  return Calendar("BEGIN:VTODO\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:" + title + "\r\nDUE:" +
                  due + "\r\n" + more + "END:VTODO\r\n");
}

std::string ContactText(const std::string& uid, const std::string& first, const std::string& last,
                        const std::string& company, const std::string& more) {
  // N is "family;given;;;" for ServerTitle to read back, and FN is the given name and family name
  // joined by a space.
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + first + " " + last + "\r\nN:" + last + ";" +
         first + ";;;\r\nORG:" + company + "\r\n" + more + "END:VCARD\r\n";
}

std::string ServerTitle(const std::string& text) {
  // A non-empty SUMMARY wins; an empty one falls through to N.
  if (const std::string summary = LineValue(text, "SUMMARY"); !summary.empty()) return summary;
  const std::string name = LineValue(text, "N");
  const size_t family = name.find(';');
  if (family == std::string::npos) return name;
  // Takes the field between the first and second semicolons; with no second one, npos makes substr
  // run to the end. "Lee;Ann;;;" gives family "Lee", given "Ann" and the title "Ann Lee".
  const std::string given = name.substr(family + 1, name.find(';', family + 1) - family - 1);
  return given + " " + name.substr(0, family);
}

std::string UIDOf(const std::string& text) {
  std::string unfolded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    // A newline followed by a space or tab is a fold: both are skipped so the parts join, and
    // "UID:ab\r\n c" unfolds to "UID:abc".
    if (text[i] == '\n' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
      ++i;
      continue;
    }
    unfolded += text[i];
  }
  for (size_t pos = 0; pos < unfolded.size();) {
    size_t end = unfolded.find('\n', pos);
    if (end == std::string::npos) end = unfolded.size();
    const std::string line = unfolded.substr(pos, end - pos);
    // Matches a case-insensitive prefix only, so a UID line with parameters ("UID;X=1:...") is not
    // found.
    if (strncasecmp(line.c_str(), "UID:", 4) == 0) return line.substr(4);
    pos = end + 1;
  }
  return {};
}

}  // namespace qb::test
