#pragma once
// Text helpers. All text is UTF-8 in std::string; legacy 8-bit bytes are read as Windows-1252
// only where they are not valid UTF-8.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

bool IsValidUtf8(std::string_view s);

// Appends the UTF-8 form of a code point (U+0000 to U+10FFFF, surrogates excluded; anything else
// becomes U+FFFD).
void AppendUtf8(std::string& out, char32_t cp);
std::string CodePointToUtf8(char32_t cp);

// Every byte as Windows-1252 (the five undefined bytes map to the C1 controls of the same value).
std::string Cp1252ToUtf8(std::string_view bytes);

// Valid UTF-8 sequences stay; any byte that starts no valid sequence is read as Windows-1252.
std::string BytesToUtf8(std::string_view bytes);

// UTF-8 to Windows-1252; characters it lacks become '?'.
std::string Utf8ToCp1252(std::string_view s);

// UTF-16 (little- or big-endian bytes, no BOM) to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian);
// UTF-8 to UTF-16 little-endian bytes, no BOM; what starts no valid sequence becomes U+FFFD.
std::string Utf8ToUtf16LeBytes(std::string_view s);

// The text of a file's bytes: by its BOM (UTF-8, UTF-16 LE/BE) when it has one, else BytesToUtf8.
std::string DecodeTextBytes(std::string_view bytes);

// Decodes one code point at s[pos]; advances pos. Invalid sequences give U+FFFD and advance by one.
char32_t NextCodePoint(std::string_view s, size_t& pos);

// ASCII case mapping and comparison (what the system's protocol keywords need).
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);
bool EndsText(std::string_view suffix, std::string_view s);
bool ContainsText(std::string_view s, std::string_view part);
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);

// Trimming of characters up to and including the space.
std::string Trim(std::string_view s);
// The same as a view of s.
std::string_view TrimView(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Decimal numbers: the whole text must be an optionally signed number (leading and trailing
// blanks are not accepted), else the default.
bool TryStrToInt64(std::string_view s, int64_t& value);
int64_t StrToInt64Def(std::string_view s, int64_t def);
int StrToIntDef(std::string_view s, int def);
std::string IntToStr(int64_t value);

// Calls line(view) for each line of text, split at CR LF, CR or LF; a line end at the very end
// starts no further line. The next CR and LF are each searched for once (profile files hold
// lines of hundreds of kilobytes).
template <typename TLine>
void ForEachLine(std::string_view text, const TLine& line) {
  size_t pos = 0, cr = text.find('\r'), lf = text.find('\n');
  while (pos < text.size()) {
    if (cr < pos) cr = text.find('\r', pos);
    if (lf < pos) lf = text.find('\n', pos);
    const size_t end = std::min({cr, lf, text.size()});
    line(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
}

std::vector<std::string> SplitString(std::string_view s, char separator);
std::string JoinStrings(const std::vector<std::string>& parts, std::string_view separator);
std::string StringReplace(std::string_view s, std::string_view from, std::string_view to);

}  // namespace qb
