#pragma once
// carddav::TMultigetThread: one addressbook-multiget REPORT of a batch of contacts, sent on a
// worker's own connection to the address book's BaseURL; its answer, which must be a 207
// multistatus, is applied to the address book's contacts on the worker's thread
// (TCDAddressbook::ProcessMultigetResponse).

#include <string>
#include <vector>

#include "dav/dav_worker.h"

namespace qb {

class TCDAddressbook;

namespace carddav {

class TMultigetThread : public TDAVWorker {
 public:
  static constexpr int kConnectTimeout = 30000;  // ms
  static constexpr int kReadTimeout = 60000;     // ms

  TMultigetThread(TCDAddressbook& Addressbook, std::vector<std::string> HRefs);

 protected:
  void Execute() override;

 private:
  TCDAddressbook& FAddressBook;
  std::vector<std::string> FHRefs;
};

}  // namespace carddav
}  // namespace qb
