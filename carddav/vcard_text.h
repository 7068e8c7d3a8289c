#pragma once
// The text rules of vCard values: backslash escapes of TEXT values, the date form of the
// contact code, the reading and writing of 8-bit value bytes by their CHARSET, and the
// quoted-printable form of a vCard 2.1 value.

#include <string>
#include <string_view>

#include "foundation/date_time.h"

namespace qb {

// Backslashes doubled, line breaks (CR LF, a lone CR or LF, LF CR) as "\n", commas as "\,",
// semicolons as "\;" (so that a ";" stays inside its part of a structured value); colons stay.
std::string EscapeVCardText(std::string_view S);

// The same for a vCard 2.1 value, which knows no escape for commas or line breaks: both stay (the
// line is written quoted-printable, a line break as =0D=0A). A ";" is escaped, the one escape the
// version has, so that it stays inside its value; backslashes are doubled, as the card's readers,
// this one too, take "\\" for one, and a lone one before an "n" would read back as a line break.
std::string EscapeVCard21Text(std::string_view S);

// "\\" becomes one backslash, "\n" and "\N" a CR LF, "\," a comma, "\;" a semicolon; any other
// backslash sequence ("\:") stays as it is written.
std::string UnescapeVCardText(std::string_view S);

// Basic: "yyyymmdd", else "yyyy-mm-dd"; when Value has a time of day, "T", the time ("hhnnss" or
// "hh:nn:ss") and a literal "Z" follow. The time is written as it is: no conversion to UTC.
std::string FormatVCardDateTime(TDateTime Value, bool Basic);

// 8-bit bytes in the named character set as UTF-8. No name or UTF-8: valid UTF-8 stays and
// other bytes are read as Windows-1252 (which also stands in for ISO-8859-1 and US-ASCII);
// another set is converted by the C library, and a set it does not know, or bytes that are not
// valid in it, are read like UTF-8.
std::string DecodeCharset(std::string_view Bytes, std::string_view Charset);

// UTF-8 text as bytes of the named character set (converted by the C library); false when the
// set is unknown or cannot hold the text. No name stands for ASCII, UTF-8 for the text itself.
bool EncodeCharset(std::string_view Text, std::string_view Charset, std::string& Bytes);

// The quoted-printable form of a value's bytes: printable ASCII other than "=" stays, and so
// does a blank or TAB that does not end the value; every other byte, a line break's CR and LF
// included, is "=" and two upper-case hexadecimal digits. There are no soft line breaks: the
// folding of the line adds them.
std::string EncodeQuotedPrintableValue(std::string_view Bytes);

}  // namespace qb
