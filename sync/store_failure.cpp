/*
 * A gone resource ends well only for a deletion; otherwise it is judged as refused or fatal.
 */
#include "sync/store_failure.h"

namespace qb {

TStoreFailureKind KindOfStoreFailure(const TDAVFailure& Failure, bool Deletion) {
  if (Deletion && Failure.IsGone()) return TStoreFailureKind::Gone;
  if (Failure.IsRefused()) return TStoreFailureKind::Refused;
  return TStoreFailureKind::Fatal;
}

}  // namespace qb
