#pragma once
// TStoreThread: the PUT or DELETE of one calendar item on a worker's own connection, for the
// calendar's batch store. The item's own immediate write does the work (TCDItem::StoreWith,
// DeleteWith); a deleted item without a resource address sends nothing. A failure is the
// worker's (TDAVWorker::Failed), which the batch makes the item's StoreError.

#include "dav/dav_worker.h"

namespace qb {

class TCDCalendar;
class TCDItem;

class TStoreThread : public TDAVWorker {
 public:
  static constexpr int kConnectTimeout = 30000;  // ms
  static constexpr int kReadTimeout = 30000;     // ms

  TStoreThread(TCDCalendar& Calendar, TCDItem& Item);

  TCDItem& Item() const { return FItem; }

 protected:
  void Execute() override;

 private:
  TCDItem& FItem;
};

}  // namespace qb
