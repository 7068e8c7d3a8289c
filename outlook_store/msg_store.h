#pragma once
// An opened message store: a personal-folders file attached to a session (created when allowed),
// or a store of a logged-on profile by display name; its named properties, its default folders,
// and the mapping of container and message classes to item types.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/rtl/exception.h"
#include "outlook_store/mapi_props.h"

namespace qb {

enum TOutlookItemType {
  itUnknown,
  itMail,
  itContact,
  itDistList,
  itAppointment,
  itTask,
  itNote,
  itJournal,
  itPost,
  itReport
};
// A set of item types as a mask: bit n stands for value n.
using TOutlookItemTypes = uint16_t;
constexpr TOutlookItemTypes ItemTypeBit(TOutlookItemType t) { return static_cast<TOutlookItemTypes>(1u << t); }

enum TOutlookDefFolder {
  olFolderInbox,
  olFolderOutbox,
  olFolderSentMail,
  olFolderDeletedItems,
  olFolderDrafts,
  olFolderJunk,
  olFolderCalendar,
  olFolderContacts,
  olFolderJournal,
  olFolderNotes,
  olFolderTasks
};

// Raised with an empty message; the run of one profile turns them into user messages.
class EOutl2003NotInst : public Exception {
 public:
  EOutl2003NotInst() : Exception("") {}
};
class EFileNotFound : public Exception {
 public:
  EFileNotFound() : Exception("") {}
};
class EAddStoreError : public Exception {
 public:
  EAddStoreError() : Exception("") {}
};
class EUserCancel : public Exception {
 public:
  EUserCancel() : Exception("") {}
};

enum TNamedProperty {
  npAppointmentStart, npAppointmentEnd, npAppAllDayEvent, npAppBusyStatus, npAppIsRecurring,
  npAppRecurrenceState, npAppLocation, npAppTimeZoneStart, npAppTimeZoneEnd, npTaskStartDate,
  npTaskDueDate, npTaskStatus, npTaskPercentCompl, npTaskComplete, npTaskIsRecurring,
  npTaskRecurrenceState, npTaskRecurrCreated, npContactEmail, npContactEmail2, npContactEmail3,
  npContactFileAs, npDistListMembers, npPrivate, npReminderSet, npReminderTime,
  npReminderPlaySound, npReminderSoundFile, npReminderMinBefore, npJournalStart, npJournalDuration,
  npJournalType, npNoteColor, npCategories, npBusinessAddrStreet, npBusinessAddrCity,
  npBusinessAddrState, npBusinessAddrPostal, npBusinessAddrCountry, npHasPicture, npSmartNoAttach,
  npAddressBookProviderEmailList, npAddressBookProviderArrayType, npContactIM
};
constexpr int kNamedPropertyCount = npContactIM + 1;

struct NamedProperty {
  const char* Member;  // "npAppointmentStart"
  mapi::GUID GUID;
  int ID;  // -1: named by Name
  const char* Name;
  uint32_t PropType;
};
extern const std::array<NamedProperty, kNamedPropertyCount> NamedProperties;

TOutlookItemType ContainerClassToItemType(const std::string& ContainerClass);
std::string ItemTypeToContainerClass(TOutlookItemType ItemType);
TOutlookItemType MessageClassToItemType(const std::string& MessageClass);

// The receiver of a store's object notifications.
class TMAPIAdviseSink : public mapi::IMAPIAdviseSink {
 public:
  using TMAPINotify = std::function<void(uint32_t cNotif, const mapi::NOTIFICATION* lpNotifications)>;
  TMAPINotify OnMAPINotify;
  uint32_t OnNotify(uint32_t cNotif, const mapi::NOTIFICATION* lpNotifications) override;
};

// Whether a profile's store text names a personal-folders file: it begins with "/" or holds a
// "\" (a Windows path). Any other text is the display name of a store of an Outlook profile,
// which may hold a "/" ("Work/Archive").
bool IsStoreFilePath(const std::string& StoreText);

class TMsgStore {
 public:
  // Attaches and opens a personal-folders file. The path must be absolute; a relative path or
  // a drive letter is refused, and so is a password (files are not protected by one here). A file
  // attached already is opened through its service, and made again by it when the file is gone;
  // a service added for a file that cannot be attached is removed again.
  TMsgStore(std::shared_ptr<mapi::IMAPISession> Session, const std::string& FileName, bool CanCreate,
            const std::string& Password, bool ShowConfDlg);
  // The store of Session whose display name is FileName; '' takes the default store.
  TMsgStore(std::shared_ptr<mapi::IMAPISession> Session, const std::string& FileName);
  // A store opened already (the store tool opens files without a profile).
  explicit TMsgStore(std::shared_ptr<mapi::IMsgStore> Store);
  ~TMsgStore();
  TMsgStore(const TMsgStore&) = delete;
  TMsgStore& operator=(const TMsgStore&) = delete;

  const std::shared_ptr<mapi::IMsgStore>& MsgStore() const { return FMsgStore; }
  // True when this constructor created the file: a store found missing is new and empty, and its
  // emptiness says nothing about what was deleted.
  bool FileCreated() const { return FFileCreated; }

  // The tag of a named property in this store, created when missing and cached.
  uint32_t GetPropertyID(TNamedProperty NamedProperty);
  // A copy of a default folder's entry ID; empty when there is none.
  void GetDefaultFolder(TOutlookDefFolder FolderType, TSBinary& EntryID);

  // Makes every change saved to the store so far durable, by this process or another: once it
  // returns, not even a power cut loses them. A save (TMAPIProps.Save, SaveChanges) survives a
  // killed process as soon as it returns, but waits for the disk only here, so that creating
  // thousands of items does not wait for it thousands of times. Whoever records saved items
  // elsewhere (the run of a profile, in the profile file) flushes the store first, and records
  // nothing when Flush raises: the MAPI error exception, when other processes keep the store busy
  // beyond its busy wait or the disk fails.
  void Flush();
  // The saves between the two share commits (IMsgStore::BeginWriteGroup): one pass's Outlook writes
  // cost a few commits instead of one each. EndWriteGroup commits; only then do the group's saves
  // survive a killed process, so whoever records them elsewhere ends the group first.
  void BeginWriteGroup();
  void EndWriteGroup();

  bool StoreCopyID() const { return FStoreCopyID; }
  void SetStoreCopyID(bool Value);
  // The entry-ID text of the last message created in the store while StoreCopyID is on.
  // Notifications arrive during the save that creates the message, so nothing is waited for.
  std::string LastCopyIDStr() const { return FLastCopyIDStr; }

 private:
  // The session's store row (entry ID, service UID) of the file, whether the file exists or not.
  static std::optional<mapi::SRow> FindStoreByFileName(const std::shared_ptr<mapi::IMAPISession>& Session,
                                                       const std::string& FileName);
  void OpenStoreRow(const std::shared_ptr<mapi::IMAPISession>& Session, const mapi::SRow& Row);
  // A new message service for the file; removed again when it cannot be configured.
  static void AttachFile(const std::shared_ptr<mapi::IMAPISession>& Session, const std::string& FileName,
                         bool Exists, bool ShowConfDlg);
  static void ConfigureFileService(const std::shared_ptr<mapi::IMsgServiceAdmin>& Admin,
                                   const TSBinary& ServiceUID, const std::string& FileName, bool Exists,
                                   bool ShowConfDlg);
  void StoreAdviseCallback(uint32_t cNotif, const mapi::NOTIFICATION* lpNotifications);

  std::shared_ptr<mapi::IMsgStore> FMsgStore;
  std::array<uint32_t, kNamedPropertyCount> FPropertiesID{};
  std::shared_ptr<TMAPIAdviseSink> FMAPIAdviseSink;
  uint32_t FConnection = 0;
  bool FStoreCopyID = false;
  std::string FLastCopyIDStr;
  bool FFileCreated = false;
};

}  // namespace qb
