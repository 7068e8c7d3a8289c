// The resources of the collection at BaseURL: the entity-tag listing, the event, task and item
// lists, and the reading of multistatus answers with calendar data into events and tasks.

#include <algorithm>
#include <unordered_set>

#include "caldav/caldav_client.h"
#include "dav/dav_request.h"
#include "dav/href_resolution.h"
#include "dav/http_date.h"
#include "dav/listing_ahead.h"
#include "dav/multistatus.h"
#include "dav/url_helpers.h"
#include "foundation/xml_entities.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace qb {
namespace {

constexpr char kETagsBody[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<D:propfind xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
    "  <D:prop>\r\n"
    "    <D:getetag/>\r\n"
    "    <D:getlastmodified/>\r\n"
    "  </D:prop>\r\n"
    "</D:propfind>";

// New resources are named like the collection's existing ones.
std::string_view ExtensionOf(std::string_view HRef) {
  constexpr std::string_view kEml = ".eml";
  for (size_t dot = HRef.find('.'); dot != std::string_view::npos; dot = HRef.find('.', dot + 1))
    if (SameText(HRef.substr(dot, kEml.size()), kEml)) return kEml;
  return ".ics";
}

// Whether calendar data holds a VEVENT (else it is taken for a task): a line that reads
// "BEGIN:VEVENT" less the blanks and control characters around it. The lines are looked at in
// place; a calendar text can be long (zones with decades of rules).
bool HasEventComponent(std::string_view Data) {
  constexpr std::string_view kBegin = "BEGIN:VEVENT";
  for (size_t pos = 0; pos < Data.size();) {
    const size_t end = std::min(Data.find_first_of("\r\n", pos), Data.size());
    std::string_view line = Data.substr(pos, end - pos);
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.remove_prefix(1);
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
    if (SameText(line, kBegin)) return true;
    pos = end + 1;
  }
  return false;
}

template <class TElement>
TElement* Entry(const std::vector<std::unique_ptr<TElement>>& List, int Index) {
  if (Index < 0 || Index >= static_cast<int>(List.size()))
    throw EListError(Format("List index out of bounds (%d)", {Index}));
  return List[Index].get();
}

template <class TElement>
void ResetStoringOf(const std::vector<std::unique_ptr<TElement>>& List) {
  for (auto it = List.rbegin(); it != List.rend(); ++it) (*it)->ResetStoring();
}

}  // namespace

// <multistatus xmlns="DAV:">
//   <response><href>/jo/work/</href> ... </response>                  the collection: left out
//   <response><href>/jo/work/a.ics</href><propstat><prop>
//     <getetag>"61500d4c"</getetag><getlastmodified>Sun, 13 Dec 2026 15:43:06 GMT</getlastmodified>
//   </prop><status>HTTP/1.1 200 OK</status></propstat></response>
// </multistatus>
std::string TCDCalendar::SendETagsListing(http::TIdWebDAV& HTTP, const std::string& URL) {
  return SendXML(HTTP, "PROPFIND", URL, kETagsBody, "1");
}

std::unique_ptr<TListingAhead> TCDCalendar::ListAhead(const std::string& URL) const {
  std::string collection = BaseURLOf(URL);
  if (Trim(collection).empty()) return nullptr;
  return std::make_unique<TListingAhead>(*FHTTP, ProxySettings(), std::move(collection),
                                         [](http::TIdWebDAV& HTTP, const std::string& Collection) {
                                           SelectAuthentication(HTTP, Collection);
                                           return SendETagsListing(HTTP, Collection);
                                         });
}

void TCDCalendar::LoadAllItemsETags(TListingAhead* Ahead, const std::function<void()>& Answered) {
  ClearItems();
  ClearEvents();
  ClearTasks();
  CheckBaseURL();
  std::unique_ptr<TXMLDocument> answer;
  std::string answered;
  try {
    TListingAhead::TAnswer listing = TListingAhead::Answer(Ahead, *FHTTP, FBaseURL, SendETagsListing, Answered);
    answered = std::move(listing.URL);
    answer = ListingDocument(std::move(listing.Body), listing.Status);
  } catch (const http::EIdConnClosedGracefully&) {
    // A listing that is not whole would make every missing resource look deleted.
    throw EIncompleteListing("The server closed the connection before the listing was complete");
  }
  const std::vector<TDAVResponse> responses = MultistatusResponses(*answer);
  CheckWholeListing(responses);

  // Every href is placed before the first item is made: one outside the collection raises and
  // leaves the lists empty.
  std::vector<std::string> urls;
  urls.reserve(responses.size());
  for (const TDAVResponse& response : responses)
    urls.push_back(response.HasPropstat() ? ListedMember(response.HRef(), answered) : std::string());
  // One resource listed under two spellings ("e1.ics", "./e1.ics") is one item. The items are
  // told apart as the href index tells them, which is built when it is first asked.
  std::unordered_set<std::string> keys;
  keys.reserve(responses.size());
  const TCDItem* last = nullptr;
  for (size_t i = 0; i < responses.size(); ++i) {
    if (urls[i].empty() || !keys.insert(HRefKey(urls[i])).second) continue;
    TCDItem* item = AppendAt(FItems, FItemIndex, std::move(urls[i]));
    item->SetLastModified(HTTPDateToUTC(responses[i].PropText("getlastmodified")));
    item->SetETag(responses[i].PropText("getetag"));
    item->SetETagOnly(true);
    last = item;
  }
  // New resources are named like the last one listed.
  if (last) SetUsedExtension(ExtensionOf(last->HRef()));
}

TCDItem* TCDCalendar::GetItem(int Index) const { return Entry(FItems, Index); }
TCDEvent* TCDCalendar::GetEvent(int Index) const { return Entry(FEvents, Index); }
TCDTask* TCDCalendar::GetTask(int Index) const { return Entry(FTasks, Index); }

// Names made within one second differ only by a random number below a million, so among
// hundreds of new resources two often draw the same one, and the second PUT would fail. A name
// that an entry already has is drawn again.
template <class TElement>
TElement* TCDCalendar::AppendNew(std::vector<std::unique_ptr<TElement>>& List, THRefIndex<TElement>& Index) {
  auto entry = std::make_unique<TElement>(this);
  while (FindEventByHRef(entry->HRef()) || FindTaskByHRef(entry->HRef()) || FindItemByHRef(entry->HRef()))
    entry = std::make_unique<TElement>(this);
  TElement* appended = List.emplace_back(std::move(entry)).get();
  Index.Appended(*appended);
  return appended;
}

TCDEvent* TCDCalendar::NewEvent() { return AppendNew(FEvents, FEventIndex); }
TCDTask* TCDCalendar::NewTask() { return AppendNew(FTasks, FTaskIndex); }
TCDItem* TCDCalendar::NewItem() { return AppendNew(FItems, FItemIndex); }

template <class TElement>
TElement* TCDCalendar::AppendAt(std::vector<std::unique_ptr<TElement>>& List, THRefIndex<TElement>& Index,
                                std::string HRef) {
  TElement* appended = List.emplace_back(std::make_unique<TElement>(this, std::move(HRef))).get();
  Index.Appended(*appended);
  return appended;
}

TCDEvent* TCDCalendar::NewEventAt(const TCDItem& Listed) {
  TCDEvent* event = AppendAt(FEvents, FEventIndex, Listed.HRef());
  event->Assign(Listed);
  return event;
}

TCDTask* TCDCalendar::NewTaskAt(const TCDItem& Listed) {
  TCDTask* task = AppendAt(FTasks, FTaskIndex, Listed.HRef());
  task->Assign(Listed);
  return task;
}

TCDItem* TCDCalendar::FindItemByHRef(const std::string& HRef) const { return FItemIndex.Find(FItems, HRef); }
TCDEvent* TCDCalendar::FindEventByHRef(const std::string& HRef) const { return FEventIndex.Find(FEvents, HRef); }
TCDTask* TCDCalendar::FindTaskByHRef(const std::string& HRef) const { return FTaskIndex.Find(FTasks, HRef); }

void TCDCalendar::ItemHRefChanged(TCDItem& Item, const std::string& Old) {
  if (auto* event = dynamic_cast<TCDEvent*>(&Item))
    FEventIndex.HRefChanged(*event, Old);
  else if (auto* task = dynamic_cast<TCDTask*>(&Item))
    FTaskIndex.HRefChanged(*task, Old);
  else
    FItemIndex.HRefChanged(Item, Old);
}

void TCDCalendar::ClearEvents() {
  FEvents.clear();
  FEventIndex.Invalidate();
}

void TCDCalendar::ClearTasks() {
  FTasks.clear();
  FTaskIndex.Invalidate();
}

void TCDCalendar::ClearItems() {
  FItems.clear();
  FItemIndex.Invalidate();
}

// A listing that names a resource elsewhere cannot be taken for the collection's content: its
// members may be listed under a name that this client does not recognise as theirs, and a
// member left out would look deleted.
std::string TCDCalendar::ListedMember(std::string_view HRef, std::string_view Answered) const {
  TPlacedHRef placed = PlaceInCollection(HRef, Answered.empty() ? FBaseURL : Answered);
  if (placed.Place == THRefPlace::hpOutside)
    throw Exception("The server listed " + std::string(HRef) + ", which is not a resource of the collection " +
                    std::string(Answered.empty() ? FBaseURL : Answered));
  return placed.Place == THRefPlace::hpMember ? std::move(placed.URL) : std::string();
}

std::string TCDCalendar::AnsweredMember(std::string_view HRef, std::string_view Answered) {
  TPlacedHRef placed = PlaceInCollection(HRef, Answered.empty() ? FBaseURL : Answered);
  if (placed.Place == THRefPlace::hpMember) return std::move(placed.URL);
  // The collection itself and its sub-collections answer too; they need no word.
  if (placed.Place == THRefPlace::hpOutside && OnLog)
    OnLog(this, "Skipped " + std::string(HRef) + ": not a resource of the collection " + FBaseURL);
  return {};
}

int TCDCalendar::IndexOfTask(const std::string& ID) const {
  for (int i = TaskCount() - 1; i >= 0; --i)
    if (FTasks[i]->ID() == ID) return i;
  return -1;
}

void TCDCalendar::RemoveItem(const TCDItem* Item) {
  auto remove = [Item](auto& list, auto& index) {
    auto found = std::find_if(list.begin(), list.end(), [Item](const auto& entry) { return entry.get() == Item; });
    if (found == list.end()) return false;
    list.erase(found);
    index.Invalidate();
    return true;
  };
  if (!remove(FEvents, FEventIndex)) remove(FTasks, FTaskIndex);
}

void TCDCalendar::ResetEventsStoring() { ResetStoringOf(FEvents); }
void TCDCalendar::ResetTasksStoring() { ResetStoringOf(FTasks); }
void TCDCalendar::ResetItemsStoring() { ResetStoringOf(FItems); }

// <multistatus xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
//   <response><href>/jo/work/a.ics</href><propstat><prop>
//     <getetag>"61500d4c"</getetag>
//     <C:calendar-data>BEGIN:VCALENDAR ... END:VCALENDAR</C:calendar-data>
//   </prop><status>HTTP/1.1 200 OK</status></propstat></response>
//   <response><href>/jo/work/gone.ics</href><status>HTTP/1.1 404 Not Found</status></response>
// </multistatus>
void TCDCalendar::ParseMultistatus(const std::string& Query, std::string Answer, bool DefaultIsEvent, TDateTime Since,
                                   std::string& HRefs, std::vector<TLoadFailure>* Unreadable,
                                   std::string_view Answered) {
  TXMLDocument document;
  document.LoadFromStream(std::move(Answer));
  RequireMultistatusRoot(document);
  ApplyResponses(Query, MultistatusResponses(document), DefaultIsEvent, Since, HRefs, Unreadable, Answered);
}

void TCDCalendar::ApplyResponses(const std::string& Query, const std::vector<TDAVResponse>& Responses,
                                 bool DefaultIsEvent, TDateTime Since, std::string& HRefs,
                                 std::vector<TLoadFailure>* Unreadable, std::string_view Answered) {
  for (const TDAVResponse& response : Responses) {
    if (FCancelMultiget) return;
    if (!response.HasPropstat()) continue;
    const std::string href = AnsweredMember(response.HRef(), Answered);
    if (href.empty()) continue;
    const TDateTime lastModified = HTTPDateToUTC(response.PropText("getlastmodified"));
    SetUsedExtension(ExtensionOf(href));
    if (Since != 0 && lastModified != 0 && lastModified < Since) continue;
    const TXMLNode* data = response.Prop("calendar-data", kCalDAVNamespace);
    if (data != nullptr || HRefs == "none") {
      try {
        ApplyCalendarData(href, lastModified, response.PropText("getetag"), data, DefaultIsEvent);
      } catch (const std::exception& e) {
        if (Unreadable == nullptr) throw;
        Unreadable->push_back({{href}, TDAVFailure::Other("The calendar data of " + href + " cannot be read: " + e.what())});
      }
    } else if (!Query.empty()) {
      HRefs += "    <D:href>" + XMLEncode(HRefPath(href)) + "</D:href>\r\n";
    }
  }
}

// The entry is found or made under the calendar's lock; its text is read outside it, so that
// the workers read their answers in parallel. The entry's own lock keeps two answers for one
// href from being applied at once.
void TCDCalendar::ApplyCalendarData(const std::string& HRef, TDateTime LastModified, const std::string& ETag,
                                    const TXMLNode* Data, bool DefaultIsEvent) {
  static const std::string kNoData;
  const std::string& text = Data ? Data->Text() : kNoData;  // the answer's own text, not a copy
  const bool isEvent = Data ? HasEventComponent(text) : DefaultIsEvent;
  std::lock_guard resource(FResourceLocks.For(HRefKey(HRef)));
  TCDItem* entry;
  bool created;
  {
    std::lock_guard<std::mutex> lock(FCriticalSection);
    entry = isEvent ? static_cast<TCDItem*>(FindEventByHRef(HRef)) : FindTaskByHRef(HRef);
    created = entry == nullptr;
    if (created && isEvent)
      entry = AppendAt(FEvents, FEventIndex, HRef);
    else if (created)
      entry = AppendAt(FTasks, FTaskIndex, HRef);
  }
  if (Data) {
    try {
      entry->SetiCal(text);
    } catch (...) {
      // An entry made for a resource that cannot be read would pass for a new one.
      if (created) {
        std::lock_guard<std::mutex> lock(FCriticalSection);
        RemoveItem(entry);
      }
      throw;
    }
  }
  entry->SetLastModified(LastModified);
  entry->SetETag(ETag);
  entry->SetETagOnly(Data == nullptr);
  std::lock_guard<std::mutex> lock(FCriticalSection);
  if (Data) entry->SetLoaded(true);
  if (TCDItem* item = FindItemByHRef(HRef)) item->SetLoaded(true);
}

}  // namespace qb
