#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "apps/qbstore/command.h"
#include "apps/qbstore/opened_store.h"
#include "apps/qbstore/prop_text.h"
#include "apps/qbstore/store_dump.h"
#include "caldav/recurrence_pattern.h"
#include "caldav/recurrence_rule.h"
#include "foundation/time_conversions.h"
#include "platform/mapi/mapi_entry.h"
#include "platform/rtl/text.h"

namespace qb::qbstore {

using namespace mapi;

namespace {

std::string Key(const std::string& entryIdText) {
  return entryIdText.size() > 8 ? entryIdText.substr(entryIdText.size() - 8) : entryIdText;
}

// One value through the batch writer's setter of its type (an empty text deletes).
void SetTyped(TMAPIProps& props, const SPropValue& v) {
  uint32_t tag = v.ulPropTag;
  switch (PROP_TYPE(tag)) {
    case PT_BOOLEAN: props.SetProp(tag, std::get<bool>(v.Value)); break;
    case PT_LONG: props.SetProp(tag, static_cast<int>(std::get<int32_t>(v.Value))); break;
    case PT_I2: props.SetProp(tag, static_cast<int>(std::get<int16_t>(v.Value))); break;
    case PT_DOUBLE: props.SetProp(tag, std::get<double>(v.Value)); break;
    case PT_SYSTIME:
      props.SetDateTimeProp(tag, FileTimeToDateTime(static_cast<int64_t>(std::get<FILETIME>(v.Value).ticks)));
      break;
    case PT_BINARY: {
      const auto& b = std::get<Binary>(v.Value);
      props.SetProp(tag, b.data(), static_cast<int>(b.size()));
      break;
    }
    case PT_MV_LONG: {
      const auto& items = std::get<std::vector<int32_t>>(v.Value);
      props.SetProp(tag, std::vector<int>(items.begin(), items.end()));
      break;
    }
    case PT_MV_STRING8:
    case PT_MV_UNICODE:
    case PT_MV_BINARY: {
      TStringList lines;
      if (auto texts = std::get_if<std::vector<std::string>>(&v.Value)) {
        for (const auto& t : *texts) lines.Add(t);
      } else {
        for (const auto& b : std::get<std::vector<Binary>>(v.Value)) lines.Add(SBinaryToHex(b));
      }
      props.SetProp(tag, lines);
      break;
    }
    default: props.SetProp(tag, std::get<std::string>(v.Value)); break;
  }
}

// NAME=VALUE arguments as property values; "--unset NAME" as deletions.
void ApplyAssignments(OpenedStore& opened, TMAPIProps& props, const std::vector<std::string>& assignments,
                      const std::vector<std::string>& unset) {
  for (const auto& a : assignments) {
    size_t eq = a.find('=');
    if (eq == std::string::npos || eq == 0) throw EUsage("expected NAME=VALUE, not " + a);
    uint32_t tag = ResolvePropName(opened.store(), a.substr(0, eq));
    SetTyped(props, ValueFromText(tag, a.substr(eq + 1)));
  }
  for (const auto& name : unset) props.DeleteProp(ResolvePropName(opened.store(), name));
}

int Create(const Args& args) {
  args.Check({"--name"}, 1);
  std::string path = StorePath(args.At(0, "STORE"));
  HRESULT hr = CreateStoreFile(path, args.Option("--name").value_or("Personal folders"));
  if (hr == MAPI_E_COLLISION) throw Exception("The file exists already: " + path);
  CheckMAPIResult(hr);
  std::cout << path << "\n";
  return 0;
}

int Folders(const Args& args) {
  args.Check({}, 1);
  OpenedStore opened(args.At(0, "STORE"));
  TFolderList& folders = opened.folders();
  std::map<int, std::vector<std::string>> marks = opened.DefaultFolderMarks();
  std::cout << "ENTRYID\tKEY\tPATH\tCLASS\tCOUNT\tDEFAULT\n";
  for (int i = 0; i < folders.Count(); ++i) {
    TFolder* f = folders.Get(i);
    std::vector<SPropValue> values;
    SPropTagArray tags{PR_CONTAINER_CLASS_W};
    f->Folder()->GetProps(&tags, 0, values);
    std::cout << f->FolderIDStr() << "\t" << Key(f->FolderIDStr()) << "\t" << f->Path() << "\t"
              << PropValueToWide(values.at(0)) << "\t" << f->ItemCount() << "\t" << JoinStrings(marks[i], ",") << "\n";
  }
  return 0;
}

int Items(const Args& args) {
  args.Check({}, 2);
  OpenedStore opened(args.At(0, "STORE"));
  TFolder* folder = opened.Folder(args.At(1, "FOLDER"));
  std::cout << "ENTRYID\tKEY\tCLASS\tMODIFIED\tSUBJECT\n";
  for (const auto& row : opened.Contents(folder)) {
    std::string id = PropTagType(row[0].ulPropTag) == PT_BINARY ? SBinaryToHex(std::get<Binary>(row[0].Value)) : "";
    std::string modified = PropTagType(row[2].ulPropTag) == PT_SYSTIME
                               ? FileTimeToText(std::get<FILETIME>(row[2].Value).ticks)
                               : "";
    std::cout << id << "\t" << Key(id) << "\t" << PropValueToWide(row[1]) << "\t" << modified << "\t"
              << PropValueToWide(row[3]) << "\n";
  }
  return 0;
}

// A recurrence pattern as RRULE text, or why it cannot be read.
std::string DecodeRecurrence(const Binary& blob) {
  try {
    TRecurrenceData data = ReadRecurrenceBlob(blob);
    TRepeatInfo info;
    info.SetStartDate(data.StartDate);
    LoadFromRecurrenceData(data, info);
    return FormatRepeatRule(info, false, TRuleStart{data.StartDate, false, nullptr});
  } catch (const std::exception& e) {
    return std::string("(not a readable recurrence pattern: ") + e.what() + ")";
  }
}

int Show(const Args& args) {
  args.Check({}, 2);
  OpenedStore opened(args.At(0, "STORE"));
  auto item = opened.FindItem(args.At(1, "ITEM"));
  auto message = opened.OpenMessage(item.entryId);
  std::cout << "Folder: " << item.folder->Path() << "\n";
  for (const auto& line : DescribeObject(opened.store(), message)) std::cout << line << "\n";
  uint32_t recurrence[] = {opened.store().GetPropertyID(npAppRecurrenceState),
                           opened.store().GetPropertyID(npTaskRecurrenceState)};
  for (uint32_t tag : recurrence) {
    std::vector<SPropValue> values;
    SPropTagArray tags{tag};
    message->GetProps(&tags, 0, values);
    if (PropTagType(values.at(0).ulPropTag) == PT_BINARY) {
      std::cout << "Recurrence: " << DecodeRecurrence(std::get<Binary>(values[0].Value)) << "\n";
    }
  }
  std::shared_ptr<IMAPITable> table;
  CheckMAPIResult(message->GetAttachmentTable(0, table), message);
  for (const auto& row : QueryAllRows(table, {PR_ATTACH_NUM})) {
    std::shared_ptr<IAttachment> attach;
    CheckMAPIResult(message->OpenAttach(static_cast<ULONG>(std::get<int32_t>(row[0].Value)), nullptr, 0, attach), message);
    std::cout << "Attachment " << std::get<int32_t>(row[0].Value) << ":\n";
    for (const auto& line : DescribeObject(opened.store(), attach)) std::cout << "  " << line << "\n";
  }
  return 0;
}

int Add(const Args& args) {
  args.Check({"--class", "--unset"}, SIZE_MAX);
  OpenedStore opened(args.At(0, "STORE"));
  TFolder* folder = opened.Folder(args.At(1, "FOLDER"));
  auto cls = args.Option("--class");
  if (!cls) throw EUsage("add needs --class");
  std::shared_ptr<IMessage> message;
  CheckMAPIResult(folder->Folder()->CreateMessage(nullptr, 0, message), folder->Folder());
  TMAPIProps props(message);
  props.SetProp(PR_MESSAGE_CLASS_W, *cls);
  ApplyAssignments(opened, props, {args.Positional().begin() + 2, args.Positional().end()}, {});
  props.Save();
  std::cout << props.SavedEntryIDStr() << "\n";
  return 0;
}

int Set(const Args& args) {
  args.Check({"--unset"}, SIZE_MAX);
  OpenedStore opened(args.At(0, "STORE"));
  auto item = opened.FindItem(args.At(1, "ITEM"));
  std::vector<std::string> assignments(args.Positional().begin() + 2, args.Positional().end());
  if (assignments.empty() && args.Options("--unset").empty()) throw EUsage("nothing to set");
  TMAPIProps props(opened.OpenMessage(item.entryId));
  ApplyAssignments(opened, props, assignments, args.Options("--unset"));
  props.Save();
  return 0;
}

int Remove(const Args& args) {
  args.Check({"--permanent"}, 2);
  OpenedStore opened(args.At(0, "STORE"));
  auto item = opened.FindItem(args.At(1, "ITEM"));
  TFolder* deleted = opened.folders().FindDefaultFolder(olFolderDeletedItems);
  const auto& from = item.folder->Folder();
  if (args.Flag("--permanent") || !deleted || deleted == item.folder) {
    CheckMAPIResult(from->DeleteMessages({item.entryId}, 0, nullptr, 0), from);
  } else {
    CheckMAPIResult(from->CopyMessages({item.entryId}, nullptr, deleted->Folder(), 0, nullptr, MESSAGE_MOVE), from);
  }
  return 0;
}

int Move(const Args& args) {
  args.Check({}, 3);
  OpenedStore opened(args.At(0, "STORE"));
  auto item = opened.FindItem(args.At(1, "ITEM"));
  TFolder* to = opened.Folder(args.At(2, "FOLDER"));
  const auto& from = item.folder->Folder();
  CheckMAPIResult(from->CopyMessages({item.entryId}, nullptr, to->Folder(), 0, nullptr, MESSAGE_MOVE), from);
  return 0;
}

int MakeFolder(const Args& args) {
  args.Check({"--class"}, 3);
  OpenedStore opened(args.At(0, "STORE"));
  TFolder* parent = opened.Folder(args.At(1, "PARENT"));
  TOutlookItemType type = ContainerClassToItemType(args.Option("--class").value_or("IPF.Note"));
  if (type == itUnknown) throw EUsage("unknown folder class " + *args.Option("--class"));
  std::cout << parent->CreateFolder(args.At(2, "NAME"), type)->FolderIDStr() << "\n";
  return 0;
}

int RemoveFolder(const Args& args) {
  args.Check({"--permanent"}, 2);
  OpenedStore opened(args.At(0, "STORE"));
  TFolder* folder = opened.Folder(args.At(1, "FOLDER"));
  TFolderList& folders = opened.folders();
  if (folder == folders.Get(0)) throw Exception("The top folder cannot be removed");
  TFolder* deleted = folders.FindDefaultFolder(olFolderDeletedItems);
  if (!args.Flag("--permanent") && deleted) folders.SetDeletedItems(deleted->Folder());
  folders.Delete(folders.IndexOfFolder(folder->FolderIDStr()));
  return 0;
}

int MoveFolder(const Args& args) {
  args.Check({}, 3);
  OpenedStore opened(args.At(0, "STORE"));
  TFolder* folder = opened.Folder(args.At(1, "FOLDER"));
  TFolder* to = opened.Folder(args.At(2, "PARENT"));
  if (!folder->Parent()) throw Exception("The top folder cannot be moved");
  const auto& from = folder->Parent()->Folder();
  CheckMAPIResult(from->CopyFolder(folder->FolderID(), nullptr, to->Folder(), nullptr, 0, nullptr, FOLDER_MOVE), from);
  return 0;
}

int SetFolder(const Args& args) {
  args.Check({"--unset"}, SIZE_MAX);
  OpenedStore opened(args.At(0, "STORE"));
  TFolder* folder = opened.Folder(args.At(1, "FOLDER"));
  TMAPIProps props(folder->Folder());
  ApplyAssignments(opened, props, {args.Positional().begin() + 2, args.Positional().end()}, args.Options("--unset"));
  props.Save();
  return 0;
}

int Photo(const Args& args) {
  args.Check({"--remove"}, 3);
  OpenedStore opened(args.At(0, "STORE"));
  auto item = opened.FindItem(args.At(1, "ITEM"));
  std::string data;
  if (!args.Flag("--remove")) {
    std::ifstream in(args.At(2, "FILE"), std::ios::binary);
    if (!in) throw Exception("Cannot read " + args.At(2, "FILE"));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    data = bytes.str();
  }
  SetContactPhoto(opened.store(), opened.OpenMessage(item.entryId), data);
  return 0;
}

int Dump(const Args& args) {
  args.Check({}, 1);
  OpenedStore opened(args.At(0, "STORE"));
  std::cout << json::Write(DumpStore(opened));
  return 0;
}

int Load(const Args& args) {
  args.Check({"--force"}, 2);
  std::string path = StorePath(args.At(0, "STORE"));
  std::ifstream in(args.At(1, "FILE"), std::ios::binary);
  if (!in) throw Exception("Cannot read " + args.At(1, "FILE"));
  std::ostringstream text;
  text << in.rdbuf();
  LoadStore(json::Parse(text.str()), path, args.Flag("--force"));
  return 0;
}

}  // namespace

const std::vector<Command>& StoreCommands() {
  static const std::vector<Command> commands = {
      {"create", "create STORE [--name NAME]",
       "Creates a personal-folders file with the standard folders (Deleted Items, Inbox, Outbox, Sent Items,\n"
       "Calendar, Contacts, Journal, Notes, Tasks, Drafts, Junk E-mail). NAME is its display name\n"
       "(default \"Personal folders\"). Fails when the file exists.",
       {"--name"}, Create},
      {"folders", "folders STORE",
       "Lists the folder tree: entry ID, key, path, container class, item count and the default-folder marks.",
       {}, Folders},
      {"items", "items STORE FOLDER", "Lists a folder's items: entry ID, key, class, modification time (UTC), subject.",
       {}, Items},
      {"show", "show STORE ITEM",
       "Shows every property of an item by name, its recurrence as RRULE text, and its attachments.", {}, Show},
      {"add", "add STORE FOLDER --class CLASS [NAME=VALUE ...]",
       "Adds an item of the message class CLASS with the properties given and prints its entry ID.\n"
       "NAME is PR_SUBJECT_W, npAppointmentStart, 0x0037001F or {GUID}:0x820D:PT_SYSTIME. VALUE is text,\n"
       "a number, true/false, a UTC time 2024-01-15T10:30:00Z, hexadecimal for binaries, or a JSON array\n"
       "for multi-valued properties.",
       {"--class"}, Add},
      {"set", "set STORE ITEM [NAME=VALUE ...] [--unset NAME ...]",
       "Changes an item's properties (see add) and deletes those named with --unset, in one save.", {"--unset"}, Set},
      {"rm", "rm STORE ITEM [--permanent]",
       "Moves an item to Deleted Items; deletes it for good with --permanent or when it is there already.", {},
       Remove},
      {"mv", "mv STORE ITEM FOLDER", "Moves an item to another folder; its entry ID stays.", {}, Move},
      {"mkfolder", "mkfolder STORE PARENT NAME [--class IPF.Appointment]",
       "Creates a folder (class IPF.Note, IPF.Appointment, IPF.Contact, IPF.Task, IPF.Journal or\n"
       "IPF.StickyNote; default IPF.Note) and prints its entry ID.",
       {"--class"}, MakeFolder},
      {"rmfolder", "rmfolder STORE FOLDER [--permanent]",
       "Moves a folder with its sub-folders into Deleted Items (as \"Name (2)\" when the name is taken there);\n"
       "with --permanent empties and deletes it for good.",
       {}, RemoveFolder},
      {"mvfolder", "mvfolder STORE FOLDER PARENT", "Moves a folder below another folder.", {}, MoveFolder},
      {"setfolder", "setfolder STORE FOLDER [NAME=VALUE ...] [--unset NAME ...]",
       "Changes a folder's properties, for example PR_DISPLAY_NAME_W=Work or PR_CONTAINER_CLASS_W=IPF.Task.",
       {"--unset"}, SetFolder},
      {"photo", "photo STORE ITEM FILE | photo STORE ITEM --remove",
       "Sets a contact's photo from an image file, or removes it.", {}, Photo},
      {"dump", "dump STORE", "Writes the whole store as JSON to standard output.", {}, Dump},
      {"load", "load STORE FILE [--force]",
       "Creates STORE from a JSON dump. The file is built beside STORE and renamed into place; an existing\n"
       "STORE is replaced only with --force. Items get new entry IDs.",
       {}, Load},
  };
  return commands;
}

}  // namespace qb::qbstore
