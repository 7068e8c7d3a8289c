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

// The moment that parts in the zone Offset (minutes ahead of UTC) name; 0 when it does not exist.
TDateTime ToUTC(const TDateTimeParts& Parts, int Offset) {
  if (Parts.Hour < 0 || Parts.Year == 0) return 0;
  TDateTime local;
  if (!TryEncodeDateTime(Parts, local)) return 0;
  return IncMinute(local, -Offset);
}

// Whether Text[At..] holds Word in any case.
bool LettersAt(std::string_view Text, size_t At, std::string_view Word) {
  return SameText(Text.substr(At, Word.size()), Word);
}

// The number that the Count digits at Text[At] write; -1 when one is no digit.
int DigitsAt(std::string_view Text, size_t At, size_t Count) {
  int value = 0;
  for (size_t i = At; i < At + Count; ++i) {
    if (Text[i] < '0' || Text[i] > '9') return -1;
    value = value * 10 + (Text[i] - '0');
  }
  return value;
}

constexpr std::string_view kWeekdays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

// The form nearly every server writes, every field at its place:
//   Sun, 06 Nov 1994 08:49:37 GMT
// Read in place; false for any other text, which the general reading decides (a month name
// or a zone where the weekday stands is taken for what it is there). A date that does not
// exist (day 00, hour 24) is read here and gives 0, as the general reading gives it.
bool ReadFixedForm(std::string_view Text, TDateTime& Moment) {
  if (Text.size() != 29 || Text[3] != ',' || Text[4] != ' ' || Text[7] != ' ' || Text[11] != ' ' ||
      Text[16] != ' ' || Text[19] != ':' || Text[22] != ':' || Text[25] != ' ' || !LettersAt(Text, 26, "gmt"))
    return false;
  const auto isWeekday = [Text](std::string_view day) { return LettersAt(Text, 0, day); };
  if (std::none_of(std::begin(kWeekdays), std::end(kWeekdays), isWeekday)) return false;
  TDateTimeParts parts;
  for (size_t i = 0; i < kMonths.size() && parts.Month == 0; ++i)
    if (LettersAt(Text, 8, kMonths[i])) parts.Month = static_cast<int>(i) + 1;
  parts.Day = DigitsAt(Text, 5, 2);
  parts.Year = DigitsAt(Text, 12, 4);
  parts.Hour = DigitsAt(Text, 17, 2);
  parts.Minute = DigitsAt(Text, 20, 2);
  parts.Second = DigitsAt(Text, 23, 2);
  if (parts.Month == 0 || parts.Day < 0 || parts.Year < 0 || parts.Hour < 0 || parts.Minute < 0 || parts.Second < 0)
    return false;
  Moment = ToUTC(parts, 0);
  return true;
}

}  // namespace

TDateTime HTTPDateToUTC(std::string_view Text) {
  if (TDateTime moment; ReadFixedForm(Text, moment)) return moment;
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
  return ToUTC(parts, offset);
}

}  // namespace qb
