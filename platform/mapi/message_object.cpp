#include "platform/mapi/message_object.h"

#include "platform/mapi/mapi_tags.h"
#include "platform/mapi/row_table.h"

namespace qb::mapi {

namespace {

class AttachmentObject : public BagObject<IAttachment> {
 public:
  AttachmentObject(std::shared_ptr<StoreFile> file, std::shared_ptr<MessageObject> message, ULONG num, PropBag bag)
      : BagObject(std::move(file), std::move(bag)), message_(std::move(message)), num_(num) {}

  HRESULT SaveChanges(ULONG) override {
    return errors_.Guard([&] {
      std::lock_guard lock(file_->mutex);
      FlushStreams();
      message_->PutAttachment(num_, state_->bag);
      state_->changed.clear();
      state_->deleted.clear();
      return S_OK;
    });
  }

 protected:
  std::span<const ULONG> ComputedIds() const override {
    static constexpr ULONG kIds[] = {PROP_ID(PR_ATTACH_NUM), PROP_ID(PR_OBJECT_TYPE)};
    return kIds;
  }
  std::optional<SPropValue> Computed(ULONG id) override {
    if (id == PROP_ID(PR_ATTACH_NUM)) return SPropValue{PR_ATTACH_NUM, static_cast<int32_t>(num_)};
    if (id == PROP_ID(PR_OBJECT_TYPE)) return SPropValue{PR_OBJECT_TYPE, static_cast<int32_t>(MAPI_ATTACH)};
    return std::nullopt;
  }

 private:
  std::shared_ptr<MessageObject> message_;
  ULONG num_;
};

bool IsColumnBacked(ULONG id) {
  return id == kMessageClassId || id == kCreationTimeId || id == kModificationTimeId;
}

}  // namespace

MessageObject::MessageObject(std::shared_ptr<StoreFile> file, int64_t folder, int64_t flags)
    : BagObject(std::move(file), {}), folder_(folder), flags_(flags) {
  attachmentsLoaded_ = true;  // a new message has none
}

std::shared_ptr<MessageObject> MessageObject::Open(std::shared_ptr<StoreFile> file, const StoreFile::Object& object) {
  PropBag bag = file->LoadBag(object.id);
  auto message = std::make_shared<MessageObject>(std::move(file), object.parent, object.flags);
  message->state_->bag = std::move(bag);
  message->id_ = object.id;
  message->attachmentsLoaded_ = false;
  return message;
}

std::span<const ULONG> MessageObject::ComputedIds() const {
  static constexpr ULONG kIds[] = {PROP_ID(PR_ENTRYID),         PROP_ID(PR_RECORD_KEY),
                                   PROP_ID(PR_OBJECT_TYPE),     PROP_ID(PR_PARENT_ENTRYID),
                                   PROP_ID(PR_STORE_RECORD_KEY), PROP_ID(PR_HASATTACH)};
  return kIds;
}

std::optional<SPropValue> MessageObject::Computed(ULONG id) {
  if ((id == PROP_ID(PR_ENTRYID) || id == PROP_ID(PR_RECORD_KEY)) && id_) {
    return SPropValue{PROP_TAG(PT_BINARY, id), file_->EntryId(id_)};
  }
  if (id == PROP_ID(PR_OBJECT_TYPE)) return SPropValue{PR_OBJECT_TYPE, static_cast<int32_t>(MAPI_MESSAGE)};
  if (id == PROP_ID(PR_PARENT_ENTRYID)) return SPropValue{PR_PARENT_ENTRYID, file_->EntryId(folder_)};
  if (id == PROP_ID(PR_STORE_RECORD_KEY)) return SPropValue{PR_STORE_RECORD_KEY, file_->Uid()};
  if (id == PROP_ID(PR_HASATTACH)) {
    bool has = attachmentsLoaded_ ? !attachments_.empty() : file_->Count(id_, MAPI_ATTACH) > 0;
    return SPropValue{PR_HASATTACH, has};
  }
  return std::nullopt;
}

void MessageObject::LoadAttachments() {
  if (attachmentsLoaded_) return;
  for (int64_t objectId : file_->Children(id_, MAPI_ATTACH)) {
    auto object = file_->FindObject(objectId);
    ULONG num = static_cast<ULONG>(object->num);
    attachments_[num] = Attachment{file_->LoadBag(objectId), objectId, false};
    nextAttachNum_ = std::max(nextAttachNum_, num + 1);
  }
  attachmentsLoaded_ = true;
}

void MessageObject::PutAttachment(ULONG num, const PropBag& bag) {
  LoadAttachments();
  Attachment& a = attachments_[num];
  a.bag = bag;
  a.modified = true;
}

HRESULT MessageObject::SaveChanges(ULONG) {
  return errors_.Guard([&] {
    std::lock_guard lock(file_->mutex);
    FlushStreams();
    PropBag& bag = state_->bag;
    FILETIME now = StoreFile::Now();
    bool created = id_ == 0;
    // A modification time set by the caller in this save is kept (loading a fixture keeps its
    // times); otherwise the save stamps it.
    PropBag columns;
    for (ULONG col : {kMessageClassId, kCreationTimeId, kModificationTimeId}) {
      if (auto it = bag.find(col); it != bag.end()) columns[col] = it->second;
    }
    if (!state_->changed.contains(kModificationTimeId)) columns[kModificationTimeId] = {PR_LAST_MODIFICATION_TIME, now};
    if (!columns.count(kCreationTimeId)) columns[kCreationTimeId] = {PR_CREATION_TIME, now};
    Transaction t(file_->db());
    int64_t id = id_;
    if (created) {
      id = file_->InsertMessage(folder_, flags_, columns);
    } else {
      file_->WriteMessageColumns(id, columns);
    }
    // A message saved for the first time has no stored properties to delete (object ids are
    // never used again).
    for (ULONG del : state_->deleted) {
      if (!created && !IsColumnBacked(del)) file_->DeleteProp(id, del);
    }
    std::vector<const SPropValue*> written;
    written.reserve(state_->changed.size());
    for (ULONG changed : state_->changed) {
      if (!IsColumnBacked(changed)) written.push_back(&bag.at(changed));
    }
    file_->WriteProps(id, written);
    if (attachmentsLoaded_) {
      for (int64_t objectId : deletedAttachments_) file_->DeleteTree(objectId);
      for (auto& [num, a] : attachments_) {
        if (!a.modified) continue;
        if (a.objectId) {
          file_->DeleteAllProps(a.objectId);
        } else {
          a.objectId = file_->InsertObject(MAPI_ATTACH, id, 0, num);
        }
        written.clear();
        for (const auto& [propId, value] : a.bag) written.push_back(&value);
        file_->WriteProps(a.objectId, written);
      }
    }
    t.Commit();
    id_ = id;
    for (auto& [col, value] : columns) bag[col] = value;
    state_->changed.clear();
    state_->deleted.clear();
    deletedAttachments_.clear();
    for (auto& [num, a] : attachments_) a.modified = false;
    if (created) file_->NotifyCreated(id_, MAPI_MESSAGE, folder_);
    return S_OK;
  });
}

HRESULT MessageObject::GetAttachmentTable(ULONG, std::shared_ptr<IMAPITable>& table) {
  auto self = shared_from_this();
  table = std::make_shared<RowTable>(SPropTagArray{PR_ATTACH_NUM}, [self](const SPropTagArray& columns, SRowSet& rows) {
    std::lock_guard lock(self->file_->mutex);
    self->LoadAttachments();
    for (const auto& [num, a] : self->attachments_) {
      SRow row;
      for (ULONG tag : columns) {
        std::optional<SPropValue> have;
        if (PROP_ID(tag) == PROP_ID(PR_ATTACH_NUM)) {
          have = SPropValue{PR_ATTACH_NUM, static_cast<int32_t>(num)};
        } else if (PROP_ID(tag) == PROP_ID(PR_OBJECT_TYPE)) {
          have = SPropValue{PR_OBJECT_TYPE, static_cast<int32_t>(MAPI_ATTACH)};
        } else if (auto it = a.bag.find(PROP_ID(tag)); it != a.bag.end()) {
          have = it->second;
        }
        row.push_back(ValueForTag(have ? &*have : nullptr, tag, false));
      }
      rows.push_back(std::move(row));
    }
  });
  return S_OK;
}

HRESULT MessageObject::OpenAttach(ULONG num, const GUID* iid, ULONG, std::shared_ptr<IAttachment>& attach) {
  return errors_.Guard([&] {
    std::lock_guard lock(file_->mutex);
    if (iid && !(*iid == IID_IAttachment)) Fail(MAPI_E_INTERFACE_NOT_SUPPORTED, "Attachments are IAttachment");
    LoadAttachments();
    auto it = attachments_.find(num);
    if (it == attachments_.end()) Fail(MAPI_E_NOT_FOUND, "No attachment of that number");
    attach = std::make_shared<AttachmentObject>(file_, shared_from_this(), num, it->second.bag);
    return S_OK;
  });
}

HRESULT MessageObject::CreateAttach(const GUID* iid, ULONG, ULONG& num, std::shared_ptr<IAttachment>& attach) {
  return errors_.Guard([&] {
    std::lock_guard lock(file_->mutex);
    if (iid && !(*iid == IID_IAttachment)) Fail(MAPI_E_INTERFACE_NOT_SUPPORTED, "Attachments are IAttachment");
    LoadAttachments();
    num = nextAttachNum_++;
    attach = std::make_shared<AttachmentObject>(file_, shared_from_this(), num, PropBag{});
    return S_OK;
  });
}

HRESULT MessageObject::DeleteAttach(ULONG num, size_t, void*, ULONG) {
  return errors_.Guard([&] {
    std::lock_guard lock(file_->mutex);
    LoadAttachments();
    auto it = attachments_.find(num);
    if (it == attachments_.end()) Fail(MAPI_E_NOT_FOUND, "No attachment of that number");
    if (it->second.objectId) deletedAttachments_.push_back(it->second.objectId);
    attachments_.erase(it);
    return S_OK;
  });
}

}  // namespace qb::mapi
