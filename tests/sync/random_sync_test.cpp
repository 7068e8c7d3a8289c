// The randomized two-way sweep (tests/sync/support/sync_sweep.h) over calendars and address
// books of the in-process server, many seeds.
//
// QB_RANDOM_SYNC_SEEDS sets the number of seeds (a handful by default, so that the suite stays
// fast); QB_RANDOM_SYNC_SEED runs that one seed alone.

#include <gtest/gtest.h>

#include "tests/sync/pass_fixture.h"
#include "tests/sync/support/sync_sweep.h"

namespace qb {
namespace {

using test::DavKind;

class RandomSyncTest : public test::PassFixture, public ::testing::WithParamInterface<DavKind> {
 protected:
  RandomSyncTest() : PassFixture(GetParam()) {}
};

TEST_P(RandomSyncTest, BothSidesAgreeAfterEveryCompletedRun) {
  const int only = test::EnvInt("QB_RANDOM_SYNC_SEED", -1);
  const int first = only >= 0 ? only : 1;
  const int last = only >= 0 ? only : test::EnvInt("QB_RANDOM_SYNC_SEEDS", 4);
  for (int seed = first; seed <= last && !HasFatalFailure(); ++seed)
    test::RunSyncSweep(*this, server_, clock_, static_cast<unsigned>(seed), 8);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RandomSyncTest, ::testing::Values(DavKind::Calendar, DavKind::AddressBook),
                         [](const ::testing::TestParamInfo<DavKind>& info) {
                           return info.param == DavKind::Calendar ? "Calendar" : "AddressBook";
                         });

}  // namespace
}  // namespace qb
