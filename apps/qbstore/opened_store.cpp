#include "apps/qbstore/opened_store.h"

#include <cctype>
#include <filesystem>

#include "platform/rtl/text.h"
#include "platform/mapi/mapi_entry.h"

namespace qb::qbstore {

using namespace mapi;

namespace {

const std::pair<TOutlookDefFolder, const char*> kDefaultFolders[] = {
    {olFolderInbox, "Inbox"},       {olFolderOutbox, "Outbox"},     {olFolderSentMail, "SentMail"},
    {olFolderDeletedItems, "DeletedItems"}, {olFolderDrafts, "Drafts"}, {olFolderJunk, "Junk"},
    {olFolderCalendar, "Calendar"}, {olFolderContacts, "Contacts"}, {olFolderJournal, "Journal"},
    {olFolderNotes, "Notes"},       {olFolderTasks, "Tasks"},
};

bool IsEntryIdText(const std::string& s) {
  if (s.size() < 16 || s.size() % 2) return false;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}


}  // namespace

std::string StorePath(const std::string& argument) {
  if (argument.empty()) throw Exception("No store file given");
  // "C:\x.pst" names a file on Windows; here it would become a file of that name in the
  // current folder.
  if (argument.size() >= 2 && std::isalpha(static_cast<unsigned char>(argument[0])) && argument[1] == ':')
    throw Exception("A store file with a drive letter is a Windows path; give a path of this system: " + argument);
  return std::filesystem::absolute(argument).lexically_normal().string();
}

OpenedStore::OpenedStore(const std::string& path) {
  std::shared_ptr<IMsgStore> store;
  HRESULT hr = OpenStoreFile(StorePath(path), store);
  if (hr == MAPI_E_NOT_FOUND) throw Exception("No store file at " + StorePath(path));
  if (hr == MAPI_E_CORRUPT_STORE) throw Exception("Not a personal-folders file: " + StorePath(path));
  CheckMAPIResult(hr);
  store_ = std::make_unique<TMsgStore>(store);
  Reload();
}

TFolder* OpenedStore::Folder(const std::string& nameOrId) {
  if (IsEntryIdText(nameOrId)) {
    if (TFolder* f = folders_.FindFolder(UpperCase(nameOrId))) return f;
  }
  TFolder* folder = folders_.Get(0);
  for (const auto& part : SplitString(StringReplace(nameOrId, "\\", "/"), '/')) {
    if (part.empty()) continue;
    folder = folders_.FindSubFolder(folder, part);
    if (!folder) throw Exception("No folder " + nameOrId);
  }
  return folder;
}

std::map<int, std::vector<std::string>> OpenedStore::DefaultFolderMarks() {
  std::map<int, std::vector<std::string>> marks;
  for (auto& [type, mark] : kDefaultFolders) {
    int i = folders_.IndexOfDefaultFolder(type);
    if (i >= 0) marks[i].push_back(mark);
  }
  return marks;
}

TFolder* OpenedStore::MarkedFolder(const std::string& mark) {
  for (auto& [type, name] : kDefaultFolders) {
    if (mark == name) return folders_.FindDefaultFolder(type);
  }
  return nullptr;
}

SRowSet OpenedStore::Contents(TFolder* folder) {
  std::shared_ptr<IMAPITable> table;
  CheckMAPIResult(folder->Folder()->GetContentsTable(0, table), folder->Folder());
  return QueryAllRows(table, {PR_ENTRYID, PR_MESSAGE_CLASS_W, PR_LAST_MODIFICATION_TIME, PR_SUBJECT_W});
}

OpenedStore::Item OpenedStore::FindItem(const std::string& idOrKey) {
  std::string wanted = UpperCase(idOrKey);
  bool byKey = wanted.size() == 8;
  if (!byKey && !IsEntryIdText(wanted)) throw Exception("Not an entry ID or item key: " + idOrKey);
  std::optional<Item> found;
  for (int i = 0; i < folders_.Count(); ++i) {
    for (const auto& row : Contents(folders_.Get(i))) {
      if (PropTagType(row[0].ulPropTag) != PT_BINARY) continue;
      const auto& id = std::get<Binary>(row[0].Value);
      std::string hex = SBinaryToHex(id);
      if (byKey ? EndsWith(hex, wanted) : hex == wanted) {
        if (found) throw Exception("The key " + idOrKey + " names more than one item; give the entry ID");
        found = Item{folders_.Get(i), id};
      }
    }
  }
  if (!found) throw Exception("No item " + idOrKey);
  return *found;
}

std::shared_ptr<IMessage> OpenedStore::OpenMessage(const TSBinary& entryId) {
  ULONG type = 0;
  std::shared_ptr<mapi::IUnknown> unknown;
  CheckMAPIResult(store_->MsgStore()->OpenEntry(entryId, &IID_IMessage, MAPI_BEST_ACCESS, type, unknown),
                  store_->MsgStore());
  return std::dynamic_pointer_cast<IMessage>(unknown);
}

}  // namespace qb::qbstore
