/*
 * Checks HTTPDateToUTC, which turns the date text of HTTP headers into a UTC TDateTime and returns
 * 0 for text it cannot read. The tests cover the three HTTP date forms together with numeric and
 * named zones. They also cover texts that must give 0, and a randomized comparison of the common
 * form with the RFC 850 form over a century of dates. Finally, they probe texts close to the
 * common form one field at a time.
 */
#include "dav/http_date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "platform/rtl/text.h"

namespace qb {
namespace {

TEST(HTTPDate, ReadsTheFormsServersWriteInUTC) {
  const TDateTime expected = EncodeDateTime(1994, 11, 6, 8, 49, 37, 0);
  // Every spelling below names the same moment once its zone is applied. For example, 09:49:37 at
  // +0100 is 08:49:37 UTC, 03:49:37 EST is five hours behind it, and 00:49:37 at -0800 is eight
  // hours behind.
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
  // Zero answers both unreadable text and dates that do not exist, such as 31 Feb or hour 25. A
  // zone not accepted above (CET), a repeated zone, ISO 8601 text, an unknown month and a
  // five-digit year also give 0.
  for (const char* text : {
           "", "   ", "yesterday", "Sun, 06 Nov 1994", "06 Nov 1994 25:00:00 GMT", "31 Feb 2024 10:00:00 GMT",
           "Sun, 06 Nov 1994 08:49:37 CET", "Sun, 06 Nov 1994 08:49:37 GMT GMT", "2024-05-01T10:00:00Z",
           "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 06 Nov 19945 08:49:37 GMT",
       }) {
    EXPECT_EQ(HTTPDateToUTC(text), 0) << '"' << text << '"';
  }
}

// The common form is read in place; every other spelling of the same moment by the general
// reading. Both give the same moment for every date they can both write.
TEST(HTTPDate, TheCommonFormAndTheRFC850FormGiveTheSameMoment) {
  constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::mt19937 random(1994);
  for (int round = 0; round < 5000; ++round) {
    // Years from 1950 to 2049 are drawn because the RFC 850 form writes only two digits, and each
    // must read back in the same century: "94" as 1994 and "30" as 2030.
    const int year = 1950 + static_cast<int>(random() % 100);
    const int month = 1 + static_cast<int>(random() % 12);
    // DaysInMonth keeps the drawn day valid, so 29 Feb appears only in leap years.
    const int day = 1 + static_cast<int>(random() % static_cast<unsigned>(DaysInMonth(year, month)));
    const int hour = static_cast<int>(random() % 24), minute = static_cast<int>(random() % 60);
    const int second = static_cast<int>(random() % 60);
    const TDateTime expected = EncodeDateTime(year, month, day, hour, minute, second, 0);
    // 1899-12-30, day 0, was a Saturday.
    const char* weekday = kDays[((static_cast<int64_t>(std::floor(expected)) % 7 + 7 + 6) % 7)];
    std::string month3 = kMonths[month - 1];
    // The case of the month name rotates across rounds and the zone alternates between "GMT" and
    // "gmt", so both must be read without regard to case.
    if (round % 3 == 1) month3 = UpperCase(month3);
    if (round % 3 == 2) month3 = LowerCase(month3);
    char common[64], rfc850[64];
    // "%.3s" cuts the weekday to three letters for the common form, while the RFC 850 form below
    // keeps the full name.
    std::snprintf(common, sizeof common, "%.3s, %02d %s %04d %02d:%02d:%02d %s", weekday, day, month3.c_str(), year,
                  hour, minute, second, round % 2 ? "GMT" : "gmt");
    std::snprintf(rfc850, sizeof rfc850, "%s, %02d-%s-%02d %02d:%02d:%02d GMT", weekday, day, month3.c_str(),
                  year % 100, hour, minute, second);
    SCOPED_TRACE(std::string(common) + " / " + rfc850);
    ASSERT_EQ(HTTPDateToUTC(common), expected);
    ASSERT_EQ(HTTPDateToUTC(rfc850), expected);
  }
}

TEST(HTTPDate, TextNearTheCommonFormIsReadAsBefore) {
  // Used for the cases whose fields are all valid, whatever their weekday or separators.
  const TDateTime moment = EncodeDateTime(1994, 11, 6, 8, 49, 37, 0);
  const struct {
    const char* text;
    TDateTime expected;
  } cases[] = {
      {"Sun, 00 Nov 1994 08:49:37 GMT", 0},
      {"Sun, 32 Nov 1994 08:49:37 GMT", 0},
      {"Wed, 31 Nov 1994 08:49:37 GMT", 0},
      {"Wed, 29 Feb 2023 08:49:37 GMT", 0},
      {"Thu, 29 Feb 2024 08:49:37 GMT", EncodeDateTime(2024, 2, 29, 8, 49, 37, 0)},
      {"Sun, 06 Nov 1994 24:00:00 GMT", 0},
      {"Sun, 06 Nov 1994 08:60:37 GMT", 0},
      {"Sun, 06 Nov 1994 08:49:60 GMT", 0},
      {"Sun, 06 Nov 0000 08:49:37 GMT", 0},
      {"Sun, 06 Nov 0001 08:49:37 GMT", EncodeDateTime(1, 11, 6, 8, 49, 37, 0)},
      {"Sun, 06 Nov 1994 08:49:37 GMX", 0},
      {"Sun, 06 Nov 19a4 08:49:37 GMT", 0},
      {"Sun, 06 Nov 1994 08:4x:37 GMT", 0},
      {"Sun, 06 N0v 1994 08:49:37 GMT", 0},
      {"Sun, 06 Nov 1994 08:49:37 GM", 0},
      {"Sun, 06 Nov 1994 08:49:3", EncodeDateTime(1994, 11, 6, 8, 49, 3, 0)},
      {"Sun, 06 Nov 1994 08:49", EncodeDateTime(1994, 11, 6, 8, 49, 0, 0)},
      {"Sun, 06 Nov 1994 08:", 0},
      {"Sun, 06 Nov 199", 0},
      // whatever stands in for the weekday is read as before: a month or a zone is no weekday
      {"Xyz, 06 Nov 1994 08:49:37 GMT", moment},
      {"Mar, 06 Nov 1994 08:49:37 GMT", 0},
      {"Est, 06 Nov 1994 08:49:37 GMT", 0},
      {"SUN, 06 NOV 1994 08:49:37 GMT", moment},
      // the same length with other separators or fields
      {"Sun, 06-Nov-1994 08:49:37 GMT", moment},
      {"Sun,  6 Nov 1994 08:49:37 GMT", moment},
      {"Sun, 06 Nov 1994 08:49:37 UTC", moment},
      {"Sun; 06 Nov 1994 08:49:37 GMT", 0},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", moment},
      {" Sun, 06 Nov 1994 08:49:37 GMT", moment},
  };
  // In the table, an out-of-range day, hour, minute or second gives 0, as do 29 Feb outside a leap
  // year and year 0. A short or missing seconds field still reads, but a trailing ":" does not.
  // The weekday is not checked against the date, yet a month or zone name in its place gives 0.
  // Blanks at either end, "-" separators and a one-digit day after two blanks are accepted.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(HTTPDateToUTC(c.text), c.expected);
  }
}

}  // namespace
}  // namespace qb
