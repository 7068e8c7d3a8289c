#pragma once
// What the failure of one resource in a batch store means for the pass.

#include <string>

namespace qb {

enum class TStoreFailureKind {
  Gone,     // a deletion found the resource gone already: done
  Refused,  // the server refused the content (400, 403, 415): reported, the pass goes on
  Fatal,    // anything else (connection, login, 5xx, 507, a 412 conflict): the pass ends
};

// The kind of a failure from the message a batch store left on the resource (the status line
// of the server's answer, or the connection's failure).
TStoreFailureKind KindOfStoreFailure(const std::string& Message, bool Deletion);

}  // namespace qb
