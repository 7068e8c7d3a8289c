#pragma once
// The message-store interfaces the system calls. Objects are held by std::shared_ptr; every method
// returns an HRESULT and fills its out-parameters only on success. An object stays usable from any
// thread: the objects of one opened store share that store's one database connection, which
// serialises them.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/mapi/mapi_types.h"

namespace qb::mapi {

class IUnknown {
 public:
  virtual ~IUnknown() = default;
};

// The text of the last failure of this object, for the failing result given.
class IMAPIErrorSource {
 public:
  virtual ~IMAPIErrorSource() = default;
  virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, std::optional<MAPIERROR>& error) = 0;
};

class IStream : public IUnknown {
 public:
  virtual HRESULT Read(void* pv, ULONG cb, ULONG& cbRead) = 0;
  virtual HRESULT Write(const void* pv, ULONG cb, ULONG& cbWritten) = 0;
  virtual HRESULT Commit(ULONG grfCommitFlags) = 0;
  virtual HRESULT Size(uint64_t& size) = 0;
};

class IMAPIAdviseSink {
 public:
  virtual ~IMAPIAdviseSink() = default;
  virtual ULONG OnNotify(ULONG cNotif, const NOTIFICATION* lpNotifications) = 0;
};

class IMAPITable : public IUnknown, public IMAPIErrorSource {
 public:
  virtual HRESULT SetColumns(const SPropTagArray& lpPropTagArray, ULONG ulFlags) = 0;
  virtual HRESULT GetRowCount(ULONG ulFlags, ULONG& ulCount) = 0;
  // Up to lRowCount rows from the current position; a table may return fewer than asked, and
  // returns none at the end.
  virtual HRESULT QueryRows(LONG lRowCount, ULONG ulFlags, SRowSet& rows) = 0;
  // Moves the position to the first row (BOOKMARK_BEGINNING).
  virtual HRESULT SeekRowBeginning() = 0;
};

class IMAPIProp : public IUnknown, public IMAPIErrorSource {
 public:
  virtual HRESULT SaveChanges(ULONG ulFlags) = 0;
  // Null tags: every property the object has.
  virtual HRESULT GetProps(const SPropTagArray* lpPropTagArray, ULONG ulFlags,
                           std::vector<SPropValue>& values) = 0;
  virtual HRESULT GetPropList(ULONG ulFlags, SPropTagArray& tags) = 0;
  virtual HRESULT OpenProperty(ULONG ulPropTag, const GUID& lpiid, ULONG ulInterfaceOptions,
                               ULONG ulFlags, std::shared_ptr<IUnknown>& lppUnk) = 0;
  virtual HRESULT SetProps(const std::vector<SPropValue>& lpPropArray,
                           SPropProblemArray* lppProblems) = 0;
  virtual HRESULT DeleteProps(const SPropTagArray& lpPropTagArray,
                              SPropProblemArray* lppProblems) = 0;
  virtual HRESULT GetIDsFromNames(const std::vector<MAPINAMEID>& lppPropNames, ULONG ulFlags,
                                  SPropTagArray& lppPropTags) = 0;
  // The names of named-property tags; a tag that names nothing gives nullopt.
  virtual HRESULT GetNamesFromIDs(const SPropTagArray& tags, ULONG ulFlags,
                                  std::vector<std::optional<MAPINAMEID>>& names) = 0;
};

class IMAPIContainer : public IMAPIProp {
 public:
  virtual HRESULT GetContentsTable(ULONG ulFlags, std::shared_ptr<IMAPITable>& lppTable) = 0;
  virtual HRESULT GetHierarchyTable(ULONG ulFlags, std::shared_ptr<IMAPITable>& lppTable) = 0;
  virtual HRESULT OpenEntry(const SBinary& lpEntryID, const GUID* lpInterface, ULONG ulFlags,
                            ULONG& lpulObjType, std::shared_ptr<IUnknown>& lppUnk) = 0;
};

class IMessage;

class IMAPIFolder : public IMAPIContainer {
 public:
  virtual HRESULT CreateMessage(const GUID* lpInterface, ULONG ulFlags,
                                std::shared_ptr<IMessage>& lppMessage) = 0;
  virtual HRESULT CopyMessages(const ENTRYLIST& lpMsgList, const GUID* lpInterface,
                               const std::shared_ptr<IMAPIFolder>& lpDestFolder, size_t ulUIParam,
                               void* lpProgress, ULONG ulFlags) = 0;
  virtual HRESULT DeleteMessages(const ENTRYLIST& lpMsgList, size_t ulUIParam, void* lpProgress,
                                 ULONG ulFlags) = 0;
  virtual HRESULT CreateFolder(ULONG ulFolderType, const std::string& lpszFolderName,
                               const std::string& lpszFolderComment, const GUID* lpInterface,
                               ULONG ulFlags, std::shared_ptr<IMAPIFolder>& lppFolder) = 0;
  // lpszNewFolderName null: the folder keeps its name.
  virtual HRESULT CopyFolder(const SBinary& lpEntryID, const GUID* lpInterface,
                             const std::shared_ptr<IMAPIFolder>& lpDestFolder,
                             const std::string* lpszNewFolderName, size_t ulUIParam,
                             void* lpProgress, ULONG ulFlags) = 0;
  virtual HRESULT DeleteFolder(const SBinary& lpEntryID, size_t ulUIParam, void* lpProgress,
                               ULONG ulFlags) = 0;
  virtual HRESULT EmptyFolder(size_t ulUIParam, void* lpProgress, ULONG ulFlags) = 0;
};

class IAttachment : public IMAPIProp {};

class IMessage : public IMAPIProp {
 public:
  virtual HRESULT GetAttachmentTable(ULONG ulFlags, std::shared_ptr<IMAPITable>& lppTable) = 0;
  virtual HRESULT OpenAttach(ULONG ulAttachmentNum, const GUID* lpInterface, ULONG ulFlags,
                             std::shared_ptr<IAttachment>& lppAttach) = 0;
  virtual HRESULT CreateAttach(const GUID* lpInterface, ULONG ulFlags, ULONG& lpulAttachmentNum,
                               std::shared_ptr<IAttachment>& lppAttach) = 0;
  virtual HRESULT DeleteAttach(ULONG ulAttachmentNum, size_t ulUIParam, void* lpProgress,
                               ULONG ulFlags) = 0;
};

class IMsgStore : public IMAPIProp {
 public:
  // An empty entry ID opens the store's root folder.
  virtual HRESULT OpenEntry(const SBinary& lpEntryID, const GUID* lpInterface, ULONG ulFlags,
                            ULONG& lpulObjType, std::shared_ptr<IUnknown>& lppUnk) = 0;
  virtual HRESULT GetReceiveFolder(const std::string& lpszMessageClass, ULONG ulFlags,
                                   SBinary& lppEntryID, std::string& lppszExplicitClass) = 0;
  virtual HRESULT Advise(const SBinary* lpEntryID, ULONG ulEventMask,
                         const std::shared_ptr<IMAPIAdviseSink>& lpAdviseSink,
                         ULONG& lpulConnection) = 0;
  virtual HRESULT Unadvise(ULONG ulConnection) = 0;
  // This platform's own: makes every change saved to the store so far (by any process) durable. A
  // save survives a killed process at once but waits for the disk only here. MAPI_E_BUSY when
  // other processes keep the store busy beyond the busy wait; MAPI_E_DISK_ERROR when the disk fails.
  virtual HRESULT Flush() = 0;
  // This platform's own: the saves between BeginWriteGroup and EndWriteGroup share commits, so that
  // copying many items does not pay for a commit each. Such a save survives a killed process once
  // the outermost EndWriteGroup has returned, and not before; a save that fails undoes only
  // itself. Groups nest; the outermost EndWriteGroup commits.
  virtual HRESULT BeginWriteGroup() = 0;
  virtual HRESULT EndWriteGroup() = 0;
};

class IMsgServiceAdmin : public IUnknown, public IMAPIErrorSource {
 public:
  virtual HRESULT CreateMsgService(const std::string& lpszService, const std::string& lpszDisplayName,
                                   size_t ulUIParam, ULONG ulFlags) = 0;
  virtual HRESULT DeleteMsgService(const SBinary& lpUID) = 0;
  virtual HRESULT GetMsgServiceTable(ULONG ulFlags, std::shared_ptr<IMAPITable>& lppTable) = 0;
  virtual HRESULT ConfigureMsgService(const SBinary& lpUID, size_t ulUIParam, ULONG ulFlags,
                                      const std::vector<SPropValue>& lpProps) = 0;
};

class IMAPISession : public IUnknown, public IMAPIErrorSource {
 public:
  virtual HRESULT GetMsgStoresTable(ULONG ulFlags, std::shared_ptr<IMAPITable>& lppTable) = 0;
  virtual HRESULT OpenMsgStore(size_t ulUIParam, const SBinary& lpEntryID, const GUID* lpInterface,
                               ULONG ulFlags, std::shared_ptr<IMsgStore>& lppMDB) = 0;
  virtual HRESULT AdminServices(ULONG ulFlags, std::shared_ptr<IMsgServiceAdmin>& lppServiceAdmin) = 0;
  virtual HRESULT SetDefaultStore(ULONG ulFlags, const SBinary& lpEntryID) = 0;
  virtual HRESULT Logoff(size_t ulUIParam, ULONG ulFlags, ULONG ulReserved) = 0;
};

class IProfAdmin : public IUnknown, public IMAPIErrorSource {
 public:
  virtual HRESULT GetProfileTable(ULONG ulFlags, std::shared_ptr<IMAPITable>& lppTable) = 0;
  virtual HRESULT CreateProfile(const std::string& lpszProfileName, const std::string& lpszPassword,
                                size_t ulUIParam, ULONG ulFlags) = 0;
  virtual HRESULT DeleteProfile(const std::string& lpszProfileName, ULONG ulFlags) = 0;
  virtual HRESULT SetDefaultProfile(const std::string& lpszProfileName, ULONG ulFlags) = 0;
};

}  // namespace qb::mapi
