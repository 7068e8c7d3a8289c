#include "dav/http_date.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(HTTPDate, ReadsTheFormsServersWriteInUTC) {
  const TDateTime expected = EncodeDateTime(1994, 11, 6, 8, 49, 37, 0);
  for (const char* text : {
           "Sun, 06 Nov 1994 08:49:37 GMT",
           "Sunday, 06-Nov-94 08:49:37 GMT",
           "Sun Nov  6 08:49:37 1994",
           "Sun, 06 Nov 1994 09:49:37 +0100",
           "Sun, 06 Nov 1994 03:49:37 EST",
           "Sun, 06 Nov 1994 00:49:37 -0800",
           "sun, 06 nov 1994 08:49:37 utc",
           "06 Nov 1994 08:49:37 Z",
       }) {
    EXPECT_DOUBLE_EQ(HTTPDateToUTC(text), expected) << text;
  }
  // A zone offset moves the day too.
  EXPECT_DOUBLE_EQ(HTTPDateToUTC("Tue, 01 Jan 2030 00:30:00 +0100"), EncodeDateTime(2029, 12, 31, 23, 30, 0, 0));
}

TEST(HTTPDate, TextThatIsNoDateGivesZero) {
  for (const char* text : {
           "", "   ", "yesterday", "Sun, 06 Nov 1994", "06 Nov 1994 25:00:00 GMT", "31 Feb 2024 10:00:00 GMT",
           "Sun, 06 Nov 1994 08:49:37 CET", "Sun, 06 Nov 1994 08:49:37 GMT GMT", "2024-05-01T10:00:00Z",
           "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 06 Nov 19945 08:49:37 GMT",
       }) {
    EXPECT_EQ(HTTPDateToUTC(text), 0) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace qb
