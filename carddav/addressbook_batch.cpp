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
  FCancelMultiget = false;
  FLoadError = false;
  for (const auto& contact : FContacts) contact->SetLoaded(false);
  size_t cursor = 0;
  FMultigetThreads.RunBatch(
      MaxThreads,
      {.Next = [&]() -> std::unique_ptr<TDAVWorker> {
         std::string lines;
         {
           // Running workers append the contacts they find nowhere in the list.
           std::lock_guard lock(FCriticalSection);
           for (const std::string& href : TakeMultigetBatch(FContacts, cursor, ItemsInThread))
             lines += MultigetHRefLine(href);
         }
         if (lines.empty()) return nullptr;
         return std::make_unique<carddav::TMultigetThread>(*this, std::move(lines));
       },
       .Ended =
           [&](TDAVWorker& Worker) {
             if (!Worker.Failed()) return;
             FLoadError = true;
             throw Exception("Error loading items");
           },
       .Pass = [&] { return !FCancelMultiget; }});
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
             return ReportBatchProgress(OnBatchStoreProgress, this, Done, Total, FCancelStore);
           },
       .Failed =
           [&](TCDContact& Contact, const std::string& Message) {
             if (!OnBatchStoreError) throw Exception(Message);
             OnBatchStoreError(&Contact, Message);
           }});
}

void TCDAddressbook::StopAllThreads() {
  StopAllBatches(*FHTTP, FCancelMultiget, FCancelStore, FMultigetThreads, FStoreThreads);
}

}  // namespace qb
