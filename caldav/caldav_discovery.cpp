// Discovery of the account's principal and calendar home set, the listing of its calendar
// collections, and the deletion of a collection.

#include <exception>

#include "caldav/caldav_client.h"
#include "dav/href_resolution.h"
#include "dav/multistatus.h"
#include "dav/write_confirmation.h"
#include "platform/rtl/text.h"

namespace qb {
namespace {

constexpr char kHomeSetBody[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop>   "
    "<C:calendar-home-set xmlns:C=\"urn:ietf:params:xml:ns:caldav\"/></D:prop></D:propfind>";

std::string CalendarsBody() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\" xmlns:cs=\"" +
         std::string(kCalendarServerNamespace) +
         "\" xmlns:CD=\"urn:ietf:params:xml:ns:caldav\"> <D:prop>  <D:displayname/>  <cs:getctag/>\r\n"
         "  <D:resourcetype/>  <CD:supported-calendar-component-set/> </D:prop></D:propfind>";
}

bool IsAccessDenied(const std::exception& Failure) {
  const auto* status = dynamic_cast<const http::EIdHTTPProtocolException*>(&Failure);
  return status != nullptr && status->Status().IsAccessDenied();
}

}  // namespace

std::string TCDCalendar::UserPrincipalURL() {
  CheckBaseURL();
  for (bool retried = false;; retried = true) {
    try {
      const std::unique_ptr<TXMLDocument> answer =
          SendListing(*FHTTP, "PROPFIND", FBaseURL, kCurrentUserPrincipalBody, "0");
      if (!answer) return {};
      const std::string principal = PropertyHRef(*answer, "current-user-principal", kDAVNamespace);
      if (principal.empty()) throw Exception("No user-principal");
      return ResolveHRef(principal, FHTTP->Response().URL);
    } catch (const std::exception& e) {
      // Refused credentials stay refused at any other address of the server.
      if (retried || IsAccessDenied(e)) throw;
    }
    // The server may announce its CalDAV service at the well-known address (RFC 6764); the
    // base URL stays there, without the setter's encoding and authentication choice.
    FBaseURL = ExtractURLRoot(FBaseURL) + std::string(kCalDAVWellKnownPath);
  }
}

std::string TCDCalendar::CalendarHomeSetURL() {
  if (!FCalendarHomeSet.empty()) return FCalendarHomeSet;
  const std::string principal = UserPrincipalURL();
  if (principal.empty()) return {};
  const std::unique_ptr<TXMLDocument> answer = SendListing(*FHTTP, "PROPFIND", principal, kHomeSetBody, "0");
  if (!answer) return {};
  const std::string home = PropertyHRef(*answer, "calendar-home-set", kCalDAVNamespace);
  if (home.empty()) throw Exception("Calendar home set not found");
  FCalendarHomeSet = ResolveHRef(home, FHTTP->Response().URL);
  return FCalendarHomeSet;
}

// Each calendar collection of the home set answers with its properties:
//
//   <response><href>/jo/work/</href><propstat><prop>
//     <displayname>Work</displayname><CS:getctag>"e3b0"</CS:getctag>
//     <resourcetype><C:calendar/><collection/></resourcetype>
//     <C:supported-calendar-component-set><C:comp name="VEVENT"/><C:comp name="VTODO"/>
//     </C:supported-calendar-component-set>
//   </prop><status>HTTP/1.1 200 OK</status></propstat></response>
//
// The home set itself, inboxes, outboxes and address books answer too; they are not calendars.
// A listing that did not arrive whole raises and leaves Calendars as it was: a calendar missing
// from it would take its Outlook folder with it.
const std::vector<std::unique_ptr<TCDCollection>>& TCDCalendar::GetCalendars() {
  const std::string home = CalendarHomeSetURL();
  if (home.empty()) throw EIncompleteListing("The server closed the connection before the calendars were listed");
  const std::unique_ptr<TXMLDocument> answer = SendListing(*FHTTP, "PROPFIND", home, CalendarsBody(), "1");
  if (!answer) throw EIncompleteListing("The server closed the connection before the calendars were listed");
  const std::string answered = FHTTP->Response().URL;
  const std::vector<TDAVResponse> responses = MultistatusResponses(*answer);
  CheckWholeListing(responses);
  FCalendars.clear();
  for (const TDAVResponse& response : responses) {
    TXMLNode* type = response.Prop("resourcetype");
    if (type == nullptr || type->ChildNodes().FindNode("calendar", kCalDAVNamespace) == nullptr) continue;
    // A DELETE of a collection named "." or ".." would reach its parent.
    if (!HRefNamesItsOwnResource(response.HRef())) continue;
    const std::string url = ResolveHRef(response.HRef(), answered);

    auto collection = std::make_unique<TCDCollection>();
    collection->FName = response.PropText("displayname");
    collection->FURL = url;
    collection->FCTag = response.PropText("getctag", kCalendarServerNamespace);
    // Without a component set a calendar takes every kind of component (RFC 4791 5.2.3).
    TXMLNode* set = response.Prop("supported-calendar-component-set", kCalDAVNamespace);
    collection->FSupportVEVENT = collection->FSupportVTODO = set == nullptr;
    if (set) {
      TXMLNodeList& components = set->ChildNodes();
      for (int i = 0; i < components.Count(); ++i) {
        TXMLNode* component = components.Nodes(i);
        if (component->NodeType() != TNodeType::ntElement) continue;
        const std::string name = UpperCase(component->GetAttribute("name"));
        if (name == "VEVENT") collection->FSupportVEVENT = true;
        if (name == "VTODO") collection->FSupportVTODO = true;
      }
    }
    FCalendars.push_back(std::move(collection));
  }
  return FCalendars;
}

void TCDCalendar::DeleteCalendar() {
  std::exception_ptr failure;
  try {
    SendDelete(*FHTTP, FBaseURL);
  } catch (...) {
    failure = std::current_exception();
  }
  std::erase_if(FCalendars, [this](const auto& collection) { return collection->URL() == FBaseURL; });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qb
