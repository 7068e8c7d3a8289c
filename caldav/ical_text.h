#pragma once
// The content lines of an iCalendar resource (RFC 5545) as the calendar items edit them: the
// text split into unfolded lines, the parts of one line, the TEXT escapes, and the date-time and
// duration forms the items write.
//
//   DESCRIPTION;ENCODING=QUOTED-PRINTABLE:caf=C3=A9 au lait, =
//   vers midi
//   SUMMARY;LANGUAGE=de:Besprechung\, Raum 4\nbitte p=C3=BCnktlich
//    (a line that starts with a blank or a TAB continues the one before)
//   ^ name ^ parameters             ^ value

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date_time.h"
#include "platform/rtl/exception.h"
#include "foundation/ical_values.h"

namespace qb {

// A calendar text that cannot be read or written: empty, or without the component an item needs.
class EICalError : public Exception {
  using Exception::Exception;
};

// "yyyymmddThhnnss", the time always written (a DATE-TIME value, RFC 5545 3.3.5), rounded to
// the nearest second.
std::string FormatICalDateTime(TDateTime Value);
// "yyyymmdd" of the value's date (a DATE value).
std::string FormatICalDate(TDateTime Value);
// Whether the value, rounded to the second as FormatICalDateTime writes it, has a time of day
// other than 00:00:00.
bool HasTimeOfDay(TDateTime Value);

// A TEXT value (RFC 5545 3.3.11): "\" "," ";" escaped with "\", every line break (CR LF, CR or
// LF) written as "\n".
std::string EscapeICalText(std::string_view Text);
// "\\" becomes "\", "\n" and "\N" a CR LF, every other "\" is dropped ("\," is ",").
std::string UnescapeICalText(std::string_view Text);

// The value of a line, unescaped as TEXT; a quoted-printable value (a parameter says so) is
// decoded first and its bytes read as UTF-8 (Windows-1252 where they are not).
std::string GetICalValue(std::string_view Line);
// The values of a list-valued TEXT line (CATEGORIES), split at every "," that is not escaped,
// each unescaped as GetICalValue does: "Kunden\, extern,Team" gives "Kunden, extern" and "Team".
std::vector<std::string> GetICalValues(std::string_view Line);
// The text between the first ";" and the value ":" when the ";" comes first, else "".
std::string GetICalParams(std::string_view Line);
// One parameter's value by name (without regard to case), its double quotes removed; "" when
// the line has no such parameter.
std::string GetICalParam(std::string_view Line, std::string_view Name);
// The line's parameters as written, each with its leading ";", less those named in Dropped
// (without regard to case): what a line rewritten with a new value keeps.
std::string ICalParamsWithout(std::string_view Line, std::initializer_list<std::string_view> Dropped);
// Whether the line's parameters say its value is quoted-printable (ENCODING=QUOTED-PRINTABLE,
// or the bare vCalendar 1.0 form QUOTED-PRINTABLE).
bool IsQuotedPrintableLine(std::string_view Line);
// The line's value as a date-time as written (no zone conversion); 0 when it is none.
TDateTime ParseICalDateTime(std::string_view Line);
// Whether the line's name is Name (an upper-case name), without allocating.
bool IsICalProperty(std::string_view Line, std::string_view Name);
// Whether the line is "BEGIN:<Component>" (or "END:<Component>"), without regard to case;
// trailing blanks are ignored.
bool IsICalBegin(std::string_view Line, std::string_view Component);
bool IsICalEnd(std::string_view Line, std::string_view Component);

// A duration value ("-P1DT2H", "PT15M", "P2W") in whole seconds, negative before the start; the
// units W, D, H, M (minutes) and S count wherever they stand. False when the text is no duration.
bool ParseICalDurationSeconds(std::string_view Value, int64_t& Seconds);

// The text split into content lines (CR LF, CR or LF end a line; empty lines are dropped) and
// unfolded: a line that starts with a blank or a TAB continues the one before, less that
// character; within a quoted-printable property a line that ends with "=" (a soft line break)
// continues with the next line whole. No other line is joined.
std::vector<std::string> UnfoldICalText(std::string_view Text);

// The index of the END line that closes the component whose BEGIN line is at Begin, counting
// nested components; Lines.size() when the text ends first.
size_t ICalComponentEnd(const std::vector<std::string>& Lines, size_t Begin);

// The kind of a calendar resource: that of its first "BEGIN:VEVENT" or "BEGIN:VTODO" line.
enum class TICalItemKind { ikNone, ikEvent, ikTask };
TICalItemKind ICalItemKind(std::string_view Text);

}  // namespace qb
