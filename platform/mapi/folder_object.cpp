#include "platform/mapi/folder_object.h"

#include "platform/mapi/mapi_tags.h"
#include "platform/mapi/message_object.h"
#include "platform/mapi/named_props.h"
#include "platform/mapi/row_table.h"

namespace qb::mapi {

namespace {

const std::vector<ULONG> kFolderComputed = {PROP_ID(PR_ENTRYID),       PROP_ID(PR_RECORD_KEY),
                                            PROP_ID(PR_OBJECT_TYPE),   PROP_ID(PR_PARENT_ENTRYID),
                                            PROP_ID(PR_STORE_RECORD_KEY), PROP_ID(PR_CONTENT_COUNT),
                                            PROP_ID(PR_SUBFOLDERS)};

bool IidFits(const GUID* iid, const GUID& own) {
  return !iid || *iid == own || *iid == IID_IMAPIProp || *iid == IID_IUnknown;
}

std::shared_ptr<RowTable> ChildTable(const std::shared_ptr<StoreFile>& file, int64_t parent, ULONG kind,
                                     int64_t flags, SPropTagArray defaults) {
  const StoreFile::Filter children{0, parent, kind, flags};
  return std::make_shared<RowTable>(
      std::move(defaults),
      [file, children](const SPropTagArray& columns, SRowSet& rows) {
        std::lock_guard lock(file->mutex);
        file->Query(children, columns, rows);
      },
      [file, children] {
        std::lock_guard lock(file->mutex);
        return file->CountListed(children);
      });
}

}  // namespace

bool SameFolderName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void OpenObject(const std::shared_ptr<StoreFile>& file, const SBinary& entryId, const GUID* iid, ULONG& objType,
                std::shared_ptr<IUnknown>& out) {
  std::lock_guard lock(file->mutex);
  StoreFile::Object object = file->RequireObject(entryId);
  if (object.kind == MAPI_FOLDER) {
    if (!IidFits(iid, IID_IMAPIFolder)) Fail(MAPI_E_INTERFACE_NOT_SUPPORTED, "The entry is a folder");
    out = std::make_shared<FolderObject>(file, object.id);
  } else if (object.kind == MAPI_MESSAGE) {
    if (!IidFits(iid, IID_IMessage)) Fail(MAPI_E_INTERFACE_NOT_SUPPORTED, "The entry is a message");
    out = MessageObject::Open(file, object);
  } else {
    Fail(MAPI_E_NOT_FOUND, "The entry cannot be opened");
  }
  objType = object.kind;
}

FolderObject::FolderObject(std::shared_ptr<StoreFile> file, int64_t id)
    : DbObject(std::move(file), id, kFolderComputed), id_(id) {}

// The tree is read by position: the subtree's first folder is taken to be Deleted Items.
bool FolderObject::IsProtected(int64_t id) const {
  return id == file_->RootFolderId() || id == file_->SubtreeId() || id == file_->DeletedItemsId();
}

void FolderObject::CheckValue(const SPropValue& v) {
  if (PROP_ID(v.ulPropTag) != PROP_ID(PR_DISPLAY_NAME_W)) return;
  const std::string& name = std::get<std::string>(v.Value);
  if (name.empty()) Fail(MAPI_E_INVALID_PARAMETER, "A folder needs a name");
  auto self = file_->FindObject(id_);
  if (!self) Fail(MAPI_E_OBJECT_DELETED, "The folder no longer exists");
  for (const auto& [sibling, siblingName] : file_->ChildFolderNames(self->parent)) {
    if (sibling != id_ && SameFolderName(siblingName, name)) {
      Fail(MAPI_E_COLLISION, "A folder of that name exists already: " + name);
    }
  }
}

HRESULT FolderObject::GetContentsTable(ULONG flags, std::shared_ptr<IMAPITable>& table) {
  table = ChildTable(file_, id_, MAPI_MESSAGE, flags & MAPI_ASSOCIATED,
                     {PR_ENTRYID, PR_MESSAGE_CLASS_W, PR_SUBJECT_W, PR_LAST_MODIFICATION_TIME});
  return S_OK;
}

HRESULT FolderObject::GetHierarchyTable(ULONG, std::shared_ptr<IMAPITable>& table) {
  table = ChildTable(file_, id_, MAPI_FOLDER, 0, {PR_ENTRYID, PR_DISPLAY_NAME_W});
  return S_OK;
}

HRESULT FolderObject::OpenEntry(const SBinary& entryId, const GUID* iid, ULONG, ULONG& objType,
                                std::shared_ptr<IUnknown>& out) {
  return errors_.Guard([&] {
    OpenObject(file_, entryId, iid, objType, out);
    return S_OK;
  });
}

HRESULT FolderObject::CreateMessage(const GUID* iid, ULONG flags, std::shared_ptr<IMessage>& message) {
  return errors_.Guard([&] {
    if (!IidFits(iid, IID_IMessage)) Fail(MAPI_E_INTERFACE_NOT_SUPPORTED, "Messages are IMessage");
    message = std::make_shared<MessageObject>(file_, id_, flags & MAPI_ASSOCIATED);
    return S_OK;
  });
}

int64_t FolderObject::SameStoreFolder(const std::shared_ptr<IMAPIFolder>& dest) {
  auto folder = std::dynamic_pointer_cast<FolderObject>(dest);
  if (!folder || folder->file_ != file_) Fail(MAPI_E_NO_SUPPORT, "Moves between stores are not supported");
  if (!file_->FindObject(folder->id_)) Fail(MAPI_E_NOT_FOUND, "The destination folder no longer exists");
  return folder->id_;
}

bool FolderObject::ForOwnMessages(const ENTRYLIST& list, const std::function<void(int64_t)>& fn) {
  bool partial = false;
  Transaction t(file_->db());
  for (const auto& entryId : list) {
    auto object = file_->FindObject(file_->ObjectIdOf(entryId));
    if (object && object->kind == MAPI_MESSAGE && object->parent == id_) {
      fn(object->id);
    } else {
      partial = true;
    }
  }
  t.Commit();
  return partial;
}

HRESULT FolderObject::CopyMessages(const ENTRYLIST& list, const GUID*, const std::shared_ptr<IMAPIFolder>& dest,
                                   size_t, void*, ULONG flags) {
  return errors_.Guard([&] {
    if (!(flags & MESSAGE_MOVE)) Fail(MAPI_E_NO_SUPPORT, "Messages can only be moved");
    std::lock_guard lock(file_->mutex);
    int64_t target = SameStoreFolder(dest);
    bool partial = ForOwnMessages(list, [&](int64_t id) { file_->MoveObject(id, target); });
    return partial ? MAPI_W_PARTIAL_COMPLETION : S_OK;
  });
}

HRESULT FolderObject::DeleteMessages(const ENTRYLIST& list, size_t, void*, ULONG) {
  return errors_.Guard([&] {
    std::lock_guard lock(file_->mutex);
    bool partial = ForOwnMessages(list, [&](int64_t id) { file_->DeleteTree(id); });
    return partial ? MAPI_W_PARTIAL_COMPLETION : S_OK;
  });
}

HRESULT FolderObject::CreateFolder(ULONG, const std::string& name, const std::string& comment, const GUID* iid,
                                   ULONG flags, std::shared_ptr<IMAPIFolder>& folder) {
  return errors_.Guard([&] {
    if (!IidFits(iid, IID_IMAPIFolder)) Fail(MAPI_E_INTERFACE_NOT_SUPPORTED, "Folders are IMAPIFolder");
    if (name.empty()) Fail(MAPI_E_INVALID_PARAMETER, "A folder needs a name");
    std::lock_guard lock(file_->mutex);
    if (!file_->FindObject(id_)) Fail(MAPI_E_OBJECT_DELETED, "The folder no longer exists");
    for (const auto& [sibling, siblingName] : file_->ChildFolderNames(id_)) {
      if (SameFolderName(siblingName, name)) {
        if (!(flags & OPEN_IF_EXISTS)) Fail(MAPI_E_COLLISION, "A folder of that name exists already: " + name);
        folder = std::make_shared<FolderObject>(file_, sibling);
        return S_OK;
      }
    }
    Transaction t(file_->db());
    int64_t id = file_->InsertObject(MAPI_FOLDER, id_, 0, 0);
    file_->WriteProp(id, {PR_DISPLAY_NAME_W, name});
    if (!comment.empty()) file_->WriteProp(id, {PR_COMMENT_W, comment});
    t.Commit();
    folder = std::make_shared<FolderObject>(file_, id);
    return S_OK;
  });
}

StoreFile::Object FolderObject::RequireChildFolder(const SBinary& entryId) {
  StoreFile::Object object = file_->RequireObject(entryId);
  if (object.kind != MAPI_FOLDER || object.parent != id_) Fail(MAPI_E_NOT_FOUND, "Not a sub-folder of this folder");
  if (IsProtected(object.id)) Fail(MAPI_E_NO_ACCESS, "The store's top folders and Deleted Items cannot be moved or deleted");
  return object;
}

HRESULT FolderObject::CopyFolder(const SBinary& entryId, const GUID*, const std::shared_ptr<IMAPIFolder>& dest,
                                 const std::string* newName, size_t, void*, ULONG flags) {
  return errors_.Guard([&] {
    if (!(flags & FOLDER_MOVE)) Fail(MAPI_E_NO_SUPPORT, "Folders can only be moved");
    std::lock_guard lock(file_->mutex);
    StoreFile::Object object = RequireChildFolder(entryId);
    int64_t target = SameStoreFolder(dest);
    for (int64_t up = target; up; up = file_->FindObject(up)->parent) {
      if (up == object.id) Fail(MAPI_E_FOLDER_CYCLE, "A folder cannot move into itself");
    }
    std::string name;
    if (newName) {
      if (newName->empty()) Fail(MAPI_E_INVALID_PARAMETER, "A folder needs a name");
      name = *newName;
    } else {
      PropBag bag = file_->LoadBag(object.id);
      if (auto it = bag.find(PROP_ID(PR_DISPLAY_NAME_W)); it != bag.end()) name = std::get<std::string>(it->second.Value);
    }
    for (const auto& [sibling, siblingName] : file_->ChildFolderNames(target)) {
      if (sibling != object.id && SameFolderName(siblingName, name)) {
        Fail(MAPI_E_COLLISION, "A folder of that name exists already: " + name);
      }
    }
    Transaction t(file_->db());
    file_->MoveObject(object.id, target);
    if (newName) file_->WriteProp(object.id, {PR_DISPLAY_NAME_W, name});
    t.Commit();
    return S_OK;
  });
}

HRESULT FolderObject::DeleteFolder(const SBinary& entryId, size_t, void*, ULONG flags) {
  return errors_.Guard([&] {
    std::lock_guard lock(file_->mutex);
    StoreFile::Object object = RequireChildFolder(entryId);
    if (!(flags & DEL_FOLDERS) && file_->Count(object.id, MAPI_FOLDER) > 0) {
      Fail(MAPI_E_HAS_FOLDERS, "The folder has sub-folders");
    }
    if (!(flags & DEL_MESSAGES) && file_->Count(object.id, MAPI_MESSAGE) > 0) {
      Fail(MAPI_E_HAS_MESSAGES, "The folder holds messages");
    }
    Transaction t(file_->db());
    file_->DeleteTree(object.id);
    t.Commit();
    return S_OK;
  });
}

HRESULT FolderObject::EmptyFolder(size_t, void*, ULONG flags) {
  return errors_.Guard([&] {
    std::lock_guard lock(file_->mutex);
    Transaction t(file_->db());
    for (int64_t child : file_->Children(id_, MAPI_MESSAGE)) {
      auto object = file_->FindObject(child);
      if ((object->flags & MAPI_ASSOCIATED) && !(flags & DEL_ASSOCIATED)) continue;
      file_->DeleteTree(child);
    }
    for (int64_t child : file_->Children(id_, MAPI_FOLDER)) file_->DeleteTree(child);
    t.Commit();
    return S_OK;
  });
}

}  // namespace qb::mapi
