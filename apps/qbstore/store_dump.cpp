#include "apps/qbstore/store_dump.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "apps/qbstore/prop_text.h"
#include "platform/rtl/text.h"
#include "platform/mapi/mapi_entry.h"

namespace qb::qbstore {

using namespace mapi;

namespace {

constexpr const char* kFormat = "quillbridge-store";
// 2: a folder's path is a list of names, and its default-folder marks are kept.
constexpr int64_t kVersion = 2;

// What the store computes or what names objects of this very file.
bool Derived(uint32_t tag) {
  static const uint32_t kDerived[] = {
      PR_ENTRYID, PR_RECORD_KEY, PR_OBJECT_TYPE, PR_PARENT_ENTRYID, PR_STORE_RECORD_KEY, PR_HASATTACH,
      PR_ATTACH_NUM, PR_CONTENT_COUNT, PR_SUBFOLDERS, PR_IPM_APPOINTMENT_ENTRYID, PR_IPM_CONTACT_ENTRYID,
      PR_IPM_JOURNAL_ENTRYID, PR_IPM_NOTE_ENTRYID, PR_IPM_TASK_ENTRYID, PR_IPM_DRAFTS_ENTRYID,
      PR_ADDITIONAL_REN_ENTRYIDS};
  return std::any_of(std::begin(kDerived), std::end(kDerived), [tag](uint32_t d) { return PROP_ID(d) == PROP_ID(tag); });
}

// Every property of an object, large ones read through their streams.
std::vector<SPropValue> AllProps(const std::shared_ptr<IMAPIProp>& object) {
  std::vector<SPropValue> values;
  CheckMAPIResult(object->GetProps(nullptr, 0, values), object);
  for (auto& v : values) {
    if (PROP_TYPE(v.ulPropTag) != PT_ERROR) continue;
    SPropTagArray tags;
    object->GetPropList(0, tags);
    for (uint32_t tag : tags) {
      if (PROP_ID(tag) != PROP_ID(v.ulPropTag)) continue;
      std::string bytes;
      ReadPropStream(object, tag, bytes);
      if (PROP_TYPE(tag) == PT_UNICODE) {
        v = {tag, Utf16BytesToUtf8(bytes.substr(0, bytes.size() / 2 * 2), false)};
      } else if (PROP_TYPE(tag) == PT_BINARY) {
        v = {tag, Binary(bytes.begin(), bytes.end())};
      } else {
        v = {tag, bytes};
      }
    }
  }
  return values;
}

json::Value PropsToJson(TMsgStore& store, const std::shared_ptr<IMAPIProp>& object) {
  json::Object out;
  for (const auto& v : AllProps(object)) {
    if (Derived(v.ulPropTag) || PROP_TYPE(v.ulPropTag) == PT_ERROR) continue;
    out.emplace_back(PropNameOf(store, v.ulPropTag), ValueToJson(v));
  }
  return out;
}

void SetJsonProps(TMsgStore& store, const std::shared_ptr<IMAPIProp>& object, const json::Value* props) {
  if (!props) return;
  auto members = props->As<json::Object>();
  if (!members) throw Exception("\"properties\" must be an object");
  std::vector<SPropValue> values;
  for (const auto& [name, value] : *members) values.push_back(ValueFromJson(ResolvePropName(store, name), value));
  SPropProblemArray problems;
  CheckMAPIResult(object->SetProps(values, &problems), object);
  if (!problems.empty()) throw Exception("The store refused the property " + PropNameOf(store, problems[0].ulPropTag));
}

const json::Array& ArrayOf(const json::Value& v, const char* key) {
  static const json::Array none;
  const json::Value* member = v.Find(key);
  if (!member) return none;
  auto a = member->As<json::Array>();
  if (!a) throw Exception(std::string("\"") + key + "\" must be an array");
  return *a;
}

// One folder of a dump: its place as the names from the top down, the default-folder marks it
// carries, and its properties and items.
struct DumpedFolder {
  std::vector<std::string> names;
  std::vector<std::string> marks;
  const json::Value* entry;
};

// "path" is a list of names; a dump of the first version (and a fixture written by hand) gives it
// as text, "\Calendar\Family\", where a name cannot hold a backslash.
std::vector<std::string> NamesOf(const json::Value& entry) {
  const json::Value* path = entry.Find("path");
  if (path && path->As<std::string>()) {
    std::vector<std::string> names;
    for (auto& part : SplitString(*path->As<std::string>(), '\\'))
      if (!part.empty()) names.push_back(std::move(part));
    return names;
  }
  if (!path || !path->As<json::Array>()) throw Exception("A folder needs its \"path\"");
  std::vector<std::string> names;
  for (const auto& name : *path->As<json::Array>()) {
    if (!name.As<std::string>() || name.As<std::string>()->empty()) throw Exception("A folder's path holds a name that is no text");
    names.push_back(*name.As<std::string>());
  }
  return names;
}

std::vector<std::string> TextsOf(const json::Value& entry, const char* key) {
  std::vector<std::string> texts;
  for (const auto& v : ArrayOf(entry, key)) {
    if (!v.As<std::string>()) throw Exception(std::string("\"") + key + "\" must hold texts");
    texts.push_back(*v.As<std::string>());
  }
  return texts;
}

std::vector<std::string> PathNames(const TFolder* folder) {
  std::vector<std::string> names;
  for (; folder && folder->Parent(); folder = folder->Parent()) names.insert(names.begin(), folder->Name());
  return names;
}

// Builds the dumped tree in a new store. A folder that carries default-folder marks takes the new
// store's folder of its mark (moved and renamed into its place), so that the marks stay with it;
// every other folder is found by its path or created.
class TreeLoader {
 public:
  TreeLoader(OpenedStore& opened, const json::Value& dump) : opened_(opened) {
    for (const auto& f : ArrayOf(dump, "folders")) folders_.push_back({NamesOf(f), TextsOf(f, "defaults"), &f});
  }

  void Load() {
    for (const auto& f : folders_)
      if (!f.marks.empty()) TakeMarkedFolder(f);
    // Moved folders are listed under their new parents from here on.
    opened_.Reload();
    for (const auto& f : folders_)
      if (!placed_.count(f.names)) placed_[f.names] = FolderAt(f.names)->FolderIDStr();
    for (const auto& f : folders_) Fill(*Placed(placed_[f.names]), *f.entry);
  }

 private:
  void TakeMarkedFolder(const DumpedFolder& f) {
    if (f.names.empty()) return;
    for (const auto& mark : f.marks) {
      TFolder* folder = opened_.MarkedFolder(mark);
      if (!folder || taken_.count(folder->FolderIDStr())) continue;
      TFolder* parent = FolderAt({f.names.begin(), f.names.end() - 1});
      const std::string& name = f.names.back();
      const auto& from = folder->Parent()->Folder();
      if (folder->Parent() != parent) {
        CheckMAPIResult(
            from->CopyFolder(folder->FolderID(), nullptr, parent->Folder(), &name, 0, nullptr, FOLDER_MOVE), from);
      } else {
        CheckMAPIResult(folder->Folder()->SetProps({{PR_DISPLAY_NAME_W, name}}, nullptr), folder->Folder());
      }
      taken_.insert(folder->FolderIDStr());
      placed_[f.names] = folder->FolderIDStr();
      return;
    }
  }

  // The folder at a path: each name placed already, found, or created.
  TFolder* FolderAt(const std::vector<std::string>& names) {
    TFolderList& list = opened_.folders();
    TFolder* folder = list.Get(0);
    for (auto end = names.begin(); end != names.end(); ++end) {
      if (auto it = placed_.find({names.begin(), end + 1}); it != placed_.end()) {
        folder = Placed(it->second);
        continue;
      }
      TFolder* child = list.FindSubFolder(folder, *end);
      folder = child && !taken_.count(child->FolderIDStr()) ? child : folder->CreateFolder(*end, itMail);
    }
    return folder;
  }

  TFolder* Placed(const std::string& folderIDStr) {
    TFolder* folder = opened_.folders().FindFolder(folderIDStr);
    if (!folder) throw Exception("A folder of the dump is hidden in the new store");
    return folder;
  }

  void Fill(TFolder& folder, const json::Value& entry) {
    SetJsonProps(opened_.store(), folder.Folder(), entry.Find("properties"));
    for (const auto& item : ArrayOf(entry, "items")) {
      std::shared_ptr<IMessage> message;
      CheckMAPIResult(folder.Folder()->CreateMessage(nullptr, 0, message), folder.Folder());
      SetJsonProps(opened_.store(), message, item.Find("properties"));
      for (const auto& a : ArrayOf(item, "attachments")) {
        ULONG num = 0;
        std::shared_ptr<IAttachment> attach;
        CheckMAPIResult(message->CreateAttach(nullptr, 0, num, attach), message);
        SetJsonProps(opened_.store(), attach, &a);
        CheckMAPIResult(attach->SaveChanges(0), attach);
      }
      CheckMAPIResult(message->SaveChanges(0), message);
    }
  }

  OpenedStore& opened_;
  std::vector<DumpedFolder> folders_;
  std::map<std::vector<std::string>, std::string> placed_;  // path -> entry-ID text
  std::set<std::string> taken_;                             // standard folders given to a dumped one
};

}  // namespace

json::Value DumpStore(OpenedStore& opened) {
  json::Array folders;
  TFolderList& list = opened.folders();
  std::map<int, std::vector<std::string>> marks = opened.DefaultFolderMarks();
  for (int i = 1; i < list.Count(); ++i) {
    TFolder* folder = list.Get(i);
    json::Array items;
    for (const auto& row : opened.Contents(folder)) {
      auto message = opened.OpenMessage(std::get<Binary>(row[0].Value));
      json::Object item{{"properties", PropsToJson(opened.store(), message)}};
      std::shared_ptr<IMAPITable> table;
      CheckMAPIResult(message->GetAttachmentTable(0, table), message);
      json::Array attachments;
      for (const auto& a : QueryAllRows(table, {PR_ATTACH_NUM})) {
        std::shared_ptr<IAttachment> attach;
        CheckMAPIResult(message->OpenAttach(static_cast<ULONG>(std::get<int32_t>(a[0].Value)), nullptr, 0, attach),
                        message);
        attachments.push_back(PropsToJson(opened.store(), attach));
      }
      if (!attachments.empty()) item.emplace_back("attachments", std::move(attachments));
      items.push_back(std::move(item));
    }
    std::vector<std::string> names = PathNames(folder);
    json::Object entry{{"path", json::Array(names.begin(), names.end())}};
    if (marks.count(i)) entry.emplace_back("defaults", json::Array(marks[i].begin(), marks[i].end()));
    entry.emplace_back("properties", PropsToJson(opened.store(), folder->Folder()));
    entry.emplace_back("items", std::move(items));
    folders.push_back(std::move(entry));
  }
  return json::Object{{"format", kFormat},
                      {"version", kVersion},
                      {"displayName", list.Get(0)->Name()},
                      {"folders", std::move(folders)}};
}

void LoadStore(const json::Value& dump, const std::string& path, bool replace) {
  const json::Value* format = dump.Find("format");
  if (!format || !format->As<std::string>() || *format->As<std::string>() != kFormat) {
    throw Exception("Not a store dump (\"format\" is not \"quillbridge-store\")");
  }
  const json::Value* version = dump.Find("version");
  if (version && (!version->As<int64_t>() || *version->As<int64_t>() < 1 || *version->As<int64_t>() > kVersion))
    throw Exception("A store dump of an unknown version");
  if (std::filesystem::exists(path) && !replace) throw Exception("The file exists already (--force replaces it): " + path);
  const json::Value* name = dump.Find("displayName");
  std::string displayName = name && name->As<std::string>() ? *name->As<std::string>() : "Personal folders";
  std::string tmp = path + ".loading-" + std::to_string(::getpid());
  std::filesystem::remove(tmp);
  CheckMAPIResult(CreateStoreFile(tmp, displayName));
  try {
    OpenedStore opened(tmp);
    TreeLoader(opened, dump).Load();
  } catch (...) {
    std::filesystem::remove(tmp);
    throw;
  }
  std::filesystem::rename(tmp, path);
}

std::vector<std::string> DescribeObject(TMsgStore& store, const std::shared_ptr<IMAPIProp>& object) {
  std::vector<std::string> lines;
  for (const auto& v : AllProps(object)) {
    lines.push_back(PropNameOf(store, v.ulPropTag) + " (" + PropTypeName(PROP_TYPE(v.ulPropTag)) +
                    ") = " + ValueToText(v));
  }
  return lines;
}

void SetContactPhoto(TMsgStore& store, const std::shared_ptr<IMessage>& contact, const std::string& data) {
  std::shared_ptr<IMAPITable> table;
  CheckMAPIResult(contact->GetAttachmentTable(0, table), contact);
  std::optional<ULONG> existing;
  for (const auto& row : QueryAllRows(table, {PR_ATTACHMENT_CONTACTPHOTO, PR_ATTACH_NUM})) {
    if (PropValueIsTrue(row[0]) && !existing) existing = static_cast<ULONG>(std::get<int32_t>(row[1].Value));
  }
  if (data.empty()) {
    if (existing) CheckMAPIResult(contact->DeleteAttach(*existing, 0, nullptr, 0), contact);
  } else {
    std::shared_ptr<IAttachment> attach;
    ULONG num = 0;
    if (existing) {
      CheckMAPIResult(contact->OpenAttach(*existing, nullptr, MAPI_BEST_ACCESS, attach), contact);
    } else {
      CheckMAPIResult(contact->CreateAttach(nullptr, 0, num, attach), contact);
    }
    TMAPIProps props(attach);
    props.SetProp(PR_ATTACH_DATA_BIN, data.data(), static_cast<int>(data.size()));
    props.SetProp(PR_ATTACHMENT_CONTACTPHOTO, true);
    props.SetProp(PR_ATTACH_METHOD, static_cast<int>(ATTACH_BY_VALUE));
    props.Save();
  }
  TMAPIProps marks(contact);
  marks.SetProp(store.GetPropertyID(npHasPicture), !data.empty());
  marks.SetProp(store.GetPropertyID(npSmartNoAttach), !data.empty());
  marks.Save();
}

}  // namespace qb::qbstore
