/*
 * Checks how TWorkerPool::RunBatch runs jobs. It pulls workers from Next until Next returns null,
 * keeps no more running than the batch, the pool's allowance and kMaxWorkers allow, and calls
 * Ended once for each finished worker. It calls the Pass hook repeatedly, and if that hook throws,
 * it waits for every started job before the exception leaves RunBatch. TGauge is shared by all
 * workers of a batch, which raise it in Enter and lower it in Leave so that Peak reports the most
 * that overlapped.
 */
#include "dav/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/batch_server.h"

namespace qb {
namespace {

// Counts how many jobs run at the same moment, and how many ran.
struct TGauge : test::HeldRequests {
  // Atomic because workers raise it from their own threads while the test reads it after the
  // batch.
  std::atomic<int> Ran{0};
};

// Sleeps 20 ms between Enter and Leave so that jobs started together overlap on the gauge.
class TSleepWorker : public TDAVWorker {
 public:
  TSleepWorker(const http::TIdWebDAV& client, TGauge& gauge, int number, bool fail = false)
      : TDAVWorker(client, {}, 1000, 1000), Number(number), gauge_(gauge), fail_(fail) {}
  const int Number;

 protected:
  void Execute() override {
    gauge_.Enter();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++gauge_.Ran;
    gauge_.Leave();
    // Thrown only after Leave and the Ran count, so a failing job still counts as ran, and its
    // message is what ErrorMessage later returns.
    if (fail_) throw std::runtime_error("job " + std::to_string(Number) + " failed");
  }

 private:
  TGauge& gauge_;
  bool fail_;
};

TEST(WorkerPoolTest, ABatchKeepsAtMostMaxThreadsRunningAndEndsWhenAllHaveEnded) {
  struct Case {
    int maxThreads, jobs, peak;
  } cases[] = {{10, 25, 10}, {3, 7, 3}, {50, 30, TWorkerPool::kMaxWorkers}, {0, 4, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maxThreads);
    http::TIdWebDAV client;
    TGauge gauge;
    gauge.MeetAtOnce(c.peak);
    TWorkerPool pool;
    int next = 0, ended = 0;
    pool.RunBatch(c.maxThreads, {.Next = [&]() -> std::unique_ptr<TDAVWorker> {
                                   if (next == c.jobs) return nullptr;
                                   return std::make_unique<TSleepWorker>(client, gauge, next++);
                                 },
                                 .Ended = [&](TDAVWorker& w) {
                                   EXPECT_FALSE(w.Failed());
                                   ++ended;
                                 }});
    EXPECT_EQ(ended, c.jobs);
    EXPECT_EQ(gauge.Ran, c.jobs);
    EXPECT_EQ(gauge.Peak(), c.peak);
    EXPECT_EQ(pool.Count(), 0);
  }
}

// A lowered allowance caps the pool's later batches, whatever they ask for, and never rises
// again; work that Next gives only once earlier jobs have ended is still started.
TEST(WorkerPoolTest, ALoweredAllowanceCapsLaterBatchesAndLateWorkIsStarted) {
  http::TIdWebDAV client;
  TWorkerPool pool;
  EXPECT_EQ(pool.Allowance(), TWorkerPool::kMaxWorkers);
  pool.LowerAllowance(6);
  pool.LowerAllowance(10);
  EXPECT_EQ(pool.Allowance(), 3);
  TGauge gauge;
  int next = 0, ended = 0;
  pool.RunBatch(10, {.Next = [&]() -> std::unique_ptr<TDAVWorker> {
                       // Job 6 is withheld until six jobs have ended, and job 9 is never given. A
                       // null here therefore does not end the batch for good, since nine jobs
                       // still run.
                       if (next == 9 || (next == 6 && ended < 6)) return nullptr;
                       return std::make_unique<TSleepWorker>(client, gauge, next++);
                     },
                     .Ended = [&](TDAVWorker&) { ++ended; }});
  EXPECT_EQ(gauge.Ran, 9);
  EXPECT_EQ(gauge.Peak(), 3);
  pool.LowerAllowance(1);
  EXPECT_EQ(pool.Allowance(), 1);
  pool.LowerAllowance(10);
  EXPECT_EQ(pool.Allowance(), 1);
}

TEST(WorkerPoolTest, FailuresAreRecordedAndARaisingHookDrainsTheBatchFirst) {
  http::TIdWebDAV client;
  TGauge gauge;
  TWorkerPool pool;
  int next = 0;
  std::vector<std::string> failures;
  int passes = 0;
  const auto run = [&] {
    pool.RunBatch(4, {.Next = [&]() -> std::unique_ptr<TDAVWorker> {
                        if (next == 20) return nullptr;
                        const int number = next++;
                        // Only job number 2 throws, so exactly one failure message is expected.
                        return std::make_unique<TSleepWorker>(client, gauge, number, number == 2);
                      },
                      .Ended = [&](TDAVWorker& w) {
                        if (w.Failed()) failures.push_back(w.ErrorMessage());
                      },
                      .Pass = [&] {
                        ++passes;
                        // The first Pass after the failure has been recorded throws. The checks
                        // below expect no new starts after that, and every started job ended.
                        if (!failures.empty()) throw std::runtime_error("stop");
                        return true;
                      }});
  };
  EXPECT_THROW(run(), std::runtime_error);
  EXPECT_EQ(failures, std::vector<std::string>{"job 2 failed"});
  EXPECT_LT(next, 20);               // nothing more was started after the failure
  EXPECT_EQ(gauge.Ran.load(), next);  // but every started job was waited for
  EXPECT_EQ(pool.Count(), 0);
  EXPECT_GT(passes, 1);
}

TEST(WorkerPoolTest, TerminateAllReachesTheRunningWorkersFromAnotherThread) {
  http::TIdWebDAV client;
  class TWaitingWorker : public TDAVWorker {
   public:
    explicit TWaitingWorker(const http::TIdWebDAV& c) : TDAVWorker(c, {}, 1000, 1000) {}

   protected:
    void Execute() override {
      while (!Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      CheckTerminated();
    }
  };
  TWorkerPool pool;
  int started = 0;
  std::vector<std::string> messages;
  // Waits until all three workers are counted in the pool, so that TerminateAll reaches each of
  // them.
  std::thread stopper([&] {
    while (pool.Count() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pool.TerminateAll();
  });
  pool.RunBatch(10, {.Next = [&]() -> std::unique_ptr<TDAVWorker> {
                       if (started == 3) return nullptr;
                       ++started;
                       return std::make_unique<TWaitingWorker>(client);
                     },
                     .Ended = [&](TDAVWorker& w) { messages.push_back(w.ErrorMessage()); }});
  stopper.join();
  EXPECT_EQ(messages, std::vector<std::string>(3, "Disconnected."));
}

}  // namespace
}  // namespace qb
