#include "caldav/ical_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/encodings.h"
#include "foundation/ical_values.h"
#include "platform/rtl/text.h"

namespace qb {
namespace {

std::string_view WithoutTrailingBlanks(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

TDateTime RoundToSecond(TDateTime Value) {
  const int64_t ms = MilliSecondsOf(Value) + 500;
  const int64_t seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);  // rounded half up
  return DateTimeFromMilliSeconds(seconds * 1000);
}

// Calls Visit(name, value, text) for each parameter of the line: its name, its value as written
// (quotes kept) and the whole parameter text.
template <typename F>
void ForEachParam(std::string_view Line, F Visit) {
  const size_t colon = ICalValueColon(Line);
  const std::string_view head = Line.substr(0, colon);
  size_t pos = head.find(';');
  while (pos != std::string_view::npos && pos < head.size()) {
    size_t end = pos + 1;
    bool quoted = false;
    while (end < head.size() && (quoted || head[end] != ';')) {
      if (head[end] == '"') quoted = !quoted;
      ++end;
    }
    const std::string_view param = head.substr(pos + 1, end - pos - 1);
    const size_t eq = param.find('=');
    if (eq == std::string_view::npos) Visit(param, std::string_view{}, param);
    else Visit(param.substr(0, eq), param.substr(eq + 1), param);
    pos = end;
  }
}

// The physical lines of a text, as NextPhysicalLine gives them (a CR, an LF or CR LF ends a
// line), found by searching: the next LF is searched once and kept, and only the stretch before
// it is searched for a CR, so that a text of any line ends is read in one pass.
class TPhysicalLines {
 public:
  explicit TPhysicalLines(std::string_view Text) : FText(Text) {}

  bool Next(std::string_view& Line) {
    if (FPos >= FText.size()) return false;
    if (FNextLF == std::string_view::npos || FNextLF < FPos) {
      const void* lf = std::memchr(FText.data() + FPos, '\n', FText.size() - FPos);
      FNextLF = lf ? static_cast<size_t>(static_cast<const char*>(lf) - FText.data()) : FText.size();
    }
    const void* cr = std::memchr(FText.data() + FPos, '\r', FNextLF - FPos);
    const size_t end = cr ? static_cast<size_t>(static_cast<const char*>(cr) - FText.data()) : FNextLF;
    Line = FText.substr(FPos, end - FPos);
    FPos = end;
    if (FPos < FText.size() && FText[FPos] == '\r') ++FPos;
    if (FPos < FText.size() && FText[FPos] == '\n') ++FPos;
    return true;
  }

 private:
  std::string_view FText;
  size_t FPos = 0;
  // The next LF at or after FPos, or the text's end; not searched yet while npos, stale while
  // below FPos.
  size_t FNextLF = std::string_view::npos;
};

// Most lines differ from a name in their first character: compared alone (without regard to
// case for letters, and never rejecting a line that starts with the name), it spares the whole
// comparison.
bool SameFirstCharacter(std::string_view Line, std::string_view Name) {
  return !Line.empty() && !Name.empty() && (Line.front() | 0x20) == (Name.front() | 0x20);
}

// The line's value, a quoted-printable one decoded, still escaped.
std::string EscapedValue(std::string_view Line) {
  const size_t colon = ICalValueColon(Line);
  const std::string_view value = colon == std::string_view::npos ? Line : Line.substr(colon + 1);
  if (IsQuotedPrintableLine(Line)) return BytesToUtf8(DecodeQuotedPrintableBytes(value));
  return std::string(value);
}

}  // namespace

std::string FormatICalDateTime(TDateTime Value) {
  const TDateTimeParts p = DecodeDateTime(RoundToSecond(Value));
  if (p.Year < 0 || p.Year > 9999) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", p.Year, p.Month, p.Day, p.Hour,
                  p.Minute, p.Second);
    return text;
  }
  // Every new resource's name holds one, so it is written digit by digit.
  std::string text = "00000000T000000";
  const auto put = [&text](size_t end, int value, int digits) {
    for (; digits > 0; --digits, value /= 10) text[--end] = static_cast<char>('0' + value % 10);
  };
  put(4, p.Year, 4);
  put(6, p.Month, 2);
  put(8, p.Day, 2);
  put(11, p.Hour, 2);
  put(13, p.Minute, 2);
  put(15, p.Second, 2);
  return text;
}

std::string FormatICalDate(TDateTime Value) {
  const TDateTimeParts p = DecodeDateTime(DateOf(Value));
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", p.Year, p.Month, p.Day);
  return text;
}

bool HasTimeOfDay(TDateTime Value) { return TimeOf(RoundToSecond(Value)) != 0; }

std::string EscapeICalText(std::string_view Text) {
  std::string result;
  result.reserve(Text.size() + 8);
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '\r') {
      if (i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
      result += "\\n";
    } else if (c == '\n') {
      result += "\\n";
    } else if (c == '\\' || c == ';' || c == ',') {
      result += '\\';
      result += c;
    } else {
      result += c;
    }
  }
  return result;
}

std::string UnescapeICalText(std::string_view Text) {
  std::string result;
  result.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\\') {
      result += Text[i];
    } else if (i + 1 < Text.size()) {
      const char next = Text[++i];
      if (next == 'n' || next == 'N') result += "\r\n";
      else result += next;
    }
  }
  return result;
}

std::string GetICalValue(std::string_view Line) { return UnescapeICalText(EscapedValue(Line)); }

std::vector<std::string> GetICalValues(std::string_view Line) {
  const std::string value = EscapedValue(Line);
  std::vector<std::string> values;
  size_t start = 0;
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] == '\\') {
      ++i;
    } else if (i == value.size() || value[i] == ',') {
      values.push_back(UnescapeICalText(std::string_view(value).substr(start, i - start)));
      start = i + 1;
    }
  }
  return values;
}

std::string GetICalParams(std::string_view Line) {
  const size_t colon = ICalValueColon(Line);
  const size_t semicolon = Line.find(';');
  if (semicolon == std::string_view::npos || (colon != std::string_view::npos && colon < semicolon))
    return "";
  return std::string(Line.substr(semicolon + 1, colon == std::string_view::npos ? std::string_view::npos
                                                                                 : colon - semicolon - 1));
}

std::string GetICalParam(std::string_view Line, std::string_view Name) {
  std::string result;
  bool found = false;
  ForEachParam(Line, [&](std::string_view name, std::string_view value, std::string_view) {
    if (found || !SameText(name, Name)) return;
    found = true;
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    result = value;
  });
  return result;
}

std::string ICalParamsWithout(std::string_view Line, std::initializer_list<std::string_view> Dropped) {
  std::string params;
  ForEachParam(Line, [&](std::string_view name, std::string_view, std::string_view text) {
    for (std::string_view dropped : Dropped)
      if (SameText(name, dropped)) return;
    params += ';';
    params += text;
  });
  return params;
}

bool IsQuotedPrintableLine(std::string_view Line) {
  bool result = false;
  ForEachParam(Line, [&](std::string_view name, std::string_view value, std::string_view) {
    if (value.empty() ? SameText(name, "QUOTED-PRINTABLE")
                      : SameText(name, "ENCODING") && SameText(value, "QUOTED-PRINTABLE"))
      result = true;
  });
  return result;
}

TDateTime ParseICalDateTime(std::string_view Line) { return ICalPropDateTime(Line, false); }

bool IsICalProperty(std::string_view Line, std::string_view Name) {
  if (Line.size() <= Name.size() || !SameFirstCharacter(Line, Name) || !StartsText(Name, Line)) return false;
  const char next = Line[Name.size()];
  if (next == ':') return true;
  return next == ';' && ICalValueColon(Line) != std::string_view::npos;
}

bool IsICalBegin(std::string_view Line, std::string_view Component) {
  return SameFirstCharacter(Line, "B") && StartsText("BEGIN:", Line) &&
         SameText(WithoutTrailingBlanks(Line.substr(6)), Component);
}

bool IsICalEnd(std::string_view Line, std::string_view Component) {
  return SameFirstCharacter(Line, "E") && StartsText("END:", Line) &&
         SameText(WithoutTrailingBlanks(Line.substr(4)), Component);
}

bool ParseICalDurationSeconds(std::string_view Value, int64_t& Seconds) {
  bool negative = false;
  if (!Value.empty() && (Value.front() == '-' || Value.front() == '+')) {
    negative = Value.front() == '-';
    Value.remove_prefix(1);
  }
  if (Value.empty() || Value.front() != 'P') return false;
  int64_t total = 0, digits = 0;
  bool haveDigits = false, haveUnit = false;
  for (char c : Value.substr(1)) {
    if (c >= '0' && c <= '9') {
      if (digits > 100000000) return false;  // beyond any calendar's reach
      digits = digits * 10 + (c - '0');
      haveDigits = true;
      continue;
    }
    int64_t unit = 0;
    switch (c) {
      case 'W': unit = 7 * SecsPerDay; break;
      case 'D': unit = SecsPerDay; break;
      case 'H': unit = 3600; break;
      case 'M': unit = 60; break;
      case 'S': unit = 1; break;
      case 'T': break;
      default: return false;
    }
    if (unit != 0) {
      if (!haveDigits) return false;
      total += digits * unit;
      haveUnit = true;
    }
    digits = 0;
    haveDigits = false;
  }
  if (!haveUnit || haveDigits) return false;
  Seconds = negative ? -total : total;
  return true;
}

std::vector<std::string> UnfoldICalText(std::string_view Text) {
  std::vector<std::string> lines;
  lines.reserve(std::count(Text.begin(), Text.end(), '\n') + 1);
  bool softBreak = false;  // the last line is quoted-printable and ended with "="
  TPhysicalLines physical(Text);
  std::string_view line;
  while (physical.Next(line)) {
    if (softBreak) {
      lines.back() += line;
    } else if (!lines.empty() && !line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      lines.back() += line.substr(1);
    } else if (!line.empty()) {
      lines.emplace_back(line);
    } else {
      continue;
    }
    std::string& last = lines.back();
    softBreak = !last.empty() && last.back() == '=' && IsQuotedPrintableLine(last);
    if (softBreak) last.pop_back();
  }
  return lines;
}

size_t ICalComponentEnd(const std::vector<std::string>& Lines, size_t Begin) {
  int depth = 0;
  for (size_t i = Begin + 1; i < Lines.size(); ++i) {
    if (IsICalProperty(Lines[i], "BEGIN")) {
      ++depth;
    } else if (IsICalProperty(Lines[i], "END")) {
      if (depth == 0) return i;
      --depth;
    }
  }
  return Lines.size();
}

TICalItemKind ICalItemKind(std::string_view Text) {
  size_t pos = 0;
  while (pos < Text.size()) {
    const std::string_view line = NextPhysicalLine(Text, pos);
    if (IsICalBegin(line, "VEVENT")) return TICalItemKind::ikEvent;
    if (IsICalBegin(line, "VTODO")) return TICalItemKind::ikTask;
  }
  return TICalItemKind::ikNone;
}

}  // namespace qb
