#pragma once
// TWorkerPool: the worker threads of one kind (multiget or store) that a DAV client runs, and
// the loop that runs one parallel batch on them. Shared by the CalDAV and CardDAV clients: a
// client owns one pool per kind, and its batch calls (multiget in batches of hrefs, batch store
// with one worker per resource) are RunBatch with hooks of their own.
//
// The workers of one batch wait side by side on one server: their connections share their
// activity (http::TSharedActivity), so that a server that answers them one at a time does not
// time out those it has not come to yet while it answers the others. A server that still lets a
// request wait past its read time-out with others in flight lowers the pool's allowance
// (LowerAllowance): fewer at once from then on, down to one at a time, for the pool's life.
//
// Every worker runs on a std::thread that the pool owns; a batch returns (or raises) only after
// it has joined every worker it started, and the pool joins whatever still runs when it is
// freed, so no worker outlives its client. Each batch has one auto-reset event; a worker
// signals it when its job has ended, and holds it through a shared pointer, so the event lives
// until its last signaller is gone.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dav/dav_worker.h"
#include "platform/win/event.h"

namespace qb {

class TWorkerPool {
 public:
  // Never more workers than this run at once, whatever a caller asks for.
  static constexpr int kMaxWorkers = 10;

  struct TBatchHooks {
    // The next worker to start, or null when there is nothing to start now; asked again after
    // every wake-up (an ended worker may leave work to be sent again).
    std::function<std::unique_ptr<TDAVWorker>()> Next = {};
    // A worker whose job has ended, after its thread was joined; it is freed afterwards.
    std::function<void(TDAVWorker&)> Ended = {};
    // Before the first start and after every wake-up, once the ended workers have been handed
    // to Ended (so also once more when the last one has ended): False starts nothing more.
    std::function<bool()> Pass = {};
  };

  TWorkerPool() = default;
  // Terminates and joins whatever still runs.
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // Starts workers from Next while fewer than MaxThreads (1 to kMaxWorkers) and the allowance
  // are listed, waits for one to end, hands the ended ones to Ended, and goes on until Next
  // gives none and no worker is left. Once a hook has raised, nothing more is started and the batch raises that
  // exception after every worker has been joined and handed to Ended.
  void RunBatch(int MaxThreads, const TBatchHooks& Hooks);

  // Asks every listed worker to end (TDAVWorker::Terminate), from any thread, without waiting.
  void TerminateAll() noexcept;
  // The listed workers: running, or ended and not yet handed back.
  int Count() const;
  // How many workers may run at once, whatever a batch asks for: kMaxWorkers at first.
  int Allowance() const { return FAllowance; }
  // A request that ran among StartedAmong workers (the limit when it started) waited past its
  // read time-out: from now on at most half as many run at once, at least one.
  void LowerAllowance(int StartedAmong);
  // Joins every listed worker without handing it back: for an owner that goes away, after
  // TerminateAll. Not while a batch runs.
  void JoinAll();

 private:
  struct TEntry {
    std::unique_ptr<TDAVWorker> Worker;
    std::thread Thread;
    std::atomic<bool> Finished{false};
  };

  void Launch(std::unique_ptr<TDAVWorker> Worker, const std::shared_ptr<win::TAutoResetEvent>& Event);
  // Takes the ended workers off the list and joins them.
  std::vector<std::unique_ptr<TEntry>> TakeFinished();

  std::atomic<int> FAllowance{kMaxWorkers};
  mutable std::mutex FLock;  // guards FEntries
  std::vector<std::unique_ptr<TEntry>> FEntries;
};

}  // namespace qb
