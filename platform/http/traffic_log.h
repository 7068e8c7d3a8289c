#pragma once
// The text that a connection hands to its traffic hook for one block of bytes it sent or
// received: one log line per block, with the secrets of its header lines taken out, and of a
// long body only its head and its length.

#include <cstddef>
#include <string>
#include <string_view>

namespace qb::http {

// One block as one line: each CR LF becomes "<EOL>", any other CR "<CR>", any other LF "<LF>".
std::string TrafficLogLine(std::string_view bytes);

// Header lines ("Name: value", each with its line end) with the values of Authorization,
// Proxy-Authorization, Cookie and Set-Cookie replaced by "[redacted]". The scheme word of an
// Authorization value ("Basic", "Digest") stays, so that a log still shows how the client
// authenticated. Every other line and every line end stays as it was.
std::string RedactHeaderLines(std::string_view lines);

// How much of one body (sent or received) the log gets: its blocks as they come until Head bytes
// are logged, the rest of the body left out, and after the body one line that gives its length
// when some of it was left out. A listing of gigabytes would otherwise make a log as large.
class TLoggedBody {
 public:
  static constexpr size_t kHead = size_t{4} << 20;

  explicit TLoggedBody(size_t Head = kHead) : head_(Head) {}

  // The part of the body's next block that the log gets; empty once the head is logged.
  std::string_view Take(std::string_view Block);
  // Ends the body: "[body of N bytes; the first M logged]" when some was left out, else ''.
  // The next block starts another body.
  std::string End();

 private:
  size_t head_;
  size_t length_ = 0;
};

}  // namespace qb::http
