#pragma once
// The folder tree of one store as a flat, owning list in depth-first order, the root (the store's
// IPM subtree) first. A folder is known by the hexadecimal text of its entry ID, which a profile
// stores as the Outlook key of a collection mapping.

#include <memory>
#include <string>
#include <vector>

#include "outlook_store/msg_store.h"

namespace qb {

class TFolderList;

class TFolder : public TObject {
 public:
  // Opens the folder of the store (raises when it cannot be opened).
  TFolder(TFolderList* Folders, const TSBinary& EntryID, const std::string& Name,
          TOutlookItemType DefaultItemType, int ItemCount, TFolder* Parent);

  TFolderList* Folders() const { return FFolders; }
  const std::shared_ptr<mapi::IMAPIFolder>& Folder() const { return FFolder; }
  const TSBinary& FolderID() const { return FFolderID; }
  const std::string& FolderIDStr() const { return FFolderIDStr; }
  // The ID the opened folder reports, when it differs from the listed one; '' otherwise.
  const std::string& FolderIDStr2() const { return FFolderIDStr2; }
  const std::string& Name() const { return FName; }
  TOutlookItemType DefaultItemType() const { return FDefaultItemType; }
  TFolder* Parent() const { return FParent; }
  int ItemCount() const { return FItemCount; }

  // Parent's FullName + "\" + the name in double quotes (inner quotes doubled).
  std::string FullName() const;
  // "\" for the root; otherwise the parent's Path + Name + "\".
  std::string Path() const;

  // A new sub-folder with the container class of its item type, appended at the end of the list.
  TFolder* CreateFolder(const std::string& Name, TOutlookItemType DefaultItemType);
  std::string GetLastIDStr() const;
  // The entry-ID text of the last row of a folder's contents table ('' when empty).
  static std::string GetLastEntryIDStr(const std::shared_ptr<mapi::IMAPIFolder>& Folder);

 private:
  friend class TFolderList;
  TFolderList* FFolders;
  std::shared_ptr<mapi::IMAPIFolder> FFolder;
  TSBinary FFolderID;
  std::string FFolderIDStr;
  std::string FFolderIDStr2;
  std::string FName;
  TOutlookItemType FDefaultItemType;
  TFolder* FParent;
  int FItemCount;
};

class TFolderList {
 public:
  TFolderList() = default;
  TFolderList(const TFolderList&) = delete;
  TFolderList& operator=(const TFolderList&) = delete;

  TMsgStore* MsgStore() const { return FMsgStore; }
  // The folder that receives deleted folders (and, through the item lists, deleted items).
  const std::shared_ptr<mapi::IMAPIFolder>& DeletedItems() const { return FDeletedItems; }
  void SetDeletedItems(std::shared_ptr<mapi::IMAPIFolder> Folder) { FDeletedItems = std::move(Folder); }

  // Replaces the contents with the store's tree; without LoadDeletedItems the first folder of the
  // root (Deleted Items) and its sub-folders are left out.
  void Load(TMsgStore* MsgStore, bool LoadDeletedItems);
  int Count() const { return static_cast<int>(FItems.size()); }
  TFolder* Get(int Index) const;  // EListError outside the list
  TFolder* operator[](int Index) const { return Get(Index); }
  // Deletes the folder in the store (into Deleted Items when known, renamed "Name (2)" and so on
  // when the name is taken there) and removes its entry. Deleted Items itself is refused.
  void Delete(int Index);
  int IndexOfFolder(const std::string& FolderIDStr) const;
  TFolder* FindFolder(const std::string& FolderIDStr) const;
  TFolder* FindSubFolder(const TFolder* Folder, const std::string& Name) const;
  int IndexOfDefaultFolder(TOutlookDefFolder FolderType) const;
  TFolder* FindDefaultFolder(TOutlookDefFolder FolderType) const;
  // The folder of FolderList at the same place in the tree as entry Index of this list, created
  // there when missing and AllowAdd.
  TFolder* FindItem(int Index, TFolderList* FolderList, bool AllowAdd);

 private:
  friend class TFolder;
  TFolder* Append(std::unique_ptr<TFolder> Folder);
  void LoadSubFolders(TFolder* Folder, bool LoadDeletedItems);

  TMsgStore* FMsgStore = nullptr;
  std::shared_ptr<mapi::IMAPIFolder> FDeletedItems;
  std::vector<std::unique_ptr<TFolder>> FItems;
};

}  // namespace qb
