#pragma once
// A personal-folders file opened by the store tool for one command (without a profile), with its
// folder tree, and the ways a person names folders and items.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "outlook_store/folders.h"

namespace qb::qbstore {

class OpenedStore {
 public:
  // Raises qb::Exception when the file is missing or not a personal-folders file.
  explicit OpenedStore(const std::string& path);

  TMsgStore& store() { return *store_; }
  TFolderList& folders() { return folders_; }
  void Reload() { folders_.Load(store_.get(), true); }

  // By entry ID, or by path: "Calendar", "Calendar/Work", "\Calendar\Work\"; "" or "/" is the top.
  TFolder* Folder(const std::string& nameOrId);
  // The default-folder marks ("Inbox", "DeletedItems", "Calendar", ...) of the folders that have
  // them, by their index in the tree.
  std::map<int, std::vector<std::string>> DefaultFolderMarks();
  // The folder a mark names; nullptr for an unknown mark or a store without that folder.
  TFolder* MarkedFolder(const std::string& mark);
  // By entry ID, or by key (the last 8 digits of the entry ID) in any folder.
  struct Item {
    TFolder* folder;
    TSBinary entryId;
  };
  Item FindItem(const std::string& idOrKey);
  std::shared_ptr<mapi::IMessage> OpenMessage(const TSBinary& entryId);
  // The folder's items: entry ID, class, modification time, subject.
  mapi::SRowSet Contents(TFolder* folder);

 private:
  std::unique_ptr<TMsgStore> store_;
  TFolderList folders_;
};

// An absolute path for a store file named on the command line; a Windows path with a drive letter
// is refused.
std::string StorePath(const std::string& argument);

}  // namespace qb::qbstore
