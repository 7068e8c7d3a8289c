#pragma once
// Readers of the value syntax that iCalendar and vCard content lines share: dates, times,
// date-times with an optional UTC designator, durations, and the name and value of a raw line.
//
//   DTSTART;TZID="(UTC+01:00) Amsterdam":20240115T103000
//   ^ name  ^ parameters                 ^ value
//
// Results are date-times (durations: signed day counts). The public readers never raise: a value
// they cannot read gives 0, which callers take as "no date".

#include <array>
#include <string>
#include <string_view>

#include "foundation/date_time.h"

namespace qb {

// The iCalendar CLASS values, in this order.
inline constexpr std::array<std::string_view, 3> ClassValues = {"PUBLIC", "PRIVATE", "CONFIDENTIAL"};

// The element readers behind StrToICalDateTime. Each gives 0 for a text too short to hold its
// element and raises EConvertError for one that holds non-digits or a date or time that does not
// exist.
// YYYYMMDD or YYYY-MM-DD; characters after the date are ignored.
TDateTime StrToICalDate(std::string_view Value);
// HHMMSS or HH:MM:SS on day 0; hour 24 is the same day's midnight; anything after is ignored.
TDateTime StrToICalTime(std::string_view Value);
// The sum of the digit runs before each upper-case W, D, H, M (always minutes) and S; any other
// character drops the digits collected so far. Not signed by itself.
TDateTime StrToICalDuration(std::string_view Value);

// A date, time, date-time or signed duration ("-PT15M"); 0 on any error. With ToLocal, a date or
// time holding "Z" is converted from UTC to local time.
TDateTime StrToICalDateTime(std::string_view Value, bool ToLocal);

// The physical line of Text that starts at Pos, without its line break; Pos moves past the break
// (CR LF, a lone CR or a lone LF).
std::string_view NextPhysicalLine(std::string_view Text, size_t& Pos);

// The position of the ":" that starts a content line's value: the first one outside double
// quotes, which only parameter values (after the first ";") can open; npos when there is none.
size_t ICalValueColon(std::string_view Line);
// The upper-cased name of a content line: the text before its first ";" or value ":"; "" for a
// line without a value ":". A ":" inside a double-quoted parameter value is not the value ":".
std::string ICalPropName(std::string_view Line);
// The text after the value ":" (the whole line when there is none).
std::string ICalPropValue(std::string_view Line);
// StrToICalDateTime of the line's value.
TDateTime ICalPropDateTime(std::string_view Line, bool ToLocal);

}  // namespace qb
