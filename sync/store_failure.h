#pragma once
// What the failure of one resource in a batch store means for the pass.

#include "dav/dav_failure.h"

namespace qb {

enum class TStoreFailureKind {
  Gone,     // a deletion found the resource gone already: done
  Refused,  // the server refused the content (400, 403, 415): reported, the pass goes on
  Fatal,    // anything else (connection, login, 5xx, 507, a 412 conflict): the pass ends
};

TStoreFailureKind KindOfStoreFailure(const TDAVFailure& Failure, bool Deletion);

}  // namespace qb
