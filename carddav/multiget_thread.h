#pragma once
// carddav::TMultigetThread: one addressbook-multiget REPORT of a batch of contacts, sent on a
// worker's own connection to the address book's BaseURL; its answer is applied to the address
// book's contacts on the worker's thread (TCDAddressbook::ProcessMultigetResponse).

#include <string>

#include "dav/dav_worker.h"

namespace qb {

class TCDAddressbook;

namespace carddav {

class TMultigetThread : public TDAVWorker {
 public:
  static constexpr int kConnectTimeout = 30000;  // ms
  static constexpr int kReadTimeout = 60000;     // ms

  // Multiget: the href lines of the batch (MultigetHRefLine); empty or "none" sends the REPORT
  // without a body.
  TMultigetThread(TCDAddressbook& Addressbook, std::string Multiget);

 protected:
  void Execute() override;

 private:
  TCDAddressbook& FAddressBook;
  std::string FMultiget;
};

}  // namespace carddav
}  // namespace qb
