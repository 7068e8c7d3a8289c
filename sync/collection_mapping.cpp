#include "sync/collection_mapping.h"

#include <map>
#include <memory>
#include <utility>

#include "caldav/caldav_client.h"
#include "carddav/addressbook.h"
#include "dav/dav_failure.h"
#include "platform/rtl/text.h"
#include "sync/sync_log.h"
#include "sync/sync_state.h"

namespace qb {
namespace {

void LogTraffic(TObject*, const std::string& Text) { SyncLogBuffered(Text); }
void FlushTraffic(TObject*) { FlushSyncLog(); }

// A listing or fetch in progress ends as soon as the run is cancelled, not when its answer does.
void CancelWithRun(http::TIdWebDAV& HTTP, const TSyncStatus& Status) {
  HTTP.Cancelled = [&Status] { return Status.Cancelled(); };
}

// The calendars and task lists of the account, as the step needs them.
class TCalendarCollections {
 public:
  static constexpr const char* kStep = "SyncCalendars";
  static constexpr const char* kCount = "CalendarsCount ";
  static constexpr const char* kDelete = "Calendar.DeleteCalendar ";
  static TStringList& Lines(TSyncParams& Params) { return Params.CalendarsSyncInfo; }

  TCalendarCollections(const TSyncParams& Params, const TSyncStatus& Status) {
    FClient.OnLog = LogTraffic;
    CancelWithRun(FClient.HTTP(), Status);
    FClient.OnRequestLogged = FlushTraffic;
    FClient.SetBaseURL(Params.URL);
    FClient.SetUserName(Params.Login);
    FClient.SetPassword(Params.Password);
    FClient.SetDefaultTimeZone(nullptr);
  }
  int List() { return static_cast<int>(FClient.GetCalendars().size()); }
  int IndexOf(const std::string& Key) const { return IndexOfCalendar(FClient, Key); }
  bool HasUnmapped(const TSyncInfoTextList& SyncInfo) const { return HasUnmappedCalendars(FClient, SyncInfo); }
  std::string Key(int Index) const { return CollectionNameFromURL(FClient.Calendars()[static_cast<size_t>(Index)]->URL()); }
  std::string Name(int Index) const { return FClient.Calendars()[static_cast<size_t>(Index)]->Name(); }
  bool AskFolders(const TFoldersDialogFunc& Dialog, TFolderList& Folders, TSyncInfoTextList& SyncInfo) {
    return Dialog(&FClient, nullptr, Folders, SyncInfo);
  }
  void Select(int Index) { FClient.SetBaseURL(FClient.Calendars()[static_cast<size_t>(Index)]->URL()); }
  const std::string& BaseURL() const { return FClient.BaseURL(); }
  void DeleteCollection() { FClient.DeleteCalendar(); }
  static constexpr TJournalList kJournalList = TJournalList::Calendars;
  std::vector<TRefusedItem> Sync(TFolder& Folder, TStringList& State, TSyncStatus& Status, TJournalScope Journal) {
    return SyncCalendar(FClient, Folder, State, Status, std::move(Journal));
  }

 private:
  TCDCalendar FClient;
};

// The address books of the account, as the step needs them.
class TAddrBookCollections {
 public:
  static constexpr const char* kStep = "SyncAddrBooks";
  static constexpr const char* kCount = "AddrBooksCount ";
  static constexpr const char* kDelete = "AddrBook.DeleteAddrBook ";
  static TStringList& Lines(TSyncParams& Params) { return Params.AddrBooksSyncInfo; }

  TAddrBookCollections(const TSyncParams& Params, const TSyncStatus& Status) {
    FClient.OnLog = LogTraffic;
    CancelWithRun(FClient.HTTP(), Status);
    FClient.OnRequestLogged = FlushTraffic;
    FClient.SetBaseURL(Params.URL);
    FClient.SetUserName(Params.Login);
    FClient.SetPassword(Params.Password);
  }
  int List() { return FClient.GetAddressbooks().Count(); }
  int IndexOf(const std::string& Key) { return IndexOfAddrBook(FClient, Key); }
  bool HasUnmapped(const TSyncInfoTextList& SyncInfo) { return HasUnmappedAddrBooks(FClient, SyncInfo); }
  std::string Key(int Index) { return CollectionNameFromURL(FClient.Addressbooks().Strings(Index)); }
  std::string Name(int Index) { return FClient.Addressbooks().Names(Index); }
  bool AskFolders(const TFoldersDialogFunc& Dialog, TFolderList& Folders, TSyncInfoTextList& SyncInfo) {
    return Dialog(nullptr, &FClient, Folders, SyncInfo);
  }
  // The URL is the text after the first "=" of the address book's "name=URL" line.
  void Select(int Index) {
    const std::string& line = FClient.Addressbooks().Strings(Index);
    const size_t equals = line.find('=');
    FClient.SetBaseURL(equals == std::string::npos ? line : line.substr(equals + 1));
  }
  const std::string& BaseURL() const { return FClient.BaseURL(); }
  void DeleteCollection() { FClient.DeleteAddressbook(); }
  static constexpr TJournalList kJournalList = TJournalList::AddrBooks;
  std::vector<TRefusedItem> Sync(TFolder& Folder, TStringList& State, TSyncStatus& Status, TJournalScope Journal) {
    return SyncAddrBook(FClient, Folder, State, Status, std::move(Journal));
  }

 private:
  TCDAddressbook FClient;
};

// The item state lists of a profile's mappings, each bound to its pair of collection key and
// folder key, never to the line's position.
class TMappingStates {
 public:
  TMappingStates(const TStringList& Lines, const TSyncInfoTextList& Mappings) {
    for (int i = 0; i < Lines.Count() && i < Mappings.Count(); ++i) {
      auto state = std::dynamic_pointer_cast<TStringList>(Lines.Objects(i));
      if (state) FStates.try_emplace(PairOf(*Mappings[i]), std::move(state));
    }
  }

  // The state of the mapping's pair; a new, empty one when the pair has none yet.
  TStringList& Of(const TSyncInfoText& Mapping) {
    std::shared_ptr<TStringList>& state = FStates[PairOf(Mapping)];
    if (!state) {
      state = std::make_shared<TStringList>();
      state->Delimiter = '|';
    }
    return *state;
  }

  // Lines := one collection mapping line per mapping, each with its pair's state (if any).
  void Rewrite(TStringList& Lines, TSyncInfoTextList& Mappings) const {
    Mappings.StoreToStrings(Lines);
    for (int i = 0; i < Mappings.Count(); ++i) {
      auto state = FStates.find(PairOf(*Mappings[i]));
      if (state != FStates.end()) Lines.SetObject(i, state->second);
    }
  }

 private:
  static std::pair<std::string, std::string> PairOf(const TSyncInfoText& Mapping) {
    return {Mapping.idCDRecord, Mapping.idOutlRecord};
  }
  std::map<std::pair<std::string, std::string>, std::shared_ptr<TStringList>> FStates;
};

// Deletes the listed collection of that index, whose folder is gone; false when the server
// refused (a server may keep a collection it cannot do without, such as the user's default
// calendar): the refusal is reported as a refused item is, and the mapping stays, so that the
// other collections still run and every run tries again.
template <class TKind>
bool DeleteCollection(TKind& Kind, int Listed, TMappingContext& Context) {
  const std::string key = Kind.Key(Listed);
  const std::string name = Kind.Name(Listed);
  Kind.Select(Listed);
  SyncLog(Kind.kDelete + Kind.BaseURL());
  try {
    Kind.DeleteCollection();
    return true;
  } catch (...) {
    const TDAVFailure failure = TDAVFailure::FromException(std::current_exception());
    if (!failure.IsRefused()) throw;
    SyncLog("Refused " + key + "  " + failure.Message());
    Context.Refused.push_back({key, name, "", failure.Message()});
    return false;
  }
}

// Step 7: every mapping, from the last to the first, against the listing and the store. What a
// mapping's work changed is recorded (Record) before the next one begins.
template <class TKind, class TRecordStep>
void WorkMappings(TKind& Kind, TFolderList& Folders, TSyncInfoTextList& Mappings, TMappingStates& States,
                  TMappingContext& Context, const TRecordStep& Record) {
  for (int i = Mappings.Count() - 1; i >= 0; --i) {
    const TSyncInfoText& mapping = *Mappings[i];
    const int listed = Kind.IndexOf(mapping.idCDRecord);
    if (mapping.idOutlRecord.empty()) {
      if (listed < 0) Mappings.Delete(i);
      continue;
    }
    const int folder = Folders.IndexOfFolder(mapping.idOutlRecord);
    if (listed < 0) {
      if (folder >= 0) {
        SyncLog("Folders.Delete " + mapping.idOutlRecord);
        Folders.Delete(folder);
      }
      Mappings.Delete(i);
    } else if (folder >= 0) {
      Kind.Select(listed);
      std::vector<TRefusedItem> refused =
          Kind.Sync(*Folders[folder], States.Of(mapping), Context.Status,
                    {Context.Journal, TKind::kJournalList, mapping.idCDRecord, mapping.idOutlRecord});
      Context.Refused.insert(Context.Refused.end(), refused.begin(), refused.end());
    } else if (DeleteCollection(Kind, listed, Context)) {
      Mappings.Delete(i);
    }
    Record();
    if (Context.Status.Cancelled()) return;
  }
}

template <class TKind>
void SyncCollections(TFolderList& Folders, TSyncParams& Params, TMappingContext& Context) {
  SyncLog(TKind::kStep);
  TKind kind(Params, Context.Status);
  const int count = kind.List();
  SyncLog(TKind::kCount + IntToStr(count));
  if (count == 0) return;

  TStringList& lines = TKind::Lines(Params);
  TSyncInfoTextList mappings;
  mappings.LoadFromStrings(lines);
  SyncLog("SyncInfoCount " + IntToStr(mappings.Count()));
  TMappingStates states(lines, mappings);

  if (kind.HasUnmapped(mappings)) {
    if (Context.FoldersDialog) {
      if (!kind.AskFolders(Context.FoldersDialog, Folders, mappings)) return;
    } else {
      // No dialog on a run nobody watches: the collection waits for a run that can ask.
      for (int k = 0; k < count; ++k) {
        const std::string key = kind.Key(k);
        if (kind.IndexOf(key) == k && mappings.IndexOfSyncInfo(key, false) < 0)
          SyncLog("New collection left unmapped until a synchronisation started by the user: " + key);
      }
    }
  }

  const auto record = [&] {
    states.Rewrite(lines, mappings);
    if (Context.Record) Context.Record();
  };
  try {
    WorkMappings(kind, Folders, mappings, states, Context, record);
  } catch (...) {
    states.Rewrite(lines, mappings);
    throw;
  }
  states.Rewrite(lines, mappings);
  if (!Context.Status.Cancelled()) SyncLog(std::string(TKind::kStep) + " OK");
}

}  // namespace

int IndexOfCalendar(const TCDCalendar& Calendar, const std::string& idCDRecord) {
  const auto& calendars = Calendar.Calendars();
  for (int i = static_cast<int>(calendars.size()) - 1; i >= 0; --i)
    if (CollectionNameFromURL(calendars[static_cast<size_t>(i)]->URL()) == idCDRecord) return i;
  return -1;
}

int IndexOfAddrBook(TCDAddressbook& AddrBook, const std::string& idCDRecord) {
  const TStringList& addrBooks = AddrBook.Addressbooks();
  for (int i = addrBooks.Count() - 1; i >= 0; --i)
    if (CollectionNameFromURL(addrBooks.Strings(i)) == idCDRecord) return i;
  return -1;
}

bool HasUnmappedCalendars(const TCDCalendar& Calendar, const TSyncInfoTextList& SyncInfo) {
  for (const auto& calendar : Calendar.Calendars())
    if (SyncInfo.IndexOfSyncInfo(CollectionNameFromURL(calendar->URL()), false) < 0) return true;
  return false;
}

bool HasUnmappedAddrBooks(TCDAddressbook& AddrBook, const TSyncInfoTextList& SyncInfo) {
  const TStringList& addrBooks = AddrBook.Addressbooks();
  for (int i = 0; i < addrBooks.Count(); ++i)
    if (SyncInfo.IndexOfSyncInfo(CollectionNameFromURL(addrBooks.Strings(i)), false) < 0) return true;
  return false;
}

void SyncCalendars(TFolderList& Folders, TSyncParams& Params, TMappingContext& Context) {
  SyncCollections<TCalendarCollections>(Folders, Params, Context);
}

void SyncAddrBooks(TFolderList& Folders, TSyncParams& Params, TMappingContext& Context) {
  SyncCollections<TAddrBookCollections>(Folders, Params, Context);
}

}  // namespace qb
