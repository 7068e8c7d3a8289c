/*
 * Turns raw HTTP traffic into log text. TrafficLogLine shows every line end of a block as a
 * marker, and RedactHeaderLines sends each header line through RedactLine so that credential and
 * cookie values are hidden. A TLoggedBody adds up one body's length across Take calls and lets
 * only its first head_ bytes through; End reports that length and resets it, so End must come
 * after a body's last block and before the next body begins.
 */
#include "platform/http/traffic_log.h"

#include <algorithm>
#include <array>
#include <utility>
#include <strings.h>

namespace qb::http {

std::string TrafficLogLine(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 16);
  // The next CR and LF from i on, each searched for once.
  size_t cr = bytes.find('\r'), lf = bytes.find('\n');
  for (size_t i = 0; i < bytes.size();) {
    if (cr < i) cr = bytes.find('\r', i);
    if (lf < i) lf = bytes.find('\n', i);
    size_t end = std::min({cr, lf, bytes.size()});
    out.append(bytes.data() + i, end - i);
    if (end == bytes.size()) break;
    // A CR directly followed by LF is one line end: "a\r\nb\rc" gives "a<EOL>b<CR>c".
    if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
      out += "<EOL>";
      ++end;
    } else {
      out += bytes[end] == '\r' ? "<CR>" : "<LF>";
    }
    i = end + 1;
  }
  return out;
}

std::string_view TLoggedBody::Take(std::string_view Block) {
  // logged counts the bytes of this body already let through, capped at head_. With head_ 10,
  // blocks of 6, 6 and 6 bytes give 6, then 4, then none.
  const size_t logged = std::min(length_, head_);
  length_ += Block.size();
  return Block.substr(0, head_ - logged);
}

std::string TLoggedBody::End() {
  const size_t length = std::exchange(length_, 0);
  if (length <= head_) return "";
  return "[body of " + std::to_string(length) + " bytes; the first " + std::to_string(head_) + " logged]";
}

namespace {

bool IsHeaderName(std::string_view line, std::string_view name) {
  return line.size() > name.size() && line[name.size()] == ':' &&
         strncasecmp(line.data(), name.data(), name.size()) == 0;
}

std::string RedactLine(std::string_view line) {
  static constexpr std::array<std::string_view, 2> kCredentials = {"Authorization",
                                                                   "Proxy-Authorization"};
  static constexpr std::array<std::string_view, 2> kCookies = {"Cookie", "Set-Cookie"};
  size_t valueStart = std::string_view::npos;
  bool keepScheme = false;
  for (std::string_view name : kCredentials)
    if (IsHeaderName(line, name)) valueStart = name.size() + 1, keepScheme = true;
  for (std::string_view name : kCookies)
    if (IsHeaderName(line, name)) valueStart = name.size() + 1;
  if (valueStart == std::string_view::npos) return std::string(line);

  // end is where the line's own CR/LF begins, so the line end stays after "[redacted]".
  // "Authorization: Basic abc\r\n" becomes "Authorization: Basic [redacted]\r\n".
  const size_t end = line.find_last_not_of("\r\n") + 1;
  size_t keep = line.find_first_not_of(' ', valueStart);
  if (keep == std::string_view::npos || keep > end) keep = end;
  if (keepScheme) {
    const size_t space = line.find(' ', keep);
    // A one-word value, with no space before the line end, is redacted whole.
    if (space != std::string_view::npos && space < end) keep = space + 1;
  }
  return std::string(line.substr(0, keep)) + "[redacted]" + std::string(line.substr(end));
}

}  // namespace

std::string RedactHeaderLines(std::string_view lines) {
  std::string out;
  size_t pos = 0;
  while (pos < lines.size()) {
    size_t next = lines.find('\n', pos);
    next = next == std::string_view::npos ? lines.size() : next + 1;
    out += RedactLine(lines.substr(pos, next - pos));
    pos = next;
  }
  return out;
}

}  // namespace qb::http
