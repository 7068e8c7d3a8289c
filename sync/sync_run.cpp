#include "sync/sync_run.h"

#include <atomic>
#include <optional>

#include "foundation/data_dir.h"
#include "foundation/lang.h"
#include "foundation/profile_lock.h"
#include "foundation/start_up.h"
#include "foundation/time_conversions.h"
#include "outlook_store/folders.h"
#include "outlook_store/mapi_library.h"
#include "outlook_store/mapi_session.h"
#include "platform/rtl/format.h"
#include "platform/win/shell.h"
#include "sync/run_files.h"
#include "sync/run_journal.h"
#include "sync/sync_log.h"
#include "sync/sync_state.h"

namespace qb {
namespace {

// Set while a run is in progress (a flag, not a mutex: a second run may be asked for on the
// very thread of the first, from an event it handles).
std::atomic<bool> gRunning{false};

// Holds the flag for one run.
class TRunSlot {
 public:
  TRunSlot() {
    bool expected = false;
    if (!gRunning.compare_exchange_strong(expected, true)) throw ESyncRunning(GetLangStr(206));
  }
  ~TRunSlot() { gRunning = false; }
  TRunSlot(const TRunSlot&) = delete;
  TRunSlot& operator=(const TRunSlot&) = delete;
};

constexpr mapi::ULONG kProfileLogonFlags = mapi::MAPI_NO_MAIL | mapi::MAPI_EXTENDED | mapi::MAPI_NEW_SESSION;

// The folder keys of the profile's mappings of both kinds ('' for those not synchronised).
std::vector<std::string> MappedFolders(const TSyncParams& Params) {
  std::vector<std::string> folders;
  for (const TStringList* lines : {&Params.CalendarsSyncInfo, &Params.AddrBooksSyncInfo}) {
    TSyncInfoTextList mappings;
    mappings.LoadFromStrings(*lines);
    for (int i = 0; i < mappings.Count(); ++i)
      if (!mappings[i]->idOutlRecord.empty()) folders.push_back(mappings[i]->idOutlRecord);
  }
  return folders;
}

// The store of a run with the session it was opened in: the private session for a
// personal-folders file, a session of its own for a store of an Outlook profile, logged off
// again when the run ends.
class TRunStore {
 public:
  explicit TRunStore(const TSyncParams& Params) {
    CheckProfileNamesStore(Params);
    if (IsStoreFilePath(Params.FileName)) {
      // A missing file is made again only for a profile that maps no folder: for one that does,
      // an empty new store would look as if every mapped folder had been deleted.
      FStore = OpenSyncStore(MAPISession, Params.FileName, MappedFolders(Params).empty());
      return;
    }
    if (!qb::MAPILogonEx) throw Exception("The MAPI library is not loaded");
    CheckMAPIResult(qb::MAPILogonEx(0, Params.ProfileName, "", kProfileLogonFlags, FSession));
    FStore = std::make_unique<TMsgStore>(FSession, Params.FileName);
  }
  ~TRunStore() {
    FStore.reset();
    if (FSession) FSession->Logoff(0, 0, 0);
  }
  TRunStore(const TRunStore&) = delete;
  TRunStore& operator=(const TRunStore&) = delete;

  TMsgStore& Store() const { return *FStore; }
  // Ends the session, raising a failed logoff.
  void Close() {
    FStore.reset();
    std::shared_ptr<mapi::IMAPISession> session = std::move(FSession);
    if (session) CheckMAPIResult(session->Logoff(0, 0, 0), session);
  }

 private:
  std::shared_ptr<mapi::IMAPISession> FSession;
  std::unique_ptr<TMsgStore> FStore;
};

// A profile that maps folders but finds none of them in the store was opened on another store
// (another default store, a renamed one): every mapping would look deleted in Outlook and the
// run would delete their collections on the server. Refused before anything is touched.
void CheckStoreHoldsMappedFolders(const TSyncParams& Params, const TFolderList& Folders) {
  const std::vector<std::string> mapped = MappedFolders(Params);
  for (const std::string& folder : mapped)
    if (Folders.IndexOfFolder(folder) >= 0) return;
  if (!mapped.empty())
    throw Exception(FormatLangStr(208, {Params.FileName.empty() ? Params.ProfileName : Params.FileName}));
}

// Records the mappings and item states in the profile file, and the time of the run once it
// completed; the journal of the run's writes, which the states now hold, goes. A profile
// deleted, renamed or given other folders by a window meanwhile is not written again: the run
// ends there, and its state is dropped (the journal stays for the mappings a window kept).
void RecordState(TSyncParams& Params, TRunJournal& Journal, bool Completed) {
  switch (Params.SaveRunParts(Completed)) {
    case TRunSave::rsSaved:
      Journal.Remove();
      return;
    case TRunSave::rsGone:
      Journal.Remove();
      throw Exception(Format("The profile %s was deleted or renamed while it ran; what the run did is not recorded",
                             {Params.Name}));
    case TRunSave::rsReplaced:
      throw Exception(Format("The folders of profile %s were changed while it ran; what the run did is not recorded",
                             {Params.Name}));
  }
}

// Records what the run did so far (RecordState). What the profile is about to record must be on
// disk first: a state that names items a power cut took away would make the next run delete
// their server copies.
void RecordRun(TRunStore& Store, TSyncParams& Params, TRunJournal& Journal, bool Completed) {
  Store.Store().Flush();
  RecordState(Params, Journal, Completed);
}

// Steps 3 to 10 of a run: whether it completed. The store, the folders and the status window
// are released when it returns, also when a failure passes through. The work of every
// collection is recorded as soon as it is done, so that a later failure or Cancel ends the run
// without losing it; only a run that completed moves LastSync.
bool RunProfile(TSyncParams& Params, const TSyncRunUI& UI, std::vector<TRefusedItem>& Refused) {
  struct TStatusWindow {
    const TSyncRunUI& UI;
    explicit TStatusWindow(const TSyncRunUI& ui) : UI(ui) {
      if (UI.OpenStatus) UI.OpenStatus();
    }
    ~TStatusWindow() {
      if (UI.CloseStatus) UI.CloseStatus();
    }
  } window(UI);

  UI.Status.SetStatusText(GetLangStr(204));
  SyncLog("File: " + Params.FileName);
  // The state as the file has it now: a run of another process may have recorded its own since
  // this profile was read.
  if (!Params.TakeRunPartsFromFile())
    throw Exception(Format("The profile %s has no file %s", {Params.Name, DataDir() + Params.Name + ".ini"}));
  // The writes of a run killed before it recorded them go onto the states before anything else.
  TRunJournal journal(RunJournalPath(Params.Name));
  if (ApplyRunJournal(Params)) RecordState(Params, journal, false);
  TRunStore store(Params);
  {
    TFolderList folders;
    folders.Load(&store.Store(), true);
    const int deletedItems = folders.IndexOfDefaultFolder(olFolderDeletedItems);
    if (deletedItems >= 0) folders.SetDeletedItems(folders[deletedItems]->Folder());
    CheckStoreHoldsMappedFolders(Params, folders);

    TMappingContext context{UI.Status, UI.FoldersDialog, Refused, [&] { RecordRun(store, Params, journal, false); },
                            &journal};
    try {
      SyncCollections(folders, Params, context);
    } catch (...) {
      try {
        RecordRun(store, Params, journal, false);
      } catch (const std::exception& e) {
        SyncLog(e.what());
      }
      throw;
    }
    if (UI.Status.Cancelled()) {
      RecordRun(store, Params, journal, false);
      return false;
    }
  }
  Params.LastSync = Now();
  RecordRun(store, Params, journal, true);
  store.Close();
  return true;
}

}  // namespace

bool SyncProfile(TSyncParams& Params, const TSyncRunUI& UI, std::vector<TRefusedItem>* Refused) {
  const TRunSlot slot;
  // One run of a profile at a time on the machine, whichever process started it.
  const std::optional<TProfileLock> profileLock = TProfileLock::TryRun(DataDir() + Params.Name + ".ini");
  if (!profileLock) throw ESyncRunning(GetLangStr(206));

  std::vector<TRefusedItem> refused;
  bool completed = false;
  try {
    SyncLog("Start Sync " + Params.Name);
    completed = RunProfile(Params, UI, refused);
    if (completed) SyncLog("Sync OK");
  } catch (const std::exception& e) {
    const std::string message = RunFailureText(e, Params);
    SyncLog(message);
    FreeSyncLog();
    // Cancel ends the requests in progress, which then fail: the run was cancelled, not broken.
    if (UI.Status.Cancelled()) return false;
    if (message != e.what()) throw Exception(message);
    if (message.find("500 Internal Server Error") == std::string::npos) throw;
    ShowMessageBox(GetLangStr(205), GetLangStr(80), win::MB_ICONERROR);
    return false;
  }
  FreeSyncLog();
  if (Refused) *Refused = std::move(refused);
  return completed;
}

std::unique_ptr<TMsgStore> OpenSyncStore(const std::shared_ptr<mapi::IMAPISession>& Session,
                                         const std::string& FileName, bool CanCreate) {
  if (FileName.empty()) return nullptr;
  try {
    return std::make_unique<TMsgStore>(Session, FileName, CanCreate, "", false);
  } catch (const EUserCancel&) {
    throw Exception("User Cancel");
  } catch (const EOutl2003NotInst&) {
    throw Exception(GetLangStr(201));
  } catch (const EFileNotFound&) {
    throw Exception(FormatLangStr(202, {FileName}));
  } catch (const EAddStoreError&) {
    throw Exception(GetLangStr(200));
  }
}

}  // namespace qb
