#include "carddav/vcard_folding.h"

#include <algorithm>

#include "carddav/vcard_field.h"
#include "foundation/ical_values.h"
#include "platform/rtl/text.h"

namespace qb {

namespace {

// The second to fourth byte of a UTF-8 character.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::vector<TVCardLine> SplitVCardLines(std::string_view Text) {
  std::vector<TVCardLine> lines;
  bool softBreak = false;  // the last line is quoted-printable and ended with "="
  size_t pos = 0;
  while (pos < Text.size()) {
    const std::string_view line = NextPhysicalLine(Text, pos);
    const bool continues = !lines.empty() && !line.empty() && (line.front() == ' ' || line.front() == '\t');
    if (softBreak || continues) {
      TVCardLine& last = lines.back();
      last.Text += softBreak ? line : line.substr(1);
      last.Physical += last.BlankLines;
      last.BlankLines.clear();
      last.Physical.append(line).append("\r\n");
    } else if (!line.empty()) {
      lines.push_back({std::string(line), std::string(line) + "\r\n", {}});
    } else {
      if (!lines.empty()) lines.back().BlankLines += "\r\n";
      continue;
    }
    std::string& last = lines.back().Text;
    softBreak = !last.empty() && last.back() == '=' && NamesQuotedPrintable(last);
    if (softBreak) last.pop_back();
  }
  return lines;
}

void AppendFoldedLine(std::string& Out, std::string_view Line, TVCardFolding Folding) {
  const size_t colon = ICalValueColon(Line);
  const bool quotedPrintable = colon != std::string_view::npos && NamesQuotedPrintable(Line);
  if (quotedPrintable)
    while (Line.size() > colon + 1 && Line.back() == '=') Line.remove_suffix(1);
  const bool softBreaks = quotedPrintable && Folding == TVCardFolding::vfSoftBreaks;
  size_t pos = 0;
  bool first = true;
  for (;;) {
    const size_t budget = first || softBreaks ? kVCardLineOctets : kVCardLineOctets - 1;
    size_t end = std::min(Line.size(), pos + budget);
    size_t cut = end;
    while (cut < Line.size() && cut > pos && IsContinuationByte(Line[cut])) --cut;
    if (cut > pos) end = cut;  // else no character starts within the budget (not UTF-8)
    // A reader knows a soft line break only once it has read the parameters that make the line
    // quoted-printable.
    const size_t floor = first && softBreaks ? colon + 1 : pos;
    end = std::max(end, floor);
    // After a soft line break the next line goes on whole; one that began with a blank could
    // still be taken for a folded one by a reader that unfolds first.
    while (softBreaks && end < Line.size() && end > floor + 1 && (Line[end] == ' ' || Line[end] == '\t')) --end;
    // Backing off one escape can end the piece at the "=" before it ("=====" in a broken value);
    // a piece that is all such a run is rather made longer.
    auto cutsEscape = [&] {
      return end < Line.size() && (Line[end - 1] == '=' || (end - pos >= 2 && Line[end - 2] == '='));
    };
    while (quotedPrintable && end > floor + 2 && cutsEscape()) end -= Line[end - 1] == '=' ? 1 : 2;
    while (quotedPrintable && cutsEscape()) NextCodePoint(Line, end);
    if (!first && !softBreaks) Out += ' ';
    Out.append(Line.substr(pos, end - pos));
    if (end >= Line.size()) {
      Out += "\r\n";
      return;
    }
    Out += softBreaks ? "=\r\n" : "\r\n";
    pos = end;
    first = false;
  }
}

}  // namespace qb
