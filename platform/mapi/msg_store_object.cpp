#include "platform/mapi/msg_store_object.h"

#include "platform/mapi/folder_object.h"
#include "platform/mapi/mapi_tags.h"

namespace qb::mapi {

MsgStoreObject::MsgStoreObject(std::shared_ptr<StoreFile> file)
    : DbObject(file, file->StoreObjectId(),
               {PROP_ID(PR_ENTRYID), PROP_ID(PR_RECORD_KEY), PROP_ID(PR_OBJECT_TYPE), PROP_ID(PR_STORE_RECORD_KEY)}) {}

HRESULT MsgStoreObject::OpenEntry(const SBinary& entryId, const GUID* iid, ULONG, ULONG& objType,
                                  std::shared_ptr<IUnknown>& out) {
  return errors_.Guard([&] {
    OpenObject(file_, entryId.empty() ? file_->EntryId(file_->RootFolderId()) : entryId, iid, objType, out);
    return S_OK;
  });
}

HRESULT MsgStoreObject::GetReceiveFolder(const std::string&, ULONG, SBinary& entryId, std::string& explicitClass) {
  entryId = file_->EntryId(file_->ReceiveFolderId());
  explicitClass = "IPM";
  return S_OK;
}

HRESULT MsgStoreObject::Advise(const SBinary*, ULONG eventMask, const std::shared_ptr<IMAPIAdviseSink>& sink,
                               ULONG& connection) {
  return errors_.Guard([&] {
    if (!sink) Fail(MAPI_E_INVALID_PARAMETER, "No advise sink");
    if (eventMask != fnevObjectCreated) Fail(MAPI_E_NO_SUPPORT, "Only object-created notifications are sent");
    std::lock_guard lock(file_->mutex);
    connection = file_->Advise(sink);
    return S_OK;
  });
}

HRESULT MsgStoreObject::Unadvise(ULONG connection) {
  return errors_.Guard([&] {
    std::lock_guard lock(file_->mutex);
    file_->Unadvise(connection);
    return S_OK;
  });
}

HRESULT MsgStoreObject::Flush() {
  return errors_.Guard([&] {
    std::lock_guard lock(file_->mutex);
    file_->db().Checkpoint();
    return S_OK;
  });
}

HRESULT MsgStoreObject::BeginWriteGroup() {
  return errors_.Guard([&] {
    std::lock_guard lock(file_->mutex);
    file_->db().BeginGroup();
    return S_OK;
  });
}

HRESULT MsgStoreObject::EndWriteGroup() {
  return errors_.Guard([&] {
    std::lock_guard lock(file_->mutex);
    file_->db().EndGroup();
    return S_OK;
  });
}

}  // namespace qb::mapi
