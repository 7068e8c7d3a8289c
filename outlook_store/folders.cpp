#include "outlook_store/folders.h"

#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace qb {

using namespace mapi;

namespace {

std::shared_ptr<IMAPIFolder> OpenFolder(TMsgStore* store, const TSBinary& entryId) {
  ULONG type = 0;
  std::shared_ptr<mapi::IUnknown> unknown;
  const auto& msgStore = store->MsgStore();
  CheckMAPIResult(msgStore->OpenEntry(entryId, &IID_IMAPIFolder, MAPI_BEST_ACCESS, type, unknown), msgStore);
  auto folder = std::dynamic_pointer_cast<IMAPIFolder>(unknown);
  if (!folder) throw Exception("The entry is not a folder");
  return folder;
}

TSBinary EntryIdOf(const std::shared_ptr<IMAPIProp>& object) {
  std::vector<SPropValue> values;
  SPropTagArray tags{PR_ENTRYID};
  CheckMAPIResult(object->GetProps(&tags, 0, values), object);
  if (values.empty() || PropTagType(values[0].ulPropTag) != PT_BINARY) return {};
  return std::get<Binary>(values[0].Value);
}

}  // namespace

TFolder::TFolder(TFolderList* Folders, const TSBinary& EntryID, const std::string& Name,
                 TOutlookItemType DefaultItemType, int ItemCount, TFolder* Parent)
    : FFolders(Folders),
      FFolderID(EntryID),
      FFolderIDStr(SBinaryToHex(EntryID)),
      FName(Name),
      FDefaultItemType(DefaultItemType),
      FParent(Parent),
      FItemCount(ItemCount) {
  FFolder = OpenFolder(Folders->MsgStore(), EntryID);
  std::string reported = SBinaryToHex(EntryIdOf(FFolder));
  if (reported != FFolderIDStr) FFolderIDStr2 = reported;
}

std::string TFolder::FullName() const {
  return (FParent ? FParent->FullName() : std::string()) + "\\\"" + StringReplace(FName, "\"", "\"\"") + "\"";
}

std::string TFolder::Path() const {
  if (FFolders->Count() > 0 && FFolders->Get(0) == this) return "\\";
  return (FParent ? FParent->Path() : std::string("\\")) + FName + "\\";
}

TFolder* TFolder::CreateFolder(const std::string& Name, TOutlookItemType DefaultItemType) {
  std::shared_ptr<IMAPIFolder> created;
  CheckMAPIResult(FFolder->CreateFolder(FOLDER_GENERIC, Name, "", nullptr, MAPI_UNICODE, created), FFolder);
  TMAPIProps props(created);
  props.SetProp(PR_CONTAINER_CLASS_W, ItemTypeToContainerClass(DefaultItemType));
  props.Save();
  return FFolders->Append(std::make_unique<TFolder>(FFolders, EntryIdOf(created), Name, DefaultItemType, 0, this));
}

std::string TFolder::GetLastIDStr() const { return GetLastEntryIDStr(FFolder); }

std::string TFolder::GetLastEntryIDStr(const std::shared_ptr<IMAPIFolder>& Folder) {
  std::shared_ptr<IMAPITable> table;
  CheckMAPIResult(Folder->GetContentsTable(0, table), Folder);
  SRowSet rows = QueryAllRows(table, {PR_ENTRYID});
  if (rows.empty() || PropTagType(rows.back()[0].ulPropTag) != PT_BINARY) return "";
  return SBinaryToHex(std::get<Binary>(rows.back()[0].Value));
}

TFolder* TFolderList::Append(std::unique_ptr<TFolder> Folder) {
  FItems.push_back(std::move(Folder));
  return FItems.back().get();
}

TFolder* TFolderList::Get(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[Index].get();
}

void TFolderList::Load(TMsgStore* MsgStore, bool LoadDeletedItems) {
  FItems.clear();
  FMsgStore = MsgStore;
  FDeletedItems.reset();
  const auto& store = MsgStore->MsgStore();
  std::vector<SPropValue> values;
  SPropTagArray tags{PR_IPM_SUBTREE_ENTRYID, PR_DISPLAY_NAME_W};
  CheckMAPIResult(store->GetProps(&tags, 0, values), store);
  TSBinary subtree;
  if (PropTagType(values[0].ulPropTag) == PT_BINARY) subtree = std::get<Binary>(values[0].Value);
  TFolder* root = Append(std::make_unique<TFolder>(this, subtree, PropValueToWide(values[1]), itMail, 0, nullptr));
  LoadSubFolders(root, LoadDeletedItems);
}

void TFolderList::LoadSubFolders(TFolder* Folder, bool LoadDeletedItems) {
  std::shared_ptr<IMAPITable> table;
  CheckMAPIResult(Folder->Folder()->GetHierarchyTable(0, table), Folder->Folder());
  SRowSet rows = QueryAllRows(table, {PR_ENTRYID, PR_DISPLAY_NAME_W, PR_CONTAINER_CLASS_W, PR_CONTENT_COUNT,
                                      PR_SUBFOLDERS, PR_ATTR_HIDDEN});
  for (size_t i = 0; i < rows.size(); ++i) {
    const SRow& row = rows[i];
    if (PropValueIsTrue(row[5])) continue;
    // The first row of the root's hierarchy is taken to be Deleted Items.
    if (!LoadDeletedItems && i == 0 && Count() == 1) continue;
    if (PropTagType(row[0].ulPropTag) != PT_BINARY) continue;
    int itemCount = PropTagType(row[3].ulPropTag) == PT_LONG ? std::get<int32_t>(row[3].Value) : 0;
    TFolder* child = Append(std::make_unique<TFolder>(this, std::get<Binary>(row[0].Value), PropValueToWide(row[1]),
                                                      ContainerClassToItemType(PropValueToWide(row[2])), itemCount,
                                                      Folder));
    if (PropValueIsTrue(row[4])) LoadSubFolders(child, LoadDeletedItems);
  }
}

void TFolderList::Delete(int Index) {
  TFolder* folder = Get(Index);
  // Deleted Items stays like the root: the tree is loaded by its place, and emptying it before a
  // deletion that the store refuses would lose what it holds.
  if (folder->Parent() && Index == IndexOfDefaultFolder(olFolderDeletedItems))
    throw Exception("The store's Deleted Items folder cannot be deleted");
  if (TFolder* parent = folder->Parent()) {
    const auto& parentFolder = parent->Folder();
    HRESULT hr = S_OK;
    if (FDeletedItems) {
      hr = parentFolder->CopyFolder(folder->FolderID(), &IID_IMAPIFolder, FDeletedItems, nullptr, 0, nullptr,
                                    FOLDER_MOVE | COPY_SUBFOLDERS);
      // A folder of that name in Deleted Items already: "Name (2)", "Name (3)", ...
      for (int n = 2; hr == MAPI_E_COLLISION; ++n) {
        std::string name = folder->Name() + " (" + std::to_string(n) + ")";
        hr = parentFolder->CopyFolder(folder->FolderID(), &IID_IMAPIFolder, FDeletedItems, &name, 0, nullptr,
                                      FOLDER_MOVE | COPY_SUBFOLDERS);
      }
    } else {
      CheckMAPIResult(folder->Folder()->EmptyFolder(0, nullptr, DEL_ASSOCIATED), folder->Folder());
      hr = parentFolder->DeleteFolder(folder->FolderID(), 0, nullptr, 0);
    }
    CheckMAPIResult(hr, parentFolder);
  }
  // The sub-folders' entries stay; their parent is gone from the list.
  for (auto& item : FItems) {
    if (item->FParent == folder) item->FParent = nullptr;
  }
  FItems.erase(FItems.begin() + Index);
}

int TFolderList::IndexOfFolder(const std::string& FolderIDStr) const {
  if (FolderIDStr.empty()) return -1;
  for (int i = Count() - 1; i >= 0; --i) {
    const TFolder* f = FItems[i].get();
    if (f->FolderIDStr() == FolderIDStr || (!f->FolderIDStr2().empty() && f->FolderIDStr2() == FolderIDStr)) return i;
  }
  return -1;
}

TFolder* TFolderList::FindFolder(const std::string& FolderIDStr) const {
  int i = IndexOfFolder(FolderIDStr);
  return i < 0 ? nullptr : FItems[i].get();
}

TFolder* TFolderList::FindSubFolder(const TFolder* Folder, const std::string& Name) const {
  for (int i = Count() - 1; i >= 0; --i) {
    const TFolder* f = FItems[i].get();
    if (f->Parent() == Folder && SameText(f->Name(), Name)) return FItems[i].get();
  }
  return nullptr;
}

int TFolderList::IndexOfDefaultFolder(TOutlookDefFolder FolderType) const {
  TSBinary entryId;
  FMsgStore->GetDefaultFolder(FolderType, entryId);
  return entryId.empty() ? -1 : IndexOfFolder(SBinaryToHex(entryId));
}

TFolder* TFolderList::FindDefaultFolder(TOutlookDefFolder FolderType) const {
  int i = IndexOfDefaultFolder(FolderType);
  return i < 0 ? nullptr : FItems[i].get();
}

TFolder* TFolderList::FindItem(int Index, TFolderList* FolderList, bool AllowAdd) {
  if (Index == 0) return FolderList->Get(0);
  const TFolder* folder = Get(Index);
  int parentIndex = -1;
  for (int i = 0; i < Count(); ++i) {
    if (FItems[i].get() == folder->Parent()) parentIndex = i;
  }
  if (parentIndex < 0) return nullptr;
  TFolder* mappedParent = FindItem(parentIndex, FolderList, AllowAdd);
  if (!mappedParent) return nullptr;
  TFolder* found = FolderList->FindSubFolder(mappedParent, folder->Name());
  if (!found && AllowAdd) found = mappedParent->CreateFolder(folder->Name(), folder->DefaultItemType());
  return found;
}

}  // namespace qb
