#include "outlook_store/msg_store.h"

#include <filesystem>

#include "platform/rtl/format.h"
#include "outlook_store/folders.h"

namespace qb {

using namespace mapi;

const std::array<NamedProperty, kNamedPropertyCount> NamedProperties = {{
    {"npAppointmentStart", PSETID_Appointment, 0x820D, "", PT_SYSTIME},
    {"npAppointmentEnd", PSETID_Appointment, 0x820E, "", PT_SYSTIME},
    {"npAppAllDayEvent", PSETID_Appointment, 0x8215, "", PT_BOOLEAN},
    {"npAppBusyStatus", PSETID_Appointment, 0x8205, "", PT_LONG},
    {"npAppIsRecurring", PSETID_Appointment, 0x8223, "", PT_BOOLEAN},
    {"npAppRecurrenceState", PSETID_Appointment, 0x8216, "", PT_BINARY},
    {"npAppLocation", PSETID_Appointment, 0x8208, "", PT_UNICODE},
    {"npAppTimeZoneStart", PSETID_Appointment, 0x825E, "", PT_BINARY},
    {"npAppTimeZoneEnd", PSETID_Appointment, 0x825F, "", PT_BINARY},
    {"npTaskStartDate", PSETID_Task, 0x8104, "", PT_SYSTIME},
    {"npTaskDueDate", PSETID_Task, 0x8105, "", PT_SYSTIME},
    {"npTaskStatus", PSETID_Task, 0x8101, "", PT_LONG},
    {"npTaskPercentCompl", PSETID_Task, 0x8102, "", PT_DOUBLE},
    {"npTaskComplete", PSETID_Task, 0x811C, "", PT_BOOLEAN},
    {"npTaskIsRecurring", PSETID_Task, 0x8126, "", PT_BOOLEAN},
    {"npTaskRecurrenceState", PSETID_Task, 0x8116, "", PT_BINARY},
    {"npTaskRecurrCreated", PSETID_Task, 0x8109, "", PT_BOOLEAN},
    {"npContactEmail", PSETID_Address, 0x8084, "", PT_UNICODE},
    {"npContactEmail2", PSETID_Address, 0x8094, "", PT_UNICODE},
    {"npContactEmail3", PSETID_Address, 0x80A4, "", PT_UNICODE},
    {"npContactFileAs", PSETID_Address, 0x8005, "", PT_UNICODE},
    {"npDistListMembers", PSETID_Address, 0x8055, "", PT_MV_BINARY},
    {"npPrivate", PSETID_Common, 0x8506, "", PT_BOOLEAN},
    {"npReminderSet", PSETID_Common, 0x8503, "", PT_BOOLEAN},
    {"npReminderTime", PSETID_Common, 0x8502, "", PT_SYSTIME},
    {"npReminderPlaySound", PSETID_Common, 0x851E, "", PT_BOOLEAN},
    {"npReminderSoundFile", PSETID_Common, 0x851F, "", PT_UNICODE},
    {"npReminderMinBefore", PSETID_Common, 0x8501, "", PT_LONG},
    {"npJournalStart", PSETID_Log, 0x8706, "", PT_SYSTIME},
    {"npJournalDuration", PSETID_Log, 0x8707, "", PT_LONG},
    {"npJournalType", PSETID_Log, 0x8700, "", PT_UNICODE},
    {"npNoteColor", PSETID_Note, 0x8B00, "", PT_LONG},
    {"npCategories", PS_PUBLIC_STRINGS, -1, "Keywords", PT_MV_UNICODE},
    {"npBusinessAddrStreet", PSETID_Address, 0x8045, "", PT_UNICODE},
    {"npBusinessAddrCity", PSETID_Address, 0x8046, "", PT_UNICODE},
    {"npBusinessAddrState", PSETID_Address, 0x8047, "", PT_UNICODE},
    {"npBusinessAddrPostal", PSETID_Address, 0x8048, "", PT_UNICODE},
    {"npBusinessAddrCountry", PSETID_Address, 0x8049, "", PT_UNICODE},
    {"npHasPicture", PSETID_Address, 0x8015, "", PT_BOOLEAN},
    {"npSmartNoAttach", PSETID_Common, 0x8514, "", PT_BOOLEAN},
    {"npAddressBookProviderEmailList", PSETID_Address, 0x8028, "", PT_MV_LONG},
    {"npAddressBookProviderArrayType", PSETID_Address, 0x8029, "", PT_LONG},
    {"npContactIM", PSETID_Address, 0x8062, "", PT_UNICODE},
}};

namespace {

constexpr std::pair<const char*, TOutlookItemType> kContainerClasses[] = {
    {"IPF.Note", itMail},       {"IPF.Appointment", itAppointment}, {"IPF.Contact", itContact},
    {"IPF.Task", itTask},       {"IPF.Journal", itJournal},         {"IPF.StickyNote", itNote},
};

// Tested in this order; the first that holds wins.
constexpr std::pair<const char*, TOutlookItemType> kMessageClasses[] = {
    {"IPM.Appointment", itAppointment}, {"IPM.Contact", itContact}, {"IPM.Task", itTask},
    {"IPM.Activity", itJournal},        {"IPM.StickyNote", itNote}, {"IPM.Post", itPost},
    {"IPM.DistList", itDistList},
};

constexpr ULONG MAPI_BEST_ACCESS_TEMPORARY_NO_MAIL = MAPI_BEST_ACCESS | MDB_TEMPORARY | MDB_NO_MAIL;

void RequireSession(const std::shared_ptr<IMAPISession>& session) {
  // The session is missing when the add-in's start failed; say so instead of failing later.
  if (!session) throw Exception("The MAPI session is not started, so no message store can be opened");
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec) && !ec;
}

}  // namespace

TOutlookItemType ContainerClassToItemType(const std::string& ContainerClass) {
  for (auto& [cls, type] : kContainerClasses) {
    if (ContainerClass == cls) return type;
  }
  return itUnknown;
}

std::string ItemTypeToContainerClass(TOutlookItemType ItemType) {
  for (auto& [cls, type] : kContainerClasses) {
    if (ItemType == type) return cls;
  }
  return "";
}

TOutlookItemType MessageClassToItemType(const std::string& MessageClass) {
  if (MessageClass == "IPM" || MessageClass.find("IPM.Note") != std::string::npos) return itMail;
  for (auto& [cls, type] : kMessageClasses) {
    if (MessageClass.find(cls) != std::string::npos) return type;
  }
  return itUnknown;
}

uint32_t TMAPIAdviseSink::OnNotify(uint32_t cNotif, const NOTIFICATION* lpNotifications) {
  if (OnMAPINotify) OnMAPINotify(cNotif, lpNotifications);
  return 0;
}

bool IsStoreFilePath(const std::string& StoreText) {
  return StoreText.starts_with('/') || StoreText.find('\\') != std::string::npos;
}

TMsgStore::TMsgStore(std::shared_ptr<IMAPISession> Session, const std::string& FileName, bool CanCreate,
                     const std::string& Password, bool ShowConfDlg) {
  RequireSession(Session);
  // A password would be kept in the clear by the file's service; files carry none here.
  if (!Password.empty()) throw Exception("Passwords on personal-folders files are not supported");
  bool driveLetter = FileName.size() >= 2 && FileName[1] == ':';
  if (driveLetter || FileName.empty() || FileName[0] != '/') {
    throw Exception(Format("The store file must be given by an absolute path: %s", {FileName}));
  }
  bool exists = std::filesystem::exists(FileName);
  if (!exists && !CanCreate) throw EFileNotFound();
  std::optional<SRow> attached = FindStoreByFileName(Session, FileName);
  if (!attached) {
    AttachFile(Session, FileName, exists, ShowConfDlg);
    attached = FindStoreByFileName(Session, FileName);
    if (!attached) throw EAddStoreError();
  } else if (!exists) {
    // Attached already, but the file is gone: its own service makes it again, so that the
    // profile never holds two services of one file.
    std::shared_ptr<IMsgServiceAdmin> admin;
    CheckMAPIResult(Session->AdminServices(0, admin), Session);
    if (PropTagType((*attached)[1].ulPropTag) != PT_BINARY) throw EAddStoreError();
    ConfigureFileService(admin, std::get<Binary>((*attached)[1].Value), FileName, false, ShowConfDlg);
  }
  OpenStoreRow(Session, *attached);
  FFileCreated = !exists;
}

void TMsgStore::AttachFile(const std::shared_ptr<IMAPISession>& Session, const std::string& FileName, bool Exists,
                           bool ShowConfDlg) {
  std::shared_ptr<IMsgServiceAdmin> admin;
  CheckMAPIResult(Session->AdminServices(0, admin), Session);
  HRESULT hr = E_FAIL;
  for (const char* service : {"MSUPST MS", "INTERSTOR", "MSPST MS"}) {
    hr = admin->CreateMsgService(service, "", 0, 0);
    if (!Failed(hr)) break;
  }
  if (Failed(hr)) CheckMAPIResult(admin->CreateMsgService("MSUPST MS", "", 0, 0), admin);

  std::shared_ptr<IMAPITable> services;
  CheckMAPIResult(admin->GetMsgServiceTable(0, services), admin);
  SRowSet serviceRows = QueryAllRows(services, {PR_SERVICE_UID});

  // The new service's store is the first store row whose entry ID begins with 0xFF; the service
  // table lists the services in the same order.
  std::shared_ptr<IMAPITable> stores;
  CheckMAPIResult(Session->GetMsgStoresTable(0, stores), Session);
  SRowSet storeRows = QueryAllRows(stores, {PR_ENTRYID});
  int index = -1;
  for (size_t i = 0; i < storeRows.size() && index < 0; ++i) {
    const SPropValue& v = storeRows[i][0];
    if (PropTagType(v.ulPropTag) == PT_BINARY) {
      const auto& eid = std::get<Binary>(v.Value);
      if (!eid.empty() && eid[0] == 0xFF) index = static_cast<int>(i);
    }
  }
  if (index < 0 || index >= static_cast<int>(serviceRows.size())) return;
  const SPropValue& uid = serviceRows[index][0];
  if (PropTagType(uid.ulPropTag) != PT_BINARY) return;
  try {
    ConfigureFileService(admin, std::get<Binary>(uid.Value), FileName, Exists, ShowConfDlg);
  } catch (...) {
    // A service without its file would stay in the profile and take the next file attached.
    admin->DeleteMsgService(std::get<Binary>(uid.Value));
    throw;
  }
}

void TMsgStore::ConfigureFileService(const std::shared_ptr<IMsgServiceAdmin>& Admin, const TSBinary& ServiceUID,
                                     const std::string& FileName, bool Exists, bool ShowConfDlg) {
  std::vector<SPropValue> props{{PR_PST_PATH_W, FileName}};
  ULONG flags = 0;
  if (Exists || ShowConfDlg) {
    flags = SERVICE_UI_ALLOWED;
  } else {
    props.push_back({PR_DISPLAY_NAME_A, std::string("Personal folders")});
  }
  HRESULT configured = Admin->ConfigureMsgService(ServiceUID, 0, flags, props);
  if (configured == MAPI_E_USER_CANCEL) throw EUserCancel();
  CheckMAPIResult(configured, Admin);
}

std::optional<SRow> TMsgStore::FindStoreByFileName(const std::shared_ptr<IMAPISession>& Session,
                                                   const std::string& FileName) {
  std::shared_ptr<IMAPITable> table;
  CheckMAPIResult(Session->GetMsgStoresTable(0, table), Session);
  for (auto& row : QueryAllRows(table, {PR_ENTRYID, PR_SERVICE_UID})) {
    if (PropTagType(row[0].ulPropTag) != PT_BINARY) continue;
    std::string hex = SBinaryToHex(std::get<Binary>(row[0].Value));
    if (!hex.empty() && SameFile(StoreEntryIDToFileName(hex), FileName)) return std::move(row);
  }
  return std::nullopt;
}

void TMsgStore::OpenStoreRow(const std::shared_ptr<IMAPISession>& Session, const SRow& Row) {
  HRESULT hr = Session->OpenMsgStore(0, std::get<Binary>(Row[0].Value), &IID_IMsgStore,
                                     MAPI_BEST_ACCESS_TEMPORARY_NO_MAIL, FMsgStore);
  if (hr == MAPI_E_EXTENDED_ERROR) throw EOutl2003NotInst();
  CheckMAPIResult(hr, Session);
}

TMsgStore::TMsgStore(std::shared_ptr<IMAPISession> Session, const std::string& FileName) {
  RequireSession(Session);
  std::shared_ptr<IMAPITable> table;
  CheckMAPIResult(Session->GetMsgStoresTable(0, table), Session);
  for (const auto& row : QueryAllRows(table, {PR_ENTRYID, PR_DISPLAY_NAME_W, PR_DEFAULT_STORE})) {
    bool match = FileName.empty() ? PropValueIsTrue(row[2]) : PropValueToWide(row[1]) == FileName;
    if (!match || PropTagType(row[0].ulPropTag) != PT_BINARY) continue;
    CheckMAPIResult(Session->OpenMsgStore(0, std::get<Binary>(row[0].Value), &IID_IMsgStore,
                                          MAPI_BEST_ACCESS | MDB_NO_MAIL, FMsgStore),
                    Session);
    return;
  }
  throw EAddStoreError();
}

TMsgStore::TMsgStore(std::shared_ptr<IMsgStore> Store) : FMsgStore(std::move(Store)) {
  if (!FMsgStore) throw EAddStoreError();
}

TMsgStore::~TMsgStore() {
  try {
    SetStoreCopyID(false);
  } catch (...) {
  }
}

uint32_t TMsgStore::GetPropertyID(TNamedProperty NamedProperty) {
  uint32_t& cached = FPropertiesID.at(NamedProperty);
  if (cached) return cached;
  const auto& row = NamedProperties.at(NamedProperty);
  cached = GetNamedPropTag(FMsgStore, row.GUID, row.ID, row.Name, row.PropType);
  return cached;
}

void TMsgStore::GetDefaultFolder(TOutlookDefFolder FolderType, TSBinary& EntryID) {
  EntryID.clear();
  TSBinary receive;
  std::string explicitClass;
  CheckMAPIResult(FMsgStore->GetReceiveFolder("IPM.Note", 0, receive, explicitClass), FMsgStore);
  if (FolderType == olFolderInbox) {
    EntryID = receive;
    return;
  }
  TSBinary found;
  auto readEntryId = [&](const std::shared_ptr<IMAPIProp>& from, ULONG tag, int element) {
    std::vector<SPropValue> values;
    SPropTagArray tags{tag};
    CheckMAPIResult(from->GetProps(&tags, 0, values), from);
    if (values.empty()) return;
    const SPropValue& v = values[0];
    if (element < 0 && PropTagType(v.ulPropTag) == PT_BINARY) found = std::get<Binary>(v.Value);
    if (element >= 0 && PropTagType(v.ulPropTag) == PT_MV_BINARY) {
      const auto& items = std::get<std::vector<Binary>>(v.Value);
      if (static_cast<size_t>(element) < items.size()) found = items[element];
    }
  };
  switch (FolderType) {
    case olFolderOutbox: readEntryId(FMsgStore, PR_IPM_OUTBOX_ENTRYID, -1); break;
    case olFolderSentMail: readEntryId(FMsgStore, PR_IPM_SENTMAIL_ENTRYID, -1); break;
    case olFolderDeletedItems: readEntryId(FMsgStore, PR_IPM_WASTEBASKET_ENTRYID, -1); break;
    default: {
      // The receive folder holds the rest; one that cannot be opened gives none, so the
      // calendar and the others are looked for by container class below.
      ULONG type = 0;
      std::shared_ptr<mapi::IUnknown> unknown;
      if (Failed(FMsgStore->OpenEntry(receive, &IID_IMAPIFolder, MAPI_BEST_ACCESS, type, unknown))) break;
      auto inbox = std::dynamic_pointer_cast<IMAPIFolder>(unknown);
      static const std::pair<TOutlookDefFolder, ULONG> kReceiveFolderProps[] = {
          {olFolderDrafts, PR_IPM_DRAFTS_ENTRYID},       {olFolderCalendar, PR_IPM_APPOINTMENT_ENTRYID},
          {olFolderContacts, PR_IPM_CONTACT_ENTRYID},    {olFolderJournal, PR_IPM_JOURNAL_ENTRYID},
          {olFolderNotes, PR_IPM_NOTE_ENTRYID},          {olFolderTasks, PR_IPM_TASK_ENTRYID},
      };
      if (FolderType == olFolderJunk) readEntryId(inbox, PR_ADDITIONAL_REN_ENTRYIDS, 4);
      for (auto& [type, tag] : kReceiveFolderProps) {
        if (type == FolderType) readEntryId(inbox, tag, -1);
      }
      break;
    }
  }
  if (!found.empty()) {
    ULONG type = 0;
    std::shared_ptr<mapi::IUnknown> unknown;
    HRESULT hr = FMsgStore->OpenEntry(found, &IID_IMAPIFolder, MAPI_BEST_ACCESS, type, unknown);
    // A deleted folder's entry ID answers "not found" or "invalid entry ID", by store.
    if (hr != MAPI_E_NOT_FOUND && hr != MAPI_E_INVALID_ENTRYID) {
      EntryID = found;
      return;
    }
  }
  static const std::pair<TOutlookDefFolder, TOutlookItemType> kByClass[] = {
      {olFolderCalendar, itAppointment}, {olFolderContacts, itContact}, {olFolderJournal, itJournal},
      {olFolderNotes, itNote},           {olFolderTasks, itTask},
  };
  for (auto& [folderType, itemType] : kByClass) {
    if (folderType != FolderType) continue;
    TFolderList folders;
    folders.Load(this, false);
    for (int i = 1; i < folders.Count(); ++i) {
      if (folders.Get(i)->DefaultItemType() == itemType) {
        EntryID = folders.Get(i)->FolderID();
        return;
      }
    }
  }
}

void TMsgStore::Flush() { CheckMAPIResult(FMsgStore->Flush(), FMsgStore); }

void TMsgStore::BeginWriteGroup() { CheckMAPIResult(FMsgStore->BeginWriteGroup(), FMsgStore); }

void TMsgStore::EndWriteGroup() { CheckMAPIResult(FMsgStore->EndWriteGroup(), FMsgStore); }

void TMsgStore::SetStoreCopyID(bool Value) {
  if (Value == FStoreCopyID) return;
  if (Value) {
    auto sink = std::make_shared<TMAPIAdviseSink>();
    sink->OnMAPINotify = [this](uint32_t cNotif, const NOTIFICATION* n) { StoreAdviseCallback(cNotif, n); };
    CheckMAPIResult(FMsgStore->Advise(nullptr, fnevObjectCreated, sink, FConnection), FMsgStore);
    FMAPIAdviseSink = sink;
  } else {
    CheckMAPIResult(FMsgStore->Unadvise(FConnection), FMsgStore);
    FMAPIAdviseSink.reset();
  }
  FStoreCopyID = Value;
}

void TMsgStore::StoreAdviseCallback(uint32_t cNotif, const NOTIFICATION* lpNotifications) {
  if (cNotif > 0 && lpNotifications[0].ulObjType == MAPI_MESSAGE) {
    FLastCopyIDStr = SBinaryToHex(lpNotifications[0].lpEntryID);
  }
}

}  // namespace qb
