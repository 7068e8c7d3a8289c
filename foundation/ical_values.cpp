#include "foundation/ical_values.h"

#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "foundation/time_conversions.h"

namespace qb {
namespace {

// Characters [first, first + count) counted from 1, cut short at the end of the text.
std::string_view Copy(std::string_view s, size_t first, size_t count) {
  return first - 1 < s.size() ? s.substr(first - 1, count) : std::string_view{};
}

int Number(std::string_view digits) {
  int value = 0;
  if (digits.empty()) throw EConvertError("Invalid number in date-time value");
  for (char c : digits) {
    if (c < '0' || c > '9') throw EConvertError("Invalid number in date-time value");
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::string_view NextPhysicalLine(std::string_view Text, size_t& Pos) {
  const size_t start = Pos;
  while (Pos < Text.size() && Text[Pos] != '\r' && Text[Pos] != '\n') ++Pos;
  const std::string_view line = Text.substr(start, Pos - start);
  if (Pos < Text.size() && Text[Pos] == '\r') ++Pos;
  if (Pos < Text.size() && Text[Pos] == '\n') ++Pos;
  return line;
}

size_t ICalValueColon(std::string_view line) {
  bool inParameters = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"' && inParameters) quoted = !quoted;
    else if (c == ';' && !quoted) inParameters = true;
    else if (c == ':' && !quoted) return i;
  }
  return std::string_view::npos;
}

TDateTime StrToICalDate(std::string_view Value) {
  if (Value.size() < 8) return 0;
  const bool dashed = Value.find('-') == 4;
  const int year = Number(Copy(Value, 1, 4));
  const int month = Number(dashed ? Copy(Value, 6, 2) : Copy(Value, 5, 2));
  const int day = Number(dashed ? Copy(Value, 9, 2) : Copy(Value, 7, 2));
  return EncodeDate(year, month, day);
}

TDateTime StrToICalTime(std::string_view Value) {
  if (Value.size() < 6) return 0;
  int hour = Number(Copy(Value, 1, 2));
  if (hour == 24) hour = 0;
  const bool colons = Value.find(':') == 2;
  const int minute = Number(colons ? Copy(Value, 4, 2) : Copy(Value, 3, 2));
  const int second = Number(colons ? Copy(Value, 7, 2) : Copy(Value, 5, 2));
  return EncodeTime(hour, minute, second, 0);
}

TDateTime StrToICalDuration(std::string_view Value) {
  TDateTime result = 0;
  std::string digits;
  for (char c : Value) {
    if (c >= '0' && c <= '9') {
      digits += c;
      continue;
    }
    double unit = 0;
    switch (c) {
      case 'W': unit = 7; break;
      case 'D': unit = 1; break;
      case 'H': unit = 1.0 / 24; break;
      case 'M': unit = 1.0 / 1440; break;
      case 'S': unit = 1.0 / 86400; break;
    }
    if (unit != 0) {
      int64_t count = 0;
      if (!TryStrToInt64(digits, count)) throw EConvertError("Invalid duration value");
      result += static_cast<double>(count) * unit;
    }
    digits.clear();
  }
  return result;
}

TDateTime StrToICalDateTime(std::string_view Value, bool ToLocal) {
  if (Value.empty()) return 0;
  try {
    if (const size_t p = Value.find('P'); p != std::string_view::npos) {
      const TDateTime duration = StrToICalDuration(Value.substr(p + 1));
      return Value.front() == '-' ? -duration : duration;
    }
    TDateTime result;
    if (const size_t t = Value.find('T'); t != std::string_view::npos) {
      // Composed as in EncodeDateTime: before 1899-12-30 the time of day counts away from zero.
      const TDateTime date = StrToICalDate(Value);
      const TDateTime time = StrToICalTime(Value.substr(t + 1));
      result = date < 0 ? date - time : date + time;
    } else if (Value.size() == 8 || Value.size() == 10) {
      result = StrToICalDate(Value);
    } else {
      result = StrToICalTime(Value);
    }
    if (ToLocal && Value.find('Z') != std::string_view::npos) result = UTCToLocalDateTime(result);
    return result;
  } catch (const EConvertError&) {
    return 0;
  }
}

std::string ICalPropName(std::string_view Line) {
  const size_t colon = ICalValueColon(Line);
  if (colon == std::string_view::npos) return "";
  return UpperCase(Line.substr(0, std::min(colon, Line.find(';'))));
}

std::string ICalPropValue(std::string_view Line) {
  const size_t colon = ICalValueColon(Line);
  return std::string(colon == std::string_view::npos ? Line : Line.substr(colon + 1));
}

TDateTime ICalPropDateTime(std::string_view Line, bool ToLocal) {
  return StrToICalDateTime(ICalPropValue(Line), ToLocal);
}

}  // namespace qb
