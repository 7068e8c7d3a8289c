#pragma once
// An opened personal-folders store: one connection to its file for everything opened from it.

#include <memory>

#include "platform/mapi/db_props.h"
#include "platform/mapi/mapi_error.h"

namespace qb::mapi {

class MsgStoreObject : public DbObject<IMsgStore> {
 public:
  explicit MsgStoreObject(std::shared_ptr<StoreFile> file);

  HRESULT OpenEntry(const SBinary& entryId, const GUID* iid, ULONG flags, ULONG& objType,
                    std::shared_ptr<IUnknown>& out) override;
  HRESULT GetReceiveFolder(const std::string& messageClass, ULONG flags, SBinary& entryId,
                           std::string& explicitClass) override;
  HRESULT Advise(const SBinary* entryId, ULONG eventMask, const std::shared_ptr<IMAPIAdviseSink>& sink,
                 ULONG& connection) override;
  HRESULT Unadvise(ULONG connection) override;
  HRESULT Flush() override;
  HRESULT BeginWriteGroup() override;
  HRESULT EndWriteGroup() override;
};

}  // namespace qb::mapi
