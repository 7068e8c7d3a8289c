/*
 * Checks how TDAVFailure sorts a caught exception into one of three kinds: an HTTP status failure,
 * a connection failure, or anything else. It also checks the predicates and the message that each
 * kind gives. Every case builds its exception as an exception_ptr, so FromException receives it
 * the way a caught failure would arrive.
 */
#include "dav/dav_failure.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qb {
namespace {

// Builds an HTTP protocol exception whose status line is "HTTP/1.1 <code> <reason>". For example,
// 404 and "Not Found" give "HTTP/1.1 404 Not Found", which the table then expects back as the
// message.
std::exception_ptr StatusFailure(int code, const std::string& reason) {
  return std::make_exception_ptr(
      http::EIdHTTPProtocolException({code, "HTTP/1.1 " + std::to_string(code) + " " + reason}));
}

TEST(DAVFailureTest, TheKindAndThePredicatesFollowTheFailure) {
  struct Case {
    std::exception_ptr failure;
    TDAVFailure::TKind kind;
    bool conflict, gone, refused;
    const char* message;
  } cases[] = {
      {StatusFailure(412, "Precondition Failed"), TDAVFailure::TKind::fkStatus, true, false, false,
       "HTTP/1.1 412 Precondition Failed"},
      {StatusFailure(404, "Not Found"), TDAVFailure::TKind::fkStatus, false, true, false, "HTTP/1.1 404 Not Found"},
      {StatusFailure(410, "Gone"), TDAVFailure::TKind::fkStatus, false, true, false, "HTTP/1.1 410 Gone"},
      {StatusFailure(400, "Bad Request"), TDAVFailure::TKind::fkStatus, false, false, true, "HTTP/1.1 400 Bad Request"},
      {StatusFailure(403, "Forbidden"), TDAVFailure::TKind::fkStatus, false, false, true, "HTTP/1.1 403 Forbidden"},
      {StatusFailure(415, "Unsupported Media Type"), TDAVFailure::TKind::fkStatus, false, false, true,
       "HTTP/1.1 415 Unsupported Media Type"},
      // A clash of UIDs is neither a changed resource nor refused content.
      {StatusFailure(409, "Conflict"), TDAVFailure::TKind::fkStatus, false, false, false, "HTTP/1.1 409 Conflict"},
      {StatusFailure(500, "Internal Server Error"), TDAVFailure::TKind::fkStatus, false, false, false,
       "HTTP/1.1 500 Internal Server Error"},
      {std::make_exception_ptr(http::EIdReadTimeout()), TDAVFailure::TKind::fkConnection, false, false, false,
       "Read timed out."},
      {std::make_exception_ptr(http::EIdException("Couldn't connect to server")), TDAVFailure::TKind::fkConnection,
       false, false, false, "Couldn't connect to server"},
      {std::make_exception_ptr(std::runtime_error("unreadable")), TDAVFailure::TKind::fkOther, false, false, false,
       "unreadable"},
      {std::make_exception_ptr(42), TDAVFailure::TKind::fkOther, false, false, false, "Unknown failure"},
  };
  // In the table, 412 is the only conflict, 404 and 410 are gone, and 400, 403 and 415 are
  // refused, while 409 and 500 set none of the three. A thrown non-exception such as the int 42
  // still gives a failure, of kind fkOther, with the message "Unknown failure".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const TDAVFailure failure = TDAVFailure::FromException(c.failure);
    EXPECT_TRUE(failure.Failed());
    EXPECT_EQ(failure.Kind(), c.kind);
    EXPECT_EQ(failure.IsConflict(), c.conflict);
    EXPECT_EQ(failure.IsGone(), c.gone);
    EXPECT_EQ(failure.IsRefused(), c.refused);
    // IsConnectionFailure has no column of its own because it must hold exactly when the kind is
    // fkConnection.
    EXPECT_EQ(failure.IsConnectionFailure(), c.kind == TDAVFailure::TKind::fkConnection);
    EXPECT_EQ(failure.Message(), c.message);
  }
  // A default-constructed TDAVFailure reports no failure, so Failed tells an empty result from
  // every classified exception above.
  EXPECT_FALSE(TDAVFailure().Failed());
}

}  // namespace
}  // namespace qb
