#pragma once
// TCardDAVStoreThread: the PUT or DELETE of one contact of a batch store, sent on a worker's own
// connection (TCDContact::StoreOn, TCDContact::DeleteOn).

#include "dav/dav_worker.h"

namespace qb {

class TCDAddressbook;
class TCDContact;

class TCardDAVStoreThread : public TDAVWorker {
 public:
  static constexpr int kConnectTimeout = 30000;  // ms
  static constexpr int kReadTimeout = 30000;     // ms

  TCardDAVStoreThread(TCDAddressbook& Addressbook, TCDContact& Contact);

 protected:
  // Deletes the contact when it is flagged for deletion, else stores it when it is flagged for
  // storing.
  void Execute() override;

 private:
  TCDContact& FItem;
};

}  // namespace qb
