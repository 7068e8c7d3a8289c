#include "sync/collection_mapping.h"

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <utility>

#include "caldav/caldav_client.h"
#include "carddav/addressbook.h"
#include "dav/dav_failure.h"
#include "dav/listing_ahead.h"
#include "platform/rtl/text.h"
#include "sync/sync_log.h"
#include "sync/sync_state.h"

namespace qb {
namespace {

void LogTraffic(TObject*, const std::string& Text) { SyncLogBuffered(Text); }
void FlushTraffic(TObject*) { FlushSyncLog(); }

// A listing or fetch in progress ends as soon as the run is cancelled, not when its answer does,
// and a listing read ahead as soon as the step it was read for will not run.
void CancelWithRun(http::TIdWebDAV& HTTP, const TSyncStatus& Status, const std::atomic<bool>& Abandoned) {
  HTTP.Cancelled = [&Status, &Abandoned] { return Abandoned || Status.Cancelled(); };
}

// The calendars and task lists of the account, as the step needs them.
class TCalendarCollections {
 public:
  static constexpr const char* kStep = "SyncCalendars";
  static constexpr const char* kCount = "CalendarsCount ";
  static constexpr const char* kDelete = "Calendar.DeleteCalendar ";
  static TStringList& Lines(TSyncParams& Params) { return Params.CalendarsSyncInfo; }

  TCalendarCollections(const TSyncParams& Params, const TSyncStatus& Status, const std::atomic<bool>& Abandoned) {
    FClient.OnLog = LogTraffic;
    CancelWithRun(FClient.HTTP(), Status, Abandoned);
    FClient.OnRequestLogged = FlushTraffic;
    FClient.SetBaseURL(Params.URL);
    FClient.SetUserName(Params.Login);
    FClient.SetPassword(Params.Password);
    FClient.SetDefaultTimeZone(nullptr);
  }
  int List() { return static_cast<int>(FClient.GetCalendars().size()); }
  int IndexOf(const std::string& Key) const { return IndexOfCalendar(FClient, Key); }
  bool HasUnmapped(const TSyncInfoTextList& SyncInfo) const { return HasUnmappedCalendars(FClient, SyncInfo); }
  std::string Key(int Index) const { return CollectionNameFromURL(URL(Index)); }
  std::string Name(int Index) const { return FClient.Calendars()[static_cast<size_t>(Index)]->Name(); }
  bool AskFolders(const TFoldersDialogFunc& Dialog, TFolderList& Folders, TSyncInfoTextList& SyncInfo) {
    return Dialog(&FClient, nullptr, Folders, SyncInfo);
  }
  void Select(int Index) { FClient.SetBaseURL(URL(Index)); }
  std::unique_ptr<TListingAhead> ListAhead(int Index) const { return FClient.ListAhead(URL(Index)); }
  const std::string& BaseURL() const { return FClient.BaseURL(); }
  void DeleteCollection() { FClient.DeleteCalendar(); }
  static constexpr TJournalList kJournalList = TJournalList::Calendars;
  std::vector<TRefusedItem> Sync(TFolder& Folder, TStringList& State, TSyncStatus& Status, TJournalScope Journal,
                                 TPassReading Reading) {
    return SyncCalendar(FClient, Folder, State, Status, std::move(Journal), std::move(Reading));
  }

 private:
  const std::string& URL(int Index) const { return FClient.Calendars()[static_cast<size_t>(Index)]->URL(); }

  TCDCalendar FClient;
};

// The address books of the account, as the step needs them.
class TAddrBookCollections {
 public:
  static constexpr const char* kStep = "SyncAddrBooks";
  static constexpr const char* kCount = "AddrBooksCount ";
  static constexpr const char* kDelete = "AddrBook.DeleteAddrBook ";
  static TStringList& Lines(TSyncParams& Params) { return Params.AddrBooksSyncInfo; }

  TAddrBookCollections(const TSyncParams& Params, const TSyncStatus& Status, const std::atomic<bool>& Abandoned) {
    FClient.OnLog = LogTraffic;
    CancelWithRun(FClient.HTTP(), Status, Abandoned);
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
  void Select(int Index) { FClient.SetBaseURL(URL(Index)); }
  std::unique_ptr<TListingAhead> ListAhead(int Index) { return FClient.ListAhead(URL(Index)); }
  const std::string& BaseURL() const { return FClient.BaseURL(); }
  void DeleteCollection() { FClient.DeleteAddressbook(); }
  static constexpr TJournalList kJournalList = TJournalList::AddrBooks;
  std::vector<TRefusedItem> Sync(TFolder& Folder, TStringList& State, TSyncStatus& Status, TJournalScope Journal,
                                 TPassReading Reading) {
    return SyncAddrBook(FClient, Folder, State, Status, std::move(Journal), std::move(Reading));
  }

 private:
  // The text after the first "=" of the address book's "name=URL" line.
  std::string URL(int Index) {
    const std::string& line = FClient.Addressbooks().Strings(Index);
    const size_t equals = line.find('=');
    return equals == std::string::npos ? line : line.substr(equals + 1);
  }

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

// The mapping worked after Below (its index or less): the next one that maps a folder; -1 when
// none is left. One mapped to no folder needs nothing from the server.
int NextMappingWorked(const TSyncInfoTextList& Mappings, int Below) {
  for (int i = Below; i >= 0; --i)
    if (!Mappings[i]->idOutlRecord.empty()) return i;
  return -1;
}

// A listing read ahead for the pass of one mapping (its pair of keys).
class TMappingAhead {
 public:
  void Set(std::unique_ptr<TListingAhead> Listing, const TSyncInfoText& Mapping) {
    FListing = std::move(Listing);
    FFor = {Mapping.idCDRecord, Mapping.idOutlRecord};
  }
  // The listing, when it was read for this mapping; one read for another is dropped.
  std::unique_ptr<TListingAhead> TakeFor(const TSyncInfoText& Mapping) {
    std::unique_ptr<TListingAhead> listing = std::move(FListing);
    if (FFor != std::pair{Mapping.idCDRecord, Mapping.idOutlRecord}) listing.reset();
    return listing;
  }

 private:
  std::unique_ptr<TListingAhead> FListing;
  std::pair<std::string, std::string> FFor;
};

// One step of the run: the collections of one kind, and what the run read ahead for them.
template <class TKind>
class TStep {
 public:
  TStep(const TSyncParams& Params, const TSyncStatus& Status) : FKind(Params, Status, FAbandoned) {}
  // A read ahead that the step did not take ends its requests first.
  ~TStep() {
    FAbandoned = true;
    if (FListed.valid()) FListed.wait();
  }
  TStep(const TStep&) = delete;
  TStep& operator=(const TStep&) = delete;

  // Starts the step's first reads on a thread of their own: the list of its collections, then
  // the listing of the collection its first mapping works on, when that mapping is a pass and
  // the user is not asked about new collections first (CanAsk).
  void ReadAhead(TSyncParams& Params, const TFolderList& Folders, bool CanAsk) {
    if (FListed.valid()) return;
    auto mappings = std::make_unique<TSyncInfoTextList>();
    mappings->LoadFromStrings(TKind::Lines(Params));
    const int first = NextMappingWorked(*mappings, mappings->Count() - 1);
    const bool hasFolder = first >= 0 && Folders.IndexOfFolder((*mappings)[first]->idOutlRecord) >= 0;
    FListed = std::async(std::launch::async, [this, mappings = std::move(mappings), first, hasFolder, CanAsk] {
      const int count = FKind.List();
      if (count > 0 && first >= 0 && !(CanAsk && FKind.HasUnmapped(*mappings)))
        ListAheadFor(*(*mappings)[first], hasFolder);
      return count;
    });
  }

  // The step. NextStepAhead starts the next step's reads once this step's last pass needs the
  // server only for what changed (TPassReading::StartReadingAhead).
  void Run(TFolderList& Folders, TSyncParams& Params, TMappingContext& Context,
           const std::function<void()>& NextStepAhead) {
    SyncLog(TKind::kStep);
    const int count = FListed.valid() ? FListed.get() : FKind.List();
    SyncLog(TKind::kCount + IntToStr(count));
    if (count == 0) return;

    TStringList& lines = TKind::Lines(Params);
    TSyncInfoTextList mappings;
    mappings.LoadFromStrings(lines);
    SyncLog("SyncInfoCount " + IntToStr(mappings.Count()));
    TMappingStates states(lines, mappings);

    if (FKind.HasUnmapped(mappings)) {
      if (Context.FoldersDialog) {
        if (!FKind.AskFolders(Context.FoldersDialog, Folders, mappings)) return;
      } else {
        // No dialog on a run nobody watches: the collection waits for a run that can ask.
        for (int k = 0; k < count; ++k) {
          const std::string key = FKind.Key(k);
          if (FKind.IndexOf(key) == k && mappings.IndexOfSyncInfo(key, false) < 0)
            SyncLog("New collection left unmapped until a synchronisation started by the user: " + key);
        }
      }
    }

    const auto record = [&] {
      states.Rewrite(lines, mappings);
      if (Context.Record) Context.Record();
    };
    try {
      WorkMappings(Folders, mappings, states, Context, record, NextStepAhead);
    } catch (...) {
      states.Rewrite(lines, mappings);
      throw;
    }
    states.Rewrite(lines, mappings);
    if (!Context.Status.Cancelled()) SyncLog(std::string(TKind::kStep) + " OK");
  }

 private:
  // Step 7: every mapping, from the last to the first, against the listing and the store. What
  // a mapping's work changed is recorded (Record) before the next one begins.
  template <class TRecordStep>
  void WorkMappings(TFolderList& Folders, TSyncInfoTextList& Mappings, TMappingStates& States,
                    TMappingContext& Context, const TRecordStep& Record, const std::function<void()>& NextStepAhead) {
    for (int i = Mappings.Count() - 1; i >= 0; --i) {
      const TSyncInfoText& mapping = *Mappings[i];
      const int listed = FKind.IndexOf(mapping.idCDRecord);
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
        const std::unique_ptr<TListingAhead> listing = FAhead.TakeFor(mapping);
        FKind.Select(listed);
        std::vector<TRefusedItem> refused =
            FKind.Sync(*Folders[folder], States.Of(mapping), Context.Status,
                       {Context.Journal, TKind::kJournalList, mapping.idCDRecord, mapping.idOutlRecord},
                       {listing.get(), [&, i] { ReadNextAhead(Folders, Mappings, i, NextStepAhead); }});
        Context.Refused.insert(Context.Refused.end(), refused.begin(), refused.end());
      } else if (DeleteCollection(FKind, listed, Context)) {
        Mappings.Delete(i);
      }
      Record();
      if (Context.Status.Cancelled()) return;
    }
  }

  // Once the pass of mapping Worked needs the server only for what changed: the listing of the
  // next mapping's collection when that mapping is a pass of another collection, or the next
  // step's reads when no mapping is left.
  void ReadNextAhead(const TFolderList& Folders, const TSyncInfoTextList& Mappings, int Worked,
                     const std::function<void()>& NextStepAhead) {
    const int next = NextMappingWorked(Mappings, Worked - 1);
    if (next < 0) {
      if (NextStepAhead) NextStepAhead();
      return;
    }
    const TSyncInfoText& mapping = *Mappings[next];
    // A second mapping of the same collection must see what this pass writes there.
    if (mapping.idCDRecord != Mappings[Worked]->idCDRecord)
      ListAheadFor(mapping, Folders.IndexOfFolder(mapping.idOutlRecord) >= 0);
  }

  // The listing of the mapping's collection, read ahead when the mapping is a pass: its
  // collection listed and its folder (HasFolder) in the store.
  void ListAheadFor(const TSyncInfoText& Mapping, bool HasFolder) {
    const int listed = FKind.IndexOf(Mapping.idCDRecord);
    if (listed >= 0 && HasFolder) FAhead.Set(FKind.ListAhead(listed), Mapping);
  }

  std::atomic<bool> FAbandoned{false};
  TKind FKind;
  std::future<int> FListed;  // the number of collections, listed ahead
  TMappingAhead FAhead;
};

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

void SyncCollections(TFolderList& Folders, TSyncParams& Params, TMappingContext& Context) {
  TStep<TAddrBookCollections> addrBooks(Params, Context.Status);
  {
    TStep<TCalendarCollections> calendars(Params, Context.Status);
    calendars.Run(Folders, Params, Context,
                  [&] { addrBooks.ReadAhead(Params, Folders, static_cast<bool>(Context.FoldersDialog)); });
  }
  if (!Context.Status.Cancelled()) addrBooks.Run(Folders, Params, Context, nullptr);
}

}  // namespace qb
