#include "dav/http_date.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/rtl/text.h"

namespace qb {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

struct Zone {
  std::string_view Name;
  int Minutes;  // ahead of UTC
};
constexpr Zone kZones[] = {{"gmt", 0},    {"ut", 0},     {"utc", 0},    {"z", 0},
                           {"est", -300}, {"edt", -240}, {"cst", -360}, {"cdt", -300},
                           {"mst", -420}, {"mdt", -360}, {"pst", -480}, {"pdt", -420}};

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool AllLetters(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// Words separated by blanks and commas; a "06-Nov-94" word becomes its three parts.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find_first_of(" ,\t", at), text.size());
    std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    const size_t dash = word.find('-');
    if (dash != std::string_view::npos && dash > 0 && word.find('-', dash + 1) != std::string_view::npos) {
      const size_t second = word.find('-', dash + 1);
      words.push_back(word.substr(0, dash));
      words.push_back(word.substr(dash + 1, second - dash - 1));
      words.push_back(word.substr(second + 1));
    } else {
      words.push_back(word);
    }
  }
  return words;
}

int MonthOf(std::string_view word) {
  if (word.size() < 3 || !AllLetters(word)) return 0;
  const std::string lower = LowerCase(word.substr(0, 3));
  for (size_t i = 0; i < kMonths.size(); ++i)
    if (kMonths[i] == lower) return static_cast<int>(i) + 1;
  return 0;
}

// "08:49:37" or "08:49".
bool ReadTime(std::string_view word, int& hour, int& minute, int& second) {
  const size_t first = word.find(':');
  const size_t last = word.rfind(':');
  const std::string_view h = word.substr(0, first);
  const std::string_view m = first == last ? word.substr(first + 1) : word.substr(first + 1, last - first - 1);
  const std::string_view s = first == last ? std::string_view("0") : word.substr(last + 1);
  if (!AllDigits(h) || !AllDigits(m) || !AllDigits(s) || h.size() > 2 || m.size() > 2 || s.size() > 2)
    return false;
  hour = StrToIntDef(h, -1);
  minute = StrToIntDef(m, -1);
  second = StrToIntDef(s, -1);
  return true;
}

// "+0100", "-0530".
bool ReadOffset(std::string_view word, int& minutes) {
  if (word.size() != 5 || (word[0] != '+' && word[0] != '-') || !AllDigits(word.substr(1))) return false;
  const int value = StrToIntDef(word.substr(1, 2), 0) * 60 + StrToIntDef(word.substr(3, 2), 0);
  minutes = word[0] == '-' ? -value : value;
  return true;
}

bool ReadZoneName(std::string_view word, int& minutes) {
  const std::string lower = LowerCase(word);
  for (const Zone& zone : kZones) {
    if (zone.Name == lower) {
      minutes = zone.Minutes;
      return true;
    }
  }
  return false;
}

}  // namespace

TDateTime HTTPDateToUTC(std::string_view Text) {
  TDateTimeParts parts;
  parts.Hour = -1;
  int offset = 0;
  bool zoneSeen = false;
  for (const std::string_view word : Words(Text)) {
    int hour, minute, second;
    if (word.find(':') != std::string_view::npos) {
      if (parts.Hour >= 0 || !ReadTime(word, hour, minute, second)) return 0;
      parts.Hour = hour;
      parts.Minute = minute;
      parts.Second = second;
    } else if (const int month = MonthOf(word); month != 0 && parts.Month == 0) {
      parts.Month = month;
    } else if (AllDigits(word)) {
      if (word.size() <= 2 && parts.Day == 0) {
        parts.Day = StrToIntDef(word, 0);
      } else if (parts.Year == 0 && (word.size() == 2 || word.size() == 4)) {
        const int year = StrToIntDef(word, 0);
        parts.Year = word.size() == 4 ? year : year < 50 ? 2000 + year : 1900 + year;
      } else {
        return 0;
      }
    } else if (ReadOffset(word, offset) || ReadZoneName(word, offset)) {
      if (zoneSeen) return 0;
      zoneSeen = true;
    } else if (!AllLetters(word) || parts.Day != 0 || parts.Month != 0) {
      return 0;  // only the weekday comes before the date
    }
  }
  if (parts.Hour < 0 || parts.Year == 0) return 0;
  TDateTime local;
  if (!TryEncodeDateTime(parts, local)) return 0;
  return IncMinute(local, -offset);
}

}  // namespace qb
