#pragma once
// The end-to-end tests' fixture: a store with its folders, a real server started for the test
// (the parameter), one of its collections behind the fault proxy, and the harness that runs
// passes over them, all on a virtual clock.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "tests/e2e/real_collection.h"
#include "tests/outlook_store/store_fixture.h"
#include "tests/support/real_server.h"
#include "tests/sync/support/pass_harness.h"
#include "tests/sync/support/virtual_clock.h"

namespace qb::test {

class EndToEndFixture : public qb::testing::StoreFixture,
                        public PassHarness,
                        public ::testing::WithParamInterface<ServerKind> {
 protected:
  explicit EndToEndFixture(DavKind kind) : kind_(kind) {}

  void SetUp() override {
    QB_SKIP_UNLESS_INSTALLED(GetParam());
    StoreFixture::SetUp();
    // Cyrus dates its writes by its own clock, which the collection sets to the test's.
    server_ = std::make_unique<RealServer>(GetParam(), true, GetParam() == ServerKind::Cyrus);
    remote_ = std::make_unique<RealCollection>(*server_, kind_, clock_);
    folders_.Load(store_.get(), true);
    Attach(kind_, *store_, folders_, *remote_, server_->User(), server_->Password());
  }
  void TearDown() override {
    if (store_) StoreFixture::TearDown();
  }

  // Whether the server lists when a resource last changed (Xandikos never does).
  bool ListsChangeTimes() const { return GetParam() != ServerKind::Xandikos; }
  void Wait(std::chrono::milliseconds duration) { clock_.Advance(duration); }

  VirtualClock clock_{std::chrono::sys_days{std::chrono::year{2024} / 3 / 1} + std::chrono::hours{9}};
  std::unique_ptr<RealServer> server_;
  std::unique_ptr<RealCollection> remote_;
  TFolderList folders_;

 private:
  DavKind kind_;
};

// A file of the tests' data, by its path below tests/.
inline std::string ReadFixture(const std::string& path) {
  const std::string full = std::string(QB_SOURCE_DIR) + "/tests/" + path;
  std::ifstream in(full, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + full);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace qb::test
