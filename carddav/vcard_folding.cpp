#include "carddav/vcard_folding.h"

#include "caldav/ical_text.h"
#include "platform/rtl/text.h"

namespace qb {

namespace {
constexpr size_t kLineUnits = 75;
}  // namespace

void AppendFoldedLine(std::string& Out, std::string_view Line) {
  const bool quotedPrintable = IsQuotedPrintableLine(Line);
  if (const size_t colon = Line.find(':'); quotedPrintable && colon != std::string_view::npos)
    while (Line.size() > colon + 1 && Line.back() == '=') Line.remove_suffix(1);
  size_t pos = 0;
  bool first = true;
  for (;;) {
    const size_t budget = first ? kLineUnits : kLineUnits - 1;
    size_t end = pos;
    size_t units = 0;
    while (end < Line.size()) {
      if (static_cast<unsigned char>(Line[end]) < 0x80) {  // ASCII: one byte, one unit
        if (units + 1 > budget) break;
        ++units;
        ++end;
        continue;
      }
      size_t next = end;
      const char32_t cp = NextCodePoint(Line, next);
      const size_t width = cp >= 0x10000 ? 2 : 1;
      if (units + width > budget) break;
      units += width;
      end = next;
    }
    // Backing off one escape can end the piece at the "=" before it ("=====" in a broken value);
    // a piece that is all such a run is rather made longer.
    auto cutsEscape = [&] {
      return end < Line.size() && (Line[end - 1] == '=' || (end - pos >= 2 && Line[end - 2] == '='));
    };
    while (quotedPrintable && end - pos > 2 && cutsEscape()) end -= Line[end - 1] == '=' ? 1 : 2;
    while (quotedPrintable && cutsEscape()) NextCodePoint(Line, end);
    if (!first) Out += ' ';
    Out.append(Line.substr(pos, end - pos));
    Out += "\r\n";
    if (end >= Line.size()) return;
    pos = end;
    first = false;
  }
}

}  // namespace qb
