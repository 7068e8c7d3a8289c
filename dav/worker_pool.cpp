#include "dav/worker_pool.h"

#include <algorithm>
#include <exception>

namespace qb {

TWorkerPool::~TWorkerPool() {
  TerminateAll();
  JoinAll();
}

void TWorkerPool::RunBatch(int MaxThreads, const TBatchHooks& Hooks) {
  const int limit = std::clamp(MaxThreads, 1, kMaxWorkers);
  const auto event = std::make_shared<win::TAutoResetEvent>();
  const auto activity = std::make_shared<http::TSharedActivity>();
  bool starting = true;
  std::exception_ptr failure;
  // A hook that raises stops the starting; the batch still drains before the failure leaves.
  const auto guarded = [&](const auto& Hook) {
    try {
      Hook();
    } catch (...) {
      if (!failure) failure = std::current_exception();
      starting = false;
    }
  };

  for (bool first = true;; first = false) {
    if (!first) {
      event->WaitFor();
      for (const auto& entry : TakeFinished()) guarded([&] { Hooks.Ended(*entry->Worker); });
    }
    // The ended workers are judged before anything more is started.
    guarded([&] {
      if (Hooks.Pass && !Hooks.Pass()) starting = false;
    });
    guarded([&] {
      while (starting && Count() < std::min(limit, Allowance())) {
        std::unique_ptr<TDAVWorker> worker = Hooks.Next();
        if (!worker) break;
        worker->HTTP().SharedActivity = activity;
        Launch(std::move(worker), event);
      }
    });
    if (Count() == 0) break;
  }
  if (failure) std::rethrow_exception(failure);
}

void TWorkerPool::LowerAllowance(int StartedAmong) {
  FAllowance = std::min(FAllowance.load(), std::max(1, StartedAmong / 2));
}

void TWorkerPool::Launch(std::unique_ptr<TDAVWorker> Worker,
                         const std::shared_ptr<win::TAutoResetEvent>& Event) {
  auto entry = std::make_unique<TEntry>();
  entry->Worker = std::move(Worker);
  std::lock_guard<std::mutex> lock(FLock);
  // Listed under the lock before it runs, so that TerminateAll reaches it from the start.
  entry->Thread = std::thread([worker = entry->Worker.get(), finished = &entry->Finished, Event] {
    worker->Run();
    finished->store(true);
    Event->SetEvent();
  });
  FEntries.push_back(std::move(entry));
}

std::vector<std::unique_ptr<TWorkerPool::TEntry>> TWorkerPool::TakeFinished() {
  std::vector<std::unique_ptr<TEntry>> finished;
  {
    std::lock_guard<std::mutex> lock(FLock);
    const auto ended = std::stable_partition(FEntries.begin(), FEntries.end(),
                                             [](const auto& entry) { return !entry->Finished.load(); });
    std::move(ended, FEntries.end(), std::back_inserter(finished));
    FEntries.erase(ended, FEntries.end());
  }
  for (const auto& entry : finished) entry->Thread.join();
  return finished;
}

void TWorkerPool::TerminateAll() noexcept {
  std::lock_guard<std::mutex> lock(FLock);
  for (auto it = FEntries.rbegin(); it != FEntries.rend(); ++it) (*it)->Worker->Terminate();
}

int TWorkerPool::Count() const {
  std::lock_guard<std::mutex> lock(FLock);
  return static_cast<int>(FEntries.size());
}

void TWorkerPool::JoinAll() {
  std::vector<std::unique_ptr<TEntry>> entries;
  {
    std::lock_guard<std::mutex> lock(FLock);
    entries.swap(FEntries);
  }
  for (const auto& entry : entries)
    if (entry->Thread.joinable()) entry->Thread.join();
}

}  // namespace qb
