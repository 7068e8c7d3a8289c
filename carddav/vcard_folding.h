#pragma once
// Folding of vCard content lines into physical lines:
//
//   NOTE:A long note that goes on and on and is folded after seventy-five units
//    of text; the continuation starts with a blank.
//
// Unfolding is the one of iCalendar text (UnfoldICalText, caldav/ical_text.h), which also joins
// the quoted-printable soft line breaks of vCard 2.1.

#include <string>
#include <string_view>

namespace qb {

// Appends Line as physical lines, each ended by CR LF: at most 75 UTF-16 code units each, a
// continuation beginning with one blank. A character is never cut, and a quoted-printable line
// is never cut right after "=" or inside an "=XX" escape, so that its pieces cannot be taken
// for soft line breaks (in a broken value whose run of "=" leaves no other cut, the physical line
// grows past the run instead). For the same reason a quoted-printable line never ends with "=": its
// trailing "=" (a soft line break before nothing, which reading drops) is left out, so that the
// line after it is not read as its continuation.
void AppendFoldedLine(std::string& Out, std::string_view Line);

}  // namespace qb
