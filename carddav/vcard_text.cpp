#include "carddav/vcard_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "platform/rtl/text.h"

namespace qb {

namespace {

// Backslashes doubled, the characters of Escaped preceded by one; every line break (CR LF, a
// lone CR or LF, LF CR) is LineBreak.
std::string Escape(std::string_view S, std::string_view Escaped, std::string_view LineBreak) {
  std::string out;
  out.reserve(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    const char c = S[i];
    if (c == '\r' || c == '\n') {
      // CR LF and LF CR are one break each.
      const char pair = c == '\r' ? '\n' : '\r';
      if (i + 1 < S.size() && S[i + 1] == pair) ++i;
      out += LineBreak;
    } else if (c == '\\') {
      out += "\\\\";
    } else if (Escaped.find(c) != std::string_view::npos) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string EscapeVCardText(std::string_view S) { return Escape(S, ",;", "\\n"); }

std::string EscapeVCard21Text(std::string_view S) { return Escape(S, ";", "\r\n"); }

std::string UnescapeVCardText(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] != '\\' || i + 1 == S.size()) {
      out += S[i];
      continue;
    }
    const char next = S[i + 1];
    if (next == '\\') {
      out += '\\';
    } else if (next == 'n' || next == 'N') {
      out += "\r\n";
    } else if (next == ',' || next == ';') {
      out += next;
    } else {
      out += '\\';
      continue;
    }
    ++i;
  }
  return out;
}

std::string FormatVCardDateTime(TDateTime Value, bool Basic) {
  std::string text = FormatDateTime(Basic ? "yyyymmdd" : "yyyy-mm-dd", Value);
  // "T" and "Z" are added outside the pattern: "z" stands for milliseconds there.
  if (TimeOf(Value) != 0) text += "T" + FormatDateTime(Basic ? "hhnnss" : "hh:nn:ss", Value) + "Z";
  return text;
}

namespace {

// Converts through iconv; false when a set is unknown or the bytes are not valid in the first
// one or cannot be written in the second.
bool ConvertCharset(std::string_view bytes, const std::string& from, const std::string& to, std::string& out) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in(bytes);
  char* inPtr = in.data();
  size_t inLeft = in.size();
  out.clear();
  char buffer[1024];
  bool ok = true;
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  return ok;
}

}  // namespace

std::string DecodeCharset(std::string_view Bytes, std::string_view Charset) {
  const std::string name = UpperCase(Trim(Charset));
  if (name.empty() || name == "UTF-8" || name == "UTF8") return BytesToUtf8(Bytes);
  if (name == "WINDOWS-1252" || name == "CP1252" || name == "ISO-8859-1" || name == "LATIN1" ||
      name == "US-ASCII" || name == "ASCII")
    return Cp1252ToUtf8(Bytes);
  std::string converted;
  if (ConvertCharset(Bytes, name, "UTF-8", converted)) return converted;
  return BytesToUtf8(Bytes);
}

bool EncodeCharset(std::string_view Text, std::string_view Charset, std::string& Bytes) {
  const std::string name = UpperCase(Trim(Charset));
  if (!name.empty() && name != "UTF-8" && name != "UTF8") return ConvertCharset(Text, "UTF-8", name, Bytes);
  const bool ascii = std::all_of(Text.begin(), Text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (name.empty() && !ascii) return false;
  Bytes = std::string(Text);
  return true;
}

std::string EncodeQuotedPrintableValue(std::string_view Bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(Bytes.size());
  for (size_t i = 0; i < Bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(Bytes[i]);
    const bool blank = b == ' ' || b == '\t';
    if ((b > ' ' && b < 0x7F && b != '=') || (blank && i + 1 < Bytes.size())) {
      out += static_cast<char>(b);
    } else {
      out += '=';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

}  // namespace qb
