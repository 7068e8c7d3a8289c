#pragma once
// Dates of HTTP header and WebDAV property values (getlastmodified), as servers write them:
//   Sun, 06 Nov 1994 08:49:37 GMT        RFC 1123, the common form
//   Sunday, 06-Nov-94 08:49:37 GMT       RFC 850
//   Sun Nov  6 08:49:37 1994             asctime, always UTC
//   Sun, 06 Nov 1994 09:49:37 +0100      a numeric zone, or one of UT, UTC, Z and the
//                                        North American zone names of RFC 822

#include <string_view>

#include "foundation/date_time.h"

namespace qb {

// The moment in UTC; 0 when the text is not such a date (an unknown zone name included).
TDateTime HTTPDateToUTC(std::string_view Text);

}  // namespace qb
