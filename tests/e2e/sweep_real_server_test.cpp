// The randomized two-way sweep (tests/sync/support/sync_sweep.h) against Radicale and Cyrus, the
// servers that date their resources: fewer rounds than against the in-process server, each with
// real listings, entity tags and dates.
//
// QB_REAL_SWEEP_ROUNDS sets the rounds of each kind (a dozen by default).

#include <gtest/gtest.h>

#include "tests/e2e/end_to_end_fixture.h"
#include "tests/sync/support/sync_sweep.h"

namespace qb {
namespace {

using test::DavKind;
using test::ServerKind;

class CalendarSweep : public test::EndToEndFixture {
 protected:
  CalendarSweep() : EndToEndFixture(DavKind::Calendar) {}
};

class AddressBookSweep : public test::EndToEndFixture {
 protected:
  AddressBookSweep() : EndToEndFixture(DavKind::AddressBook) {}
};

TEST_P(CalendarSweep, BothSidesAgreeAfterEveryCompletedRun) {
  test::RunSyncSweep(*this, *remote_, clock_, 1, test::EnvInt("QB_REAL_SWEEP_ROUNDS", 12));
}

TEST_P(AddressBookSweep, BothSidesAgreeAfterEveryCompletedRun) {
  test::RunSyncSweep(*this, *remote_, clock_, 2, test::EnvInt("QB_REAL_SWEEP_ROUNDS", 12));
}

INSTANTIATE_TEST_SUITE_P(Servers, CalendarSweep, ::testing::Values(ServerKind::Radicale, ServerKind::Cyrus),
                         test::ServerTestName);
INSTANTIATE_TEST_SUITE_P(Servers, AddressBookSweep, ::testing::Values(ServerKind::Radicale, ServerKind::Cyrus),
                         test::ServerTestName);

}  // namespace
}  // namespace qb
