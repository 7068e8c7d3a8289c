#pragma once
// The physical lines of vCard text. A content line longer than a physical line is folded:
//
//   NOTE:A long note that goes on and on and is folded after seventy-five octets
//    of text; the continuation starts with a blank.
//   NOTE;ENCODING=QUOTED-PRINTABLE:vCard 2.1 folds a quoted-printable value by soft line=
//    breaks instead, "=" at the end of the line; the next line continues it whole.
//
// Reading joins both kinds and keeps the physical lines of each content line, so that a line
// nobody changed is written back exactly as it came.

#include <string>
#include <string_view>
#include <vector>

namespace qb {

// The longest physical line written, in octets, CR LF not counted.
inline constexpr size_t kVCardLineOctets = 75;

// One content line of a vCard text.
struct TVCardLine {
  std::string Text;        // unfolded
  std::string Physical;    // the physical lines it was read from, each ended by CR LF
  std::string BlankLines;  // the empty lines that followed it, each as CR LF
};

// The text split into content lines: CR LF, CR or LF end a physical line; empty lines are no
// content lines; a line that starts with a blank or a TAB continues the one before, less that
// character; within a quoted-printable line (its parameters say so) a line that ends with "="
// (a soft line break) continues with the next line whole, less the "=".
std::vector<TVCardLine> SplitVCardLines(std::string_view Text);

enum class TVCardFolding {
  vfBlanks,      // a continuation begins with one blank: at most 74 more octets
  vfSoftBreaks,  // a piece ends with "=" (76 octets with it), the next one goes on whole
};

// Appends Line as physical lines, each ended by CR LF, of at most kVCardLineOctets octets (a
// soft line break's "=" comes on top). A UTF-8 character is never cut. A quoted-printable line
// is never cut right after "=" or inside an "=XX" escape, so that its pieces cannot be taken
// for soft line breaks or broken escapes (in a broken value whose run of "=" leaves no other
// cut, the physical line grows past the run instead), and its name and parameters are never
// cut by a soft line break, which a reader only knows for one once it has read them. For the
// same reason a quoted-printable line never ends with "=": its trailing "=" (a soft line break
// before nothing, which reading drops) is left out, so that the line after it is not read as
// its continuation.
void AppendFoldedLine(std::string& Out, std::string_view Line, TVCardFolding Folding = TVCardFolding::vfBlanks);

}  // namespace qb
