#pragma once
// A randomized two-way sweep: from a seed, items are created, edited and deleted on both sides
// between runs, some runs fail or are cancelled at a random point, and after every run that
// completes the two sides must agree: pairs one to one, every item with the newer of its
// edits, nothing deleted coming back, nothing twice, and a second run that writes nothing.
//
// Edits on the server fall on whole seconds (as listings report them), Outlook's half a second
// later, so that no two edits of one item share a moment and the newer one is clear.

#include "tests/sync/support/pass_harness.h"
#include "tests/sync/support/test_collection.h"
#include "tests/sync/support/virtual_clock.h"

namespace qb::test {

// One seed of Rounds rounds, from empty sides; failures go to the running test.
void RunSyncSweep(PassHarness& Harness, TestCollection& Collection, VirtualClock& Clock, unsigned Seed, int Rounds);

// The number of an environment variable, or Fallback.
int EnvInt(const char* Name, int Fallback);

}  // namespace qb::test
