#pragma once
// The entity rules shared by the XML parser and writer: the five predefined entities and
// character references on reading, and escaping of element text and attribute values on writing.
// Entities declared in a DOCTYPE are never expanded.

#include <string>
#include <string_view>

namespace qb {

// Replaces entities in s in place; the result is never longer than s. An '&' that does not start a
// recognised entity stays and the scan goes on right after it; so does a character reference
// to a code that XML does not allow in a document ("&#0;", "&#xD800;"), which stays as text. With crlfToLF, CR LF becomes LF
// (a lone CR stays). Entities are decoded once: "&amp;lt;" gives "&lt;".
void XMLDecode(std::string& s, bool crlfToLF);

// Escapes '&', '"', '<' and '>'; drops the control characters other than TAB, LF and CR.
// The apostrophe stays.
std::string XMLEncode(std::string_view s);

// XMLEncode appended to out; with escapeApostrophe the apostrophe becomes "&apos;" too (for a
// value written between apostrophes).
void AppendXMLEncoded(std::string& out, std::string_view s, bool escapeApostrophe = false);

}  // namespace qb
