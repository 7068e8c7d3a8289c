#include "foundation/xml_entities.h"

#include <cstring>

#include "platform/rtl/text.h"

namespace qb {
namespace {

// The highest code point a character reference may name.
constexpr char32_t kMaxCodePoint = 0x10FFFF;
// A named entity's body ends at the first ';' among the 7 characters after the '&'.
constexpr size_t kNamedEntityWindow = 7;

int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether XML 1.0 lets a document hold the character (its production Char): TAB, LF, CR and
// every code point from U+0020 on but the surrogates, U+FFFE and U+FFFF. A reference to any
// other code (NUL, the other controls, a lone surrogate) names no character.
bool IsXMLChar(char32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= kMaxCodePoint);
}

// A character reference at s[amp] ("&#65;", "&#x1F600;"): its length up to and including the ';',
// or 0 when the text there is none (no digits, no ';' after them, or a code that is no XML
// character).
size_t CharacterReference(std::string_view s, size_t amp, char32_t& cp) {
  size_t pos = amp + 2;
  bool hex = pos < s.size() && s[pos] == 'x';
  if (hex) ++pos;
  size_t first = pos;
  uint32_t value = 0;
  for (int digit; pos < s.size() && (digit = DigitValue(s[pos], hex)) >= 0; ++pos) {
    value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
    if (value > kMaxCodePoint) return 0;
  }
  if (pos == first || pos >= s.size() || s[pos] != ';' || !IsXMLChar(value)) return 0;
  cp = value;
  return pos + 1 - amp;
}

// A predefined entity at s[amp] ("&amp;" ...): its length including the ';', or 0.
size_t NamedEntity(std::string_view s, size_t amp, char& c) {
  std::string_view window = s.substr(amp + 1, kNamedEntityWindow);
  size_t semicolon = window.find(';');
  if (semicolon == std::string_view::npos) return 0;
  std::string_view body = window.substr(0, semicolon);
  if (body == "amp") c = '&';
  else if (body == "lt") c = '<';
  else if (body == "gt") c = '>';
  else if (body == "apos") c = '\'';
  else if (body == "quot") c = '"';
  else return 0;
  return body.size() + 2;
}

}  // namespace

void XMLDecode(std::string& s, bool crlfToLF) {
  if (s.find('&') == std::string::npos && (!crlfToLF || s.find('\r') == std::string::npos)) return;
  // Every entity is at least as long as the UTF-8 bytes it stands for, so the output never
  // overtakes the input and is written over it.
  size_t read = 0, write = 0;
  const size_t n = s.size();
  while (read < n) {
    char c = s[read];
    if (c == '&' && read + 1 < n) {
      size_t length = 0;
      if (s[read + 1] == '#') {
        char32_t cp = 0;
        length = CharacterReference(s, read, cp);
        if (length > 0) {
          std::string bytes = CodePointToUtf8(cp);
          std::memcpy(&s[write], bytes.data(), bytes.size());
          write += bytes.size();
        }
      } else {
        char decoded = 0;
        length = NamedEntity(s, read, decoded);
        if (length > 0) s[write++] = decoded;
      }
      if (length > 0) {
        read += length;
        continue;
      }
    } else if (c == '\r' && crlfToLF && read + 1 < n && s[read + 1] == '\n') {
      ++read;  // the LF that follows is copied next
      continue;
    }
    s[write++] = c;
    ++read;
  }
  s.resize(write);
}

void AppendXMLEncoded(std::string& out, std::string_view s, bool escapeApostrophe) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'':
        if (escapeApostrophe) out += "&apos;";
        else out += c;
        break;
      case '\t':
      case '\n':
      case '\r': out += c; break;
      default:
        // Bytes of multi-byte UTF-8 characters are above 127 and stay.
        if (static_cast<unsigned char>(c) >= 32) out += c;
    }
  }
}

std::string XMLEncode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  AppendXMLEncoded(out, s);
  return out;
}

}  // namespace qb
