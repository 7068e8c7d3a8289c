#pragma once
// The pass tests' fixture: a store with its folders, an in-process collection on a virtual
// clock, and the harness that runs passes over them.

#include <gtest/gtest.h>

#include <chrono>

#include "tests/outlook_store/store_fixture.h"
#include "tests/sync/support/fake_dav_server.h"
#include "tests/sync/support/pass_harness.h"
#include "tests/sync/support/virtual_clock.h"

namespace qb::test {

// 2024-03-01 09:00:00 UTC.
inline std::chrono::system_clock::time_point StartOfTests() {
  return std::chrono::sys_days{std::chrono::year{2024} / 3 / 1} + std::chrono::hours{9};
}

class PassFixture : public qb::testing::StoreFixture, public PassHarness {
 protected:
  explicit PassFixture(DavKind kind, bool listsLastModified = true)
      : server_(kind, [this] { return clock_.Now(); }, listsLastModified), kind_(kind) {}

  void SetUp() override {
    StoreFixture::SetUp();
    folders_.Load(store_.get(), true);
    Attach(kind_, *store_, folders_, server_);
  }

  // The clock moved on (Outlook's and the server's writes take its time).
  void Wait(std::chrono::milliseconds duration) { clock_.Advance(duration); }

  VirtualClock clock_{StartOfTests()};
  FakeDavServer server_;
  TFolderList folders_;

 private:
  DavKind kind_;
};

}  // namespace qb::test
