// The calendar's parallel multiget and batch store, on the shared worker machinery
// (dav/worker_pool.h, dav/dav_batches.h).

#include <algorithm>

#include "caldav/caldav_client.h"
#include "caldav/multiget_thread.h"
#include "caldav/store_thread.h"
#include "dav/dav_batches.h"

namespace qb {

// Shared by the event, task and all-items multigets. Failed marks the whole load as failed and
// ends up raised by MultiGetFromAllItemsETags. ResourceFailed only records one resource in
// FUnreadable and leaves FLoadError unset.
template <class TElement>
void TCDCalendar::RunMultiget(std::vector<std::unique_ptr<TElement>>& List, uint16_t MaxThreads,
                              uint16_t ItemsInThread, const std::function<bool()>& Pass) {
  FLoadError = false;
  FLoadErrors.clear();
  FUnreadable.clear();
  RunMultigetBatch(FMultigetThreads, List, FCriticalSection, MaxThreads, ItemsInThread, FCancelMultiget,
                   {.MakeWorker = [this](std::vector<std::string> HRefs) -> std::unique_ptr<TDAVWorker> {
                      // Each worker receives this calendar and the hrefs of its chunk; the chunk
                      // size comes from ItemsInThread.
                      return std::make_unique<caldav::TMultigetThread>(*this, std::move(HRefs));
                    },
                    .Failed = [this](TLoadFailure Failure) {
                      FLoadError = true;
                      FLoadErrors.push_back(std::move(Failure));
                    },
                    .ResourceFailed = [this](TLoadFailure Failure) { FUnreadable.push_back(std::move(Failure)); },
                    .Pass = Pass});
}

void TCDCalendar::MultiGetEvents(uint16_t MaxThreads, uint16_t ItemsInThread) {
  // Cleared here so that a StopAllThreads from an earlier run does not end this one at once;
  // resetting Loaded lets the batch tell filled elements from those it has not reached.
  FCancelMultiget = false;
  for (const auto& event : FEvents) event->SetLoaded(false);
  RunMultiget(FEvents, MaxThreads, ItemsInThread, [this] { return !FCancelMultiget; });
}

void TCDCalendar::MultiGetTasks(uint16_t MaxThreads, uint16_t ItemsInThread) {
  FCancelMultiget = false;
  for (const auto& task : FTasks) task->SetLoaded(false);
  RunMultiget(FTasks, MaxThreads, ItemsInThread, [this] { return !FCancelMultiget; });
}

// The errors are reset here as well as in RunMultiget, because the early return for zero items
// must still leave them cleared.
void TCDCalendar::MultiGetFromAllItemsETags(uint16_t MaxThreads, uint16_t ItemsInThread) {
  FLoadError = false;
  FLoadErrors.clear();
  FUnreadable.clear();
  FCancelMultiget = false;
  // Only items flagged for the next multiget count toward the total. Example: with ten items of
  // which four are flagged, progress is reported as loaded out of 4.
  const auto total = static_cast<uint32_t>(
      std::count_if(FItems.begin(), FItems.end(), [](const auto& item) { return item->GetOnNextMultiget(); }));
  for (const auto& item : FItems) item->SetLoaded(false);
  if (total == 0) return;

  // The lambda captures by reference and is only valid during RunMultiget, which calls it.
  RunMultiget(FItems, MaxThreads, ItemsInThread, [&] {
    if (FLoadError) return false;  // the listing can no longer be completed
    uint32_t current;
    {
      // Worker threads set Loaded concurrently, so the count runs under the same critical section
      // the batch is given.
      std::lock_guard<std::mutex> lock(FCriticalSection);
      current = static_cast<uint32_t>(
          std::count_if(FItems.begin(), FItems.end(), [](const auto& item) { return item->Loaded(); }));
    }
    return ReportBatchProgress(OnBatchStoreProgress, this, current, total, FCancelMultiget);
  });
  // Only whole-load failures raise; resources that could not be read are left in FUnreadable for
  // the caller.
  if (FLoadError) throw Exception("Error loading items");
}

template <class TElement>
void TCDCalendar::RunBatchStore(std::vector<std::unique_ptr<TElement>>& List, THRefIndex<TElement>& Index,
                                int32_t MaxThreads, bool DeleteOnly) {
  FCancelStore = false;
  RunStoreBatch<TElement, TStoreThread>(
      FStoreThreads, List, MaxThreads,
      {.Pending = [DeleteOnly](const TElement& element) { return element.ToDelete() || (!DeleteOnly && element.ToStore()); },
       .MakeWorker = [this](TElement& element) { return std::make_unique<TStoreThread>(*this, element); },
       .Progress = [this](uint32_t done, uint32_t total) {
         return ReportBatchProgress(OnBatchStoreProgress, this, done, total, FCancelStore);
       },
       .Written = [this](TCDItem& element) {
         if (OnItemStored) OnItemStored(element);
       },
       .Failed = [this](TElement& element, const std::string& message) {
         // With a handler, the failure is reported to it instead of raised.
         if (!OnBatchStoreError) throw Exception(message);
         OnBatchStoreError(&element, message);
       },
       .Removed = [&Index] { Index.Invalidate(); }});
}

void TCDCalendar::BatchStoreEvents(int32_t MaxThreads) { RunBatchStore(FEvents, FEventIndex, MaxThreads, false); }
void TCDCalendar::BatchStoreTasks(int32_t MaxThreads) { RunBatchStore(FTasks, FTaskIndex, MaxThreads, false); }
void TCDCalendar::BatchDeleteItemsInAllItemsETags(int32_t MaxThreads) {
  RunBatchStore(FItems, FItemIndex, MaxThreads, true);
}

void TCDCalendar::StopAllThreads() {
  // Both cancel flags and both worker lists are passed, so one call concerns multiget and store
  // batches alike.
  StopAllBatches(*FHTTP, FCancelMultiget, FCancelStore, FMultigetThreads, FStoreThreads);
}

}  // namespace qb
