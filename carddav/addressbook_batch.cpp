// Parallel multiget and batch store of the address book's contacts, on the DAV clients' shared
// worker machinery (dav/worker_pool.h, dav/dav_batches.h).

#include "dav/dav_batches.h"
#include "carddav/addressbook.h"
#include "carddav/contact.h"
#include "carddav/multiget_thread.h"
#include "carddav/store_thread.h"
#include "platform/rtl/exception.h"

namespace qb {

void TCDAddressbook::MultiGet(uint16_t MaxThreads, uint16_t ItemsInThread) {
  // All three flags and the failure list are reset, so a cancel or failure of an earlier run does
  // not stop this one.
  FCancelMultiget = false;
  FLoadError = false;
  FLoadErrors.clear();
  // Every contact starts unloaded; only contacts whose text arrives are marked loaded again.
  for (const auto& contact : FContacts) contact->SetLoaded(false);
  RunMultigetBatch(FMultigetThreads, FContacts, FCriticalSection, MaxThreads, ItemsInThread, FCancelMultiget,
                   {.MakeWorker = [this](std::vector<std::string> HRefs) -> std::unique_ptr<TDAVWorker> {
                      return std::make_unique<carddav::TMultigetThread>(*this, std::move(HRefs));
                    },
                    .Failed = [this](TLoadFailure Failure) {
                      // Failed sets FLoadError, which makes Pass false, so no further request is
                      // started once any request fails.
                      FLoadError = true;
                      FLoadErrors.push_back(std::move(Failure));
                    },
                    .Pass = [this] { return !FLoadError && !FCancelMultiget; }});
  // This is reached only after RunMultigetBatch returns, so every running request has ended before
  // the raise.
  if (FLoadError) throw Exception("Error loading items");
}

void TCDAddressbook::BatchStore(int32_t MaxThreads) {
  FCancelStore = false;
  RunStoreBatch<TCDContact, TCardDAVStoreThread>(
      FStoreThreads, FContacts, MaxThreads,
      {.Pending = [](const TCDContact& Contact) { return Contact.ToStore() || Contact.ToDelete(); },
       .MakeWorker =
           [&](TCDContact& Contact) { return std::make_unique<TCardDAVStoreThread>(*this, Contact); },
       .Progress =
           [&](uint32_t Done, uint32_t Total) {
             // The progress handler may set FCancelStore, which stops the batch.
             return ReportBatchProgress(OnBatchStoreProgress, this, Done, Total, FCancelStore);
           },
       .Written =
           [this](TCDContact& Contact) {
             if (OnItemStored) OnItemStored(Contact);
           },
       .Failed =
           [&](TCDContact& Contact, const std::string& Message) {
             // Without an error handler, the failure's message is raised instead.
             if (!OnBatchStoreError) throw Exception(Message);
             OnBatchStoreError(&Contact, Message);
           },
       .Removed = [this] { FContactIndex.Invalidate(); }});
}

void TCDAddressbook::StopAllThreads() {
  StopAllBatches(*FHTTP, FCancelMultiget, FCancelStore, FMultigetThreads, FStoreThreads);
}

}  // namespace qb
