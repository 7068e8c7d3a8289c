#pragma once
// The parallel batches of a DAV client over its resources, shared by the CalDAV client (events,
// tasks, listed items) and the CardDAV client (contacts). They run on a TWorkerPool
// (dav/worker_pool.h); the client supplies the workers.
//
// A resource class TElement offers: HRef(), GetOnNextMultiget() and SetGetOnNextMultiget(bool)
// for the multiget; ToStore(), ToDelete(), ResetStoring() (a contact: ResetBatchStoring()),
// StoreError() and SetStoreError(std::string) ("" not finished in this batch, "OK" written,
// else the failure's message), SetStoreFailure(TDAVFailure) (the failure with its kind) and
// SetStoreThread(TWorker*) for the batch store.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dav/dav_failure.h"
#include "dav/worker_pool.h"
#include "platform/http/web_dav.h"

namespace qb {

// StopAllThreads of a client, from any thread and without waiting: the request on the client's
// own connection fails at once, both batches are cancelled and every worker is asked to end.
void StopAllBatches(http::TIdWebDAV& HTTP, std::atomic<bool>& CancelMultiget, std::atomic<bool>& CancelStore,
                    TWorkerPool& MultigetThreads, TWorkerPool& StoreThreads);

// Hands the progress of a batch to the client's handler (OnBatchStoreProgress; skipped when
// unassigned), which may set its Cancel argument. A cancel, whether the handler's or one that
// StopAllThreads set meanwhile, stays set: a handler cannot undo a stop. Whether the batch goes on.
template <class THandler, class TSender>
bool ReportBatchProgress(const THandler& Handler, TSender* Sender, uint32_t Done, uint32_t Total,
                         std::atomic<bool>& Cancel) {
  bool cancel = Cancel;
  if (Handler) Handler(Sender, Done, Total, cancel);
  if (cancel) Cancel = true;
  return !Cancel;
}

// One href line of a multiget request body: four blanks, the href element with its namespace,
// the href's path (HRefPath: the collection's server, to which the multiget goes, is where its
// resources live) XML-escaped (it comes from the server), CR LF.
std::string MultigetHRefLine(std::string_view HRef);

// The next batch of a multiget: up to ItemsInThread elements of List with GetOnNextMultiget set,
// from Cursor on, in list order; their flags are cleared (whether or not their request later
// succeeds) and Cursor moves past the last one taken. None when no flagged element is left.
template <class TElement>
std::vector<TElement*> TakeMultigetBatch(const std::vector<std::unique_ptr<TElement>>& List, size_t& Cursor,
                                         size_t ItemsInThread) {
  std::vector<TElement*> batch;
  for (; Cursor < List.size() && batch.size() < ItemsInThread; ++Cursor) {
    TElement& element = *List[Cursor];
    if (!element.GetOnNextMultiget()) continue;
    element.SetGetOnNextMultiget(false);
    batch.push_back(&element);
  }
  return batch;
}

struct TMultigetBatchHooks {
  // The worker that fetches these hrefs; not started.
  std::function<std::unique_ptr<TDAVWorker>(std::vector<std::string> HRefs)> MakeWorker;
  // A request that failed, or resources that its answer did not bring.
  std::function<void(TLoadFailure Failure)> Failed;
  // A resource whose part of an answer could not be read: its own failure; the others of its
  // request are fetched.
  std::function<void(TLoadFailure Failure)> ResourceFailed;
  // Before the first start and after every wake-up, once the ended requests have been judged;
  // False starts nothing more.
  std::function<bool()> Pass;
};

// Fetches the flagged elements of List (GetOnNextMultiget) in requests of at most ItemsInThread
// hrefs, at most MaxThreads at once (TWorkerPool::RunBatch). Every element of a request must
// have come with its answer (Loaded set by the client's reader): a failed request, and each
// element its answer left out, go to Failed, unless the multiget was cancelled meanwhile; a
// resource the worker could not read goes to ResourceFailed alone.
// A request that ran out of its read time-out before its answer began, while other requests
// ran beside it, waited for a server busy with the others: it is no failure of its resources.
// The pool's allowance is lowered and the request is sent again once fewer run; only a request
// that waited in vain alone fails.
// ListLock guards the list and the Loaded flags while the workers run.
template <class TElement>
void RunMultigetBatch(TWorkerPool& Pool, const std::vector<std::unique_ptr<TElement>>& List, std::mutex& ListLock,
                      int MaxThreads, size_t ItemsInThread, const std::atomic<bool>& Cancel,
                      const TMultigetBatchHooks& Hooks) {
  struct TRequest {
    std::vector<TElement*> Elements;
    int StartedAmong = 1;  // how many were allowed to run at once when it started
    bool Crowded = false;  // another request ran beside it
  };
  std::unordered_map<const TDAVWorker*, TRequest> running;
  std::deque<std::vector<TElement*>> again;  // requests to send once more
  size_t cursor = 0;
  const size_t batchSize = std::max<size_t>(ItemsInThread, 1);
  const int limit = std::clamp(MaxThreads, 1, TWorkerPool::kMaxWorkers);
  Pool.RunBatch(MaxThreads, {.Next = [&]() -> std::unique_ptr<TDAVWorker> {
                               std::vector<TElement*> batch;
                               if (!again.empty()) {
                                 batch = std::move(again.front());
                                 again.pop_front();
                               } else {
                                 // Workers may append entries for hrefs they were not asked for.
                                 std::lock_guard lock(ListLock);
                                 batch = TakeMultigetBatch(List, cursor, batchSize);
                               }
                               if (batch.empty()) return nullptr;
                               std::vector<std::string> hrefs;
                               for (const TElement* element : batch) hrefs.push_back(element->HRef());
                               std::unique_ptr<TDAVWorker> worker = Hooks.MakeWorker(std::move(hrefs));
                               const bool crowded = !running.empty();
                               for (auto& entry : running) entry.second.Crowded = true;
                               running[worker.get()] = {std::move(batch), std::min(limit, Pool.Allowance()), crowded};
                               return worker;
                             },
                             .Ended = [&](TDAVWorker& Worker) {
                               TRequest request = running.extract(&Worker).mapped();
                               const std::vector<TElement*>& batch = request.Elements;
                               if (Worker.TimedOutUnanswered() && request.Crowded && !Cancel) {
                                 Pool.LowerAllowance(request.StartedAmong);
                                 again.push_back(std::move(request.Elements));
                                 return;
                               }
                               TLoadFailure failure;
                               if (Worker.Failed()) {
                                 failure.Failure = Worker.Failure();
                                 for (const TElement* element : batch) failure.HRefs.push_back(element->HRef());
                               } else if (!Cancel) {
                                 std::unordered_set<std::string> unreadable;
                                 for (const TLoadFailure& resource : Worker.ResourceFailures()) {
                                   unreadable.insert(resource.HRefs.begin(), resource.HRefs.end());
                                   Hooks.ResourceFailed(resource);
                                 }
                                 std::lock_guard lock(ListLock);
                                 for (const TElement* element : batch)
                                   if (!element->Loaded() && !unreadable.contains(element->HRef()))
                                     failure.HRefs.push_back(element->HRef());
                                 failure.Failure = TDAVFailure::Other("The server's answer left out " +
                                                                      std::to_string(failure.HRefs.size()) + " of the " +
                                                                      std::to_string(batch.size()) + " resources asked for");
                               }
                               if (!failure.HRefs.empty()) Hooks.Failed(std::move(failure));
                             },
                             .Pass = Hooks.Pass});
}

template <class TElement, class TWorker>
struct TStoreBatchHooks {
  // Whether the batch is to write or delete the element.
  std::function<bool(const TElement&)> Pending;
  // The worker that writes or deletes the element; not started.
  std::function<std::unique_ptr<TWorker>(TElement&)> MakeWorker;
  // Before the first start and after every wake-up: the finished and the pending elements;
  // False cancels.
  std::function<bool(uint32_t Done, uint32_t Total)> Progress;
  // An element the server confirmed written or deleted, as soon as its worker has ended (on the
  // batch's own thread, before the batch goes on); may be empty. What it raises ends the batch.
  std::function<void(TElement&)> Written;
  // The last failed element of the list, once the batch is over.
  std::function<void(TElement&, const std::string& Message)> Failed;
  // Deleted elements have left the list (before Failed is called).
  std::function<void()> Removed;
};

// Writes or deletes every pending element that is not finished yet, one worker each, at most
// MaxThreads at once. Once an element of the batch has failed (or Progress cancels), nothing
// more is started; the batch returns when no worker runs any longer. Then every element
// finished with "OK" loses its flags and its "OK" and, when it was deleted, leaves the list;
// failed elements keep their flags, their message and their typed failure (a later batch counts
// them as finished and does not send them again), and the last failed one of the list goes to
// Failed. An element not started (after a failure or a cancel) stays pending with an empty
// StoreError.
template <class TElement, class TWorker>
void RunStoreBatch(TWorkerPool& Pool, std::vector<std::unique_ptr<TElement>>& List, int MaxThreads,
                   const TStoreBatchHooks<TElement, TWorker>& Hooks) {
  const auto lastFailed = [&]() -> TElement* {
    for (auto it = List.rbegin(); it != List.rend(); ++it)
      if (!(*it)->StoreError().empty() && (*it)->StoreError() != "OK") return it->get();
    return nullptr;
  };
  const auto finish = [&] {
    bool removed = false;
    for (size_t i = List.size(); i-- > 0;) {
      TElement& element = *List[i];
      if (element.StoreError() != "OK") continue;
      element.SetStoreError("");
      if (element.ToDelete()) {
        List.erase(List.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
      } else if constexpr (requires { element.ResetBatchStoring(); }) {
        element.ResetBatchStoring();
      } else {
        element.ResetStoring();
      }
    }
    if (removed && Hooks.Removed) Hooks.Removed();
  };

  std::unordered_map<const TDAVWorker*, TElement*> elements;  // of the running workers
  size_t cursor = 0;
  bool stopped = false;
  try {
    Pool.RunBatch(MaxThreads,
                  {.Next = [&]() -> std::unique_ptr<TDAVWorker> {
                     for (; !stopped && cursor < List.size(); ++cursor) {
                       TElement& element = *List[cursor];
                       if (!Hooks.Pending(element) || !element.StoreError().empty()) continue;
                       std::unique_ptr<TWorker> worker = Hooks.MakeWorker(element);
                       element.SetStoreThread(worker.get());
                       elements[worker.get()] = &element;
                       ++cursor;
                       return worker;
                     }
                     return nullptr;
                   },
                   .Ended = [&](TDAVWorker& worker) {
                     TElement* element = elements.extract(&worker).mapped();
                     element->SetStoreThread(nullptr);
                     element->SetStoreError(worker.Failed() ? worker.ErrorMessage() : "OK");
                     element->SetStoreFailure(worker.Failure());
                     if (worker.Failed())
                       stopped = true;
                     else if (Hooks.Written)
                       Hooks.Written(*element);
                   },
                   .Pass = [&] {
                     uint32_t done = 0, total = 0;
                     for (const auto& element : List) {
                       if (!Hooks.Pending(*element)) continue;
                       ++total;
                       if (!element->StoreError().empty()) ++done;
                     }
                     if (!Hooks.Progress(done, total)) stopped = true;
                     return !stopped;
                   }});
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (TElement* failed = lastFailed()) Hooks.Failed(*failed, failed->StoreError());
}

}  // namespace qb
