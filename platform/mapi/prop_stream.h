#pragma once
// A property opened as a stream (OpenProperty with IID_IStream). The stream works on a copy of the
// value; what was written goes back into the object's pending properties on Commit, when the
// stream is released, and before the object saves. A text property's stream carries UTF-16LE.

#include <memory>
#include <string>
#include <vector>

#include "platform/mapi/mapi_interfaces.h"
#include "platform/mapi/prop_codec.h"
#include "platform/mapi/prop_id_set.h"

namespace qb::mapi {

class StoreFile;
class PropStream;

// The pending properties of a transacted object (a message or an attachment).
struct BagState {
  PropBag bag;
  PropIdSet changed;
  PropIdSet deleted;
  std::vector<std::weak_ptr<PropStream>> streams;
};

class PropStream : public IStream {
 public:
  PropStream(std::shared_ptr<StoreFile> file, std::weak_ptr<BagState> state, ULONG tag, std::string bytes,
             bool writable);
  ~PropStream() override;

  HRESULT Read(void* pv, ULONG cb, ULONG& cbRead) override;
  HRESULT Write(const void* pv, ULONG cb, ULONG& cbWritten) override;
  HRESULT Commit(ULONG grfCommitFlags) override;
  HRESULT Size(uint64_t& size) override;

  // Puts what was written into the owner's pending properties; the caller holds the store's lock.
  void Flush();

 private:
  std::shared_ptr<StoreFile> file_;
  std::weak_ptr<BagState> state_;
  ULONG tag_;
  std::string bytes_;
  size_t position_ = 0;
  bool writable_;
  bool dirty_ = false;
};

// The bytes a stream over this value starts with.
std::string StreamBytesOf(const SPropValue& value);

}  // namespace qb::mapi
