#pragma once
// TCDCalendar: the CalDAV client of one server account: its connection with credentials and
// proxy, the base URL the next operation works on, and the hand-over of all HTTP traffic to a
// log.
// TCDCollection: one calendar collection of the account.
//
// Its requests follow the DAV clients' conventions (dav/dav_request.h); XML bodies go with the
// Content-Type "application/xml; charset=utf-8". A listing that a delete pass relies on
// (LoadAllItemsETags) raises EIncompleteListing where the conventions would end it quietly.
//
// Where the operations live: discovery and the collection list in caldav_discovery.cpp, the
// resource listing, the item lists and the multistatus parser in calendar_listing.cpp, the
// parallel multiget and batch store in calendar_batch.cpp (workers: caldav/multiget_thread.h,
// caldav/store_thread.h, on the shared machinery of dav/worker_pool.h), the calendar-query
// listings and the single-request multigets in calendar_query.cpp, the collection's own
// properties, its creation and renaming in collection_ops.cpp.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "caldav/calendar_event.h"
#include "caldav/calendar_task.h"
#include "caldav/time_zones.h"
#include "dav/client_events.h"
#include "dav/dav_worker.h"
#include "dav/discovery.h"
#include "dav/href_index.h"
#include "dav/multistatus.h"
#include "dav/resource_locks.h"
#include "dav/url_helpers.h"
#include "dav/worker_pool.h"
#include "foundation/http_setup.h"
#include "foundation/xml_document.h"
#include "platform/http/web_dav.h"
#include "platform/rtl/string_list.h"

namespace qb {

inline constexpr std::string_view kCalDAVNamespace = "urn:ietf:params:xml:ns:caldav";

// The failed item of a batch store and its message; without a handler the batch raises it.
using TStoreErrorEvent = std::function<void(TCDItem* Sender, const std::string& Message)>;

class TListingAhead;

namespace caldav {
class TMultigetThread;
}

// Where a server announces its CalDAV service (RFC 6764). Without a trailing "/": servers
// redirect this form, while some answer the form with "/" with an empty multistatus.
inline constexpr std::string_view kCalDAVWellKnownPath = "/.well-known/caldav";

class TCDCollection : public TObject {
 public:
  const std::string& Name() const { return FName; }
  bool SupportVTODO() const { return FSupportVTODO; }
  bool SupportVEVENT() const { return FSupportVEVENT; }
  const std::string& URL() const { return FURL; }
  const std::string& CTag() const { return FCTag; }

 private:
  friend class TCDCalendar;

  std::string FName;
  bool FSupportVTODO = false;
  bool FSupportVEVENT = false;
  std::string FURL;
  std::string FCTag;
};

class TCDCalendar : public TObject {
 public:
  static constexpr int kConnectTimeout = 30000;  // ms
  // Long enough for the whole listing of a large collection to arrive.
  static constexpr int kReadTimeout = 600000;  // ms
  static constexpr char kUserAgent[] = "Mozilla/5.0";
  static constexpr char kXMLContentType[] = "application/xml; charset=utf-8";

  TCDCalendar();
  ~TCDCalendar() override;
  TCDCalendar(const TCDCalendar&) = delete;
  TCDCalendar& operator=(const TCDCalendar&) = delete;

  const std::string& BaseURL() const { return FBaseURL; }
  // A value without "%" is URL-encoded first (http::URLEncode); a value with "%" counts as
  // encoded. A "/" is appended when missing. A blank value is kept as it is, for the operations
  // to refuse. Selects the authentication mode: for an iCloud URL Basic credentials go with
  // every request (over https), otherwise they answer the scheme the server challenges with.
  void SetBaseURL(const std::string& Value);
  // Whether the base URL's host belongs to Apple's iCloud service (icloud.com or a host below
  // it); the path does not count.
  bool IsiCloud() const;

  // The credentials live in the connection only.
  std::string UserName() const { return FHTTP->Request.Username; }
  void SetUserName(const std::string& Value) { FHTTP->Request.Username = Value; }
  std::string Password() const { return FHTTP->Request.Password; }
  void SetPassword(const std::string& Value) { FHTTP->Request.Password = Value; }

  // A changed value (compared exactly) sets the connection up again through SetupWebDAV, which
  // also replaces its user agent; an unchanged value does nothing.
  const std::string& ProxyServer() const { return FProxyServer; }
  void SetProxyServer(const std::string& Value);
  uint16_t ProxyPort() const { return FProxyPort; }
  void SetProxyPort(uint16_t Value);
  TProxyType ProxyType() const { return FProxyType; }
  void SetProxyType(TProxyType Value);
  const std::string& ProxyUsername() const { return FProxyUsername; }
  void SetProxyUsername(const std::string& Value);
  const std::string& ProxyPassword() const { return FProxyPassword; }
  void SetProxyPassword(const std::string& Value);

  // The zone in which item times are read and written; null when the machine's zone has no
  // match. Writing null selects the shared "UTC" zone. Unless written, the machine's zone
  // (LocalTimeZone) as it is on the first reading, which raises what LocalTimeZone raises: a
  // run that reads no item never looks the machine's zone up. Safe from the worker threads.
  const TBundledTimeZone* DefaultTimeZone() const;
  void SetDefaultTimeZone(const TBundledTimeZone* Value);

  // The extension of new resource names (".ics", or ".eml" after a listing of such resources);
  // empty until a listing or the first new item sets it. Safe from the worker threads.
  std::string UsedExtension() const {
    std::lock_guard<std::mutex> lock(FExtensionLock);
    return FUsedExtension;
  }
  void SetUsedExtension(std::string_view Value) {
    std::lock_guard<std::mutex> lock(FExtensionLock);
    FUsedExtension = Value;
  }

  // The collections found or made by the client; it owns them.
  const std::vector<std::unique_ptr<TCDCollection>>& Calendars() const { return FCalendars; }

  // --- discovery and collections ---
  // The principal's URL, asked on every call: a PROPFIND of BaseURL; when that fails (unless
  // with 401 or 403) BaseURL moves for good to the server's well-known CalDAV address and the
  // request is made there once more. The href is resolved against the URL that answered
  // (ResolveHRef). Empty when the server closed the connection gracefully. Raises "Base URL can
  // not be empty", "No user-principal" or the request's failure (an answer that is no 207
  // multistatus fails with its status line).
  std::string UserPrincipalURL();
  // The calendar home set, found through the principal once and then kept; its href is
  // resolved against the URL that answered. Empty when discovery ended on a graceful close.
  // Raises "Calendar home set not found" or what UserPrincipalURL raises.
  std::string CalendarHomeSetURL();
  // Lists the home set's calendar collections into Calendars and returns it. Raises, leaving
  // Calendars as it was, when the listing did not complete: EIncompleteListing when the server
  // closed the connection during discovery or the listing or said it cut the listing short,
  // the status line of an answer that is no 207 multistatus, or the failure of the request.
  // Hrefs are resolved against the URL that answered. A collection without a display name is
  // listed with an empty name, one without a component set takes events and tasks; one whose
  // last path segment is "." or ".." is refused.
  const std::vector<std::unique_ptr<TCDCollection>>& GetCalendars();
  // DELETE of the collection at BaseURL; the collections with exactly that URL leave Calendars
  // whether or not the request succeeds. A 207 answer succeeds only when every status in it
  // does.
  void DeleteCalendar();

  // --- resources of the collection at BaseURL ---
  // Empties the three lists, then lists every resource of BaseURL as an entity-tag-only item
  // (href, entity tag, last-modified time in UTC) in answer order. Hrefs are resolved against
  // the URL that answered (after redirects, dav/href_resolution.h) and kept resolved; an href
  // listed twice, in any spelling, is one item. The collection itself and sub-collections are
  // left out. Raises "Base URL can not be empty", the request's failure (the status line of an
  // answer that is no 207 multistatus), EIncompleteListing when the listing did not arrive
  // whole, or, naming it, an href that lies outside the collection (the lists then stay
  // empty).
  // With Ahead given for BaseURL, its answer (or failure) is the listing's and no request is
  // sent. Answered is called once the answer is in, before it is read.
  void LoadAllItemsETags(TListingAhead* Ahead = nullptr, const std::function<void()>& Answered = nullptr);
  // The same listing of the collection at URL (made the base URL as SetBaseURL makes it), asked
  // for now on a connection of its own (dav/listing_ahead.h) while the client works on; null for
  // a blank URL.
  std::unique_ptr<TListingAhead> ListAhead(const std::string& URL) const;
  int ItemsCount() const { return static_cast<int>(FItems.size()); }
  int EventCount() const { return static_cast<int>(FEvents.size()); }
  int TaskCount() const { return static_cast<int>(FTasks.size()); }
  // The entry at Index (from 0); EListError outside the list.
  TCDItem* GetItem(int Index) const;
  TCDEvent* GetEvent(int Index) const;
  TCDTask* GetTask(int Index) const;
  // A new event, task or plain item with a new resource address that no entry of the three
  // lists has, appended to its list.
  TCDEvent* NewEvent();
  TCDTask* NewTask();
  TCDItem* NewItem();
  // An event or task at the address of an entity-tag-only item of the listing, with its entity
  // tag, last-modified time and flag (Assign), appended to its list; no name is drawn.
  TCDEvent* NewEventAt(const TCDItem& Listed);
  TCDTask* NewTaskAt(const TCDItem& Listed);
  // The last entry of the list with exactly this href; null when none. In constant time.
  TCDItem* FindItemByHRef(const std::string& HRef) const;
  TCDEvent* FindEventByHRef(const std::string& HRef) const;
  TCDTask* FindTaskByHRef(const std::string& HRef) const;
  // The index of the last task whose ID is exactly ID; -1 when none.
  int IndexOfTask(const std::string& ID) const;
  // Frees the entry from whichever of the event and task lists holds it; nothing when neither.
  void RemoveItem(const TCDItem* Item);
  void ClearEvents();
  void ClearTasks();
  void ClearItems();
  // Keeps the finding by href up to date: an item of this calendar calls it when its href
  // changes.
  void ItemHRefChanged(TCDItem& Item, const std::string& Old);
  // ResetStoring on every entry of the list.
  void ResetEventsStoring();
  void ResetTasksStoring();
  void ResetItemsStoring();
  // Applies a multistatus answer with calendar data to the event and task lists; the multiget
  // workers call it from their threads (reading their answers in parallel), the calendar-query
  // listings from the caller's. A response with calendar data updates the entry with its href
  // in the list of its kind (a VEVENT makes an event, else a task), or a new one; a response
  // without it does the same as an entity-tag-only entry of the default kind when HRefs is
  // "none", else, when Query is not empty, adds its href line to HRefs. Hrefs are resolved
  // against Answered, the URL that answered (BaseURL when empty), and entries keep them
  // resolved; responses for hrefs outside that collection are logged and left out. Since (not 0) drops the
  // responses last modified before it. Stops at the next response once the multiget is
  // cancelled. Raises when the answer is not a multistatus, and what the XML parser raises;
  // entries applied so far stay applied. A resource whose calendar data cannot be read (empty)
  // raises too, unless Unreadable is given: it is then recorded there, its
  // entry is left as it was, and the other responses are applied.
  void ParseMultistatus(const std::string& Query, std::string Answer, bool DefaultIsEvent, TDateTime Since,
                        std::string& HRefs, std::vector<TLoadFailure>* Unreadable = nullptr,
                        std::string_view Answered = {});

  // --- parallel multiget and batch store ---
  // Fetch the flagged (GetOnNextMultiget) events, tasks or listed items in calendar-multiget
  // requests of at most ItemsInThread hrefs, at most MaxThreads (up to 10) at once, each on a
  // worker with its own connection, and return once every worker has been joined. A fetched
  // resource updates the event or task with its href, or becomes a new one of its kind; its
  // listed item (and the entry) get Loaded. A failed request, an answer that is no 207
  // multistatus or cannot be read, and every resource asked for that its answer left out are
  // recorded (LoadError, LoadErrors) and stay unfetched; MultiGetFromAllItemsETags then starts
  // no more requests and raises "Error loading items" once the running ones are joined,
  // MultiGetEvents and MultiGetTasks return normally. A resource whose calendar data cannot be
  // read is its own failure (UnreadableResources): it stays unfetched, the others load, and no
  // error is raised for it. A request that waited past its time-out for a server busy with the
  // others is sent again with fewer at once (dav/dav_batches.h). MultiGetFromAllItemsETags
  // reports its progress through OnBatchStoreProgress.
  void MultiGetEvents(uint16_t MaxThreads, uint16_t ItemsInThread);
  void MultiGetTasks(uint16_t MaxThreads, uint16_t ItemsInThread);
  void MultiGetFromAllItemsETags(uint16_t MaxThreads, uint16_t ItemsInThread);
  // Whether the last multiget failed to bring a resource, and each failure with its hrefs.
  bool LoadError() const { return FLoadError; }
  const std::vector<TLoadFailure>& LoadErrors() const { return FLoadErrors; }
  // The resources of the last multiget that came without readable calendar data, each with why.
  const std::vector<TLoadFailure>& UnreadableResources() const { return FUnreadable; }

  // Write (PUT) every event or task flagged ToStore and delete every one flagged ToDelete, one
  // worker each, at most MaxThreads (up to 10) at once (dav/dav_batches.h, RunStoreBatch).
  // Each item ends with StoreError "OK" or its failure's message; written items lose their
  // flags, deleted ones leave the list. The last failed item of the list goes to
  // OnBatchStoreError, or, without a handler, its message is raised; either only after every
  // worker has been joined.
  void BatchStoreEvents(int32_t MaxThreads);
  void BatchStoreTasks(int32_t MaxThreads);
  // The same for the listed items flagged ToDelete.
  void BatchDeleteItemsInAllItemsETags(int32_t MaxThreads);
  TStoreProgressEvent OnBatchStoreProgress;
  TStoreErrorEvent OnBatchStoreError;
  // Each item the batch store wrote or deleted, as soon as the server confirmed it (with the
  // entity tag it has now), on the batch's thread; what it raises ends the batch.
  std::function<void(TCDItem& Item)> OnItemStored;

  // Cancels the running multiget and batch store, from any thread: their workers' requests fail
  // at once and nothing more is started. Does not wait; the batch call returns once its
  // workers have ended, and the client joins any that are left when it is freed.
  void StopAllThreads();

  // --- further operations on the collection at BaseURL ---
  // Listings by calendar-query REPORT of the collection's events or tasks, each of which first
  // empties its list. LoadEvents and LoadTasks fetch the listed resources with one
  // calendar-multiget; the ETags forms make entity-tag-only entries of them. LastModified (UTC,
  // 0 for all) leaves out the resources last changed before it, where the server says when that
  // was; StartTime and EndTime (UTC, years 1 to 9999) keep the events that occur in between.
  // Raise "Base URL can not be empty", the request's failure, or EIncompleteListing when an
  // answer did not arrive whole.
  void LoadEvents(TDateTime LastModified);
  void LoadEvents(TDateTime StartTime, TDateTime EndTime);
  void LoadEventsETags(TDateTime StartTime, TDateTime EndTime);
  void LoadEventsETags();
  void LoadTasks(TDateTime LastModified);
  void LoadTasksETags();
  // One calendar-multiget on the client's own connection of the events or tasks flagged
  // GetOnNextMultiget, whose flags it clears; no request when none is. Each resource that comes
  // with calendar data updates the entry with its href in the list of its kind, or a new one.
  // Raises, before any request, when a flagged href names no resource of its own (its last
  // segment is "", "." or ".."), and as the listings do.
  void MultiGetEvents();
  void MultiGetTasks();
  // Whether BaseURL is a calendar collection. A URL that cannot be asked is none; only a SOCKS
  // error and a read time-out pass on.
  bool BaseURLIsCalendar();
  // The collection tag of BaseURL, empty when it has none. Raises "URL is not calendar" when
  // BaseURL is no calendar collection, and as the listings do.
  std::string GetCalendarCTag();
  // The display name of BaseURL, empty when it has none. Raises as the listings do.
  std::string CalendarDisplayName();
  // Makes a calendar collection for events and tasks, events only or tasks only, named by a new
  // GUID under the calendar home set, and gives it NewCalendarName (in the MKCALENDAR for
  // iCloud, else by a PROPPATCH after it). Its entry is appended to Calendars once the
  // collection exists, and stays there when the PROPPATCH fails.
  TCDCollection* CreateCalendar(const std::string& NewCalendarName);
  TCDCollection* CreateVEVENTCalendar(const std::string& NewCalendarName);
  TCDCollection* CreateVTODOCalendar(const std::string& NewCalendarName);
  // Sets the display name of the collection at BaseURL (PROPPATCH); Calendars is not changed.
  // A BaseURL whose last segment names nothing of its own is refused before any request.
  void RenameCalendar(const std::string& NewCalendarName);

  // The proxy the workers' connections take over.
  TProxySettings ProxySettings() const;
  // The read time-out of a multiget worker's connection (ms).
  int MultigetReadTimeout = 20000;

  // Every block of traffic of the client's connection (and of the connections that take over
  // its hook), from the thread that runs the request; the handler must be thread-safe.
  TOnLog OnLog;
  // After each request's last block of traffic, likewise.
  TOnRequestLogged OnRequestLogged;

  // The client's own connection; workers copy its settings and its traffic hook.
  http::TIdWebDAV& HTTP() { return *FHTTP; }

  // Raises "Base URL can not be empty" when BaseURL is blank.
  void CheckBaseURL() const;

  // One request with an XML body (dav/dav_request.h, sent as kXMLContentType); the answer's body.
  static std::string SendXML(http::TIdWebDAV& HTTP, std::string_view Method, const std::string& URL,
                             const std::string& Body, std::string_view Depth = {});
  // A listing request (dav/dav_request.h, sent as kXMLContentType): its answer as a new
  // document, or null when the server closed the connection gracefully.
  static std::unique_ptr<TXMLDocument> SendListing(http::TIdWebDAV& HTTP, std::string_view Method,
                                                   const std::string& URL, const std::string& Body,
                                                   std::string_view Depth = {});

 private:
  friend class caldav::TMultigetThread;

  void HTTPLogHandler(http::TTraffic Kind, const std::string& Text);
  void ApplyProxy();
  // The base URL that SetBaseURL makes of Value.
  static std::string BaseURLOf(const std::string& Value);
  // The authentication mode of a connection to URL (SetBaseURL).
  static void SelectAuthentication(http::TIdWebDAV& HTTP, const std::string& URL);
  // The entity-tag listing's request (LoadAllItemsETags); the answer's body.
  static std::string SendETagsListing(http::TIdWebDAV& HTTP, const std::string& URL);

  // The components a new calendar collection takes.
  enum class TNewCalendarType { ncBoth, ncEvents, ncTasks };
  TCDCollection* CreateCalendar(const std::string& NewCalendarName, TNewCalendarType Type);
  // A calendar-query (Body) of the events or tasks, then the calendar-multiget of the listed
  // resources unless HRefs is "none"; with an empty Body, the multiget of the href lines HRefs.
  void RunReport(const std::string& Body, std::string HRefs, bool Events, TDateTime Since);
  // One REPORT to BaseURL; its answer, which must have arrived whole as a 207 multistatus.
  std::string SendReport(const std::string& Body, std::string_view Depth);

  // ParseMultistatus on the responses of an answer already read.
  void ApplyResponses(const std::string& Query, const std::vector<TDAVResponse>& Responses, bool DefaultIsEvent,
                      TDateTime Since, std::string& HRefs, std::vector<TLoadFailure>* Unreadable,
                      std::string_view Answered);
  // One response of an answer with calendar data, under FCriticalSection.
  void ApplyCalendarData(const std::string& HRef, TDateTime LastModified, const std::string& ETag,
                         const TXMLNode* Data, bool DefaultIsEvent);
  template <class TElement>
  TElement* AppendNew(std::vector<std::unique_ptr<TElement>>& List, THRefIndex<TElement>& Index);
  // An entry at a resource address the server gave, appended to List.
  template <class TElement>
  TElement* AppendAt(std::vector<std::unique_ptr<TElement>>& List, THRefIndex<TElement>& Index, std::string HRef);
  // The URL of a listed href (resolved against Answered, the URL that answered the listing,
  // BaseURL when empty) that names a resource directly in the collection; empty for the
  // collection itself and for collections. Raises, naming the href, for a resource elsewhere.
  std::string ListedMember(std::string_view HRef, std::string_view Answered) const;
  // The same for an href of an answer with calendar data, where a resource elsewhere is logged
  // and left out (empty).
  std::string AnsweredMember(std::string_view HRef, std::string_view Answered);
  template <class TElement>
  void RunMultiget(std::vector<std::unique_ptr<TElement>>& List, uint16_t MaxThreads,
                   uint16_t ItemsInThread, const std::function<bool()>& Pass);
  template <class TElement>
  void RunBatchStore(std::vector<std::unique_ptr<TElement>>& List, THRefIndex<TElement>& Index, int32_t MaxThreads,
                     bool DeleteOnly);

  std::unique_ptr<http::TIdWebDAV> FHTTP;
  std::string FBaseURL;
  std::vector<std::unique_ptr<TCDEvent>> FEvents;
  std::vector<std::unique_ptr<TCDItem>> FItems;
  std::vector<std::unique_ptr<TCDTask>> FTasks;
  // The running workers; the client joins them before its lists go.
  TWorkerPool FMultigetThreads;
  TWorkerPool FStoreThreads;
  std::vector<std::unique_ptr<TCDCollection>> FCalendars;
  // Set once, by SetDefaultTimeZone or by the first DefaultTimeZone.
  mutable std::once_flag FDefaultTZChosen;
  mutable const TBundledTimeZone* FDefaultTZ = nullptr;
  std::string FUsedExtension;
  mutable std::mutex FExtensionLock;
  std::string FProxyServer;
  uint16_t FProxyPort = 0;
  TProxyType FProxyType = TProxyType::ptNone;
  std::string FProxyPassword;
  std::string FProxyUsername;
  std::atomic<bool> FCancelMultiget{false};
  std::atomic<bool> FCancelStore{false};
  // Written by the coordinating thread only, from the joined workers' results.
  bool FLoadError = false;
  std::vector<TLoadFailure> FLoadErrors;
  std::vector<TLoadFailure> FUnreadable;
  // Guards, while multiget workers run, the find-or-create of entries by href, the lists and
  // the entries' Loaded flags.
  mutable std::mutex FCriticalSection;
  TResourceLocks FResourceLocks;
  mutable THRefIndex<TCDEvent> FEventIndex{THRefIndex<TCDEvent>::TPick::pkLast};
  mutable THRefIndex<TCDTask> FTaskIndex{THRefIndex<TCDTask>::TPick::pkLast};
  mutable THRefIndex<TCDItem> FItemIndex{THRefIndex<TCDItem>::TPick::pkLast};
  std::string FCalendarHomeSet;
};

}  // namespace qb
