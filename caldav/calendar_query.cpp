// The listings of the collection at BaseURL by calendar-query REPORT, and the multigets of
// flagged events and tasks in one request on the client's own connection.

#include <algorithm>

#include "caldav/caldav_client.h"
#include "caldav/ical_text.h"
#include "caldav/multiget_thread.h"
#include "dav/collection_requests.h"
#include "dav/dav_batches.h"
#include "dav/url_helpers.h"
#include "platform/http/errors.h"
#include "platform/rtl/exception.h"

namespace qb {
namespace {

// The bounds of a time range that can be written with a four-digit year: from 0001-01-01 to
// before 10000-01-01, to which the last half second of 9999 would round.
constexpr TDateTime kFirstDate = -693593.0;
constexpr TDateTime kEndOfLastDate = 2958466.0 - 0.5 / 86400;

// A time range's bound as an RFC 4791 time-range wants it: a UTC date-time with its time
// ("20240108T093000Z"). Servers match no event against a floating time.
std::string UTCDateTime(TDateTime Value) {
  if (!(Value >= kFirstDate && Value < kEndOfLastDate))
    throw EConvertError("The time range's bound is not a date of the years 1 to 9999");
  return FormatICalDateTime(Value) + "Z";
}

//   <?xml version="1.0" encoding="UTF-8"?>
//   <C:calendar-query xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
//     <D:prop>
//       <D:getetag/>
//       <D:getlastmodified/>
//     </D:prop>
//     <C:filter>
//      <C:comp-filter name="VCALENDAR">
//        <C:comp-filter name="VEVENT">
//          <C:time-range start="20240108T000000Z" end="20240115T000000Z"/>
//        </C:comp-filter>
//      </C:comp-filter>
//     </C:filter>
//   </C:calendar-query>
//
// Lines end with CR LF, the last has none. Without a time range the component's filter is
// the empty element <C:comp-filter name="VTODO"/>.
std::string CalendarQueryBody(std::string_view Component, std::string_view TimeRange = {}) {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<C:calendar-query xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
      "  <D:prop>\r\n"
      "    <D:getetag/>\r\n"
      "    <D:getlastmodified/>\r\n"
      "  </D:prop>\r\n"
      "  <C:filter>\r\n"
      "   <C:comp-filter name=\"VCALENDAR\">\r\n";
  const std::string filter = "     <C:comp-filter name=\"" + std::string(Component) + "\"";
  if (TimeRange.empty())
    body += filter + "/>\r\n";
  else
    body += filter + ">\r\n       " + std::string(TimeRange) + "\r\n     </C:comp-filter>\r\n";
  return body +
         "   </C:comp-filter>\r\n"
         "  </C:filter>\r\n"
         "</C:calendar-query>";
}

std::string TimeRange(TDateTime StartTime, TDateTime EndTime) {
  return "<C:time-range start=\"" + UTCDateTime(StartTime) + "\" end=\"" + UTCDateTime(EndTime) + "\"/>";
}

// The calendar-multiget of the multiget workers, with the href lines of a query's answer.
std::string MultigetBody(const std::string& HRefLines) {
  std::string body = caldav::TMultigetThread::Body({});
  return body.insert(body.rfind("</C:calendar-multiget>"), HRefLines);
}

// The href lines of the flagged entries of List, whose flags are cleared (and their Loaded
// flags, which the answer sets again). Refused as a whole, before any flag changes, when an
// href names no resource of its own: the request would ask for the collection or its parent.
template <class TElement>
std::string TakeFlaggedHRefs(const TCDCalendar& Calendar, const std::vector<std::unique_ptr<TElement>>& List) {
  bool flagged = false;
  for (const auto& element : List) {
    if (!element->GetOnNextMultiget()) continue;
    flagged = true;
    if (!HRefNamesAResource(element->HRef()))
      throw Exception("The href names no resource of its own: " + element->HRef());
  }
  if (flagged) Calendar.CheckBaseURL();
  std::string lines;
  for (const auto& element : List) {
    if (!element->GetOnNextMultiget()) continue;
    element->SetGetOnNextMultiget(false);
    element->SetLoaded(false);
    lines += MultigetHRefLine(element->HRef());
  }
  return lines;
}

}  // namespace

// Any answer but a 207 multistatus (an empty 200, a login page) would read as one that lists
// nothing.
std::string TCDCalendar::SendReport(const std::string& Body, std::string_view Depth) {
  std::string answer;
  try {
    answer = SendXML(*FHTTP, "REPORT", FBaseURL, Body, Depth);
  } catch (const http::EIdConnClosedGracefully&) {
    throw EIncompleteListing("The server closed the connection before its answer was complete");
  }
  RequireMultistatus(FHTTP->Response().Status);
  return answer;
}

// The query lists the resources with their entity tags (Depth 1: without it a server may look
// at the collection alone, RFC 4791 7.8); a second request fetches them by calendar-multiget:
//
//   <multistatus xmlns="DAV:"><response><href>/jo/work/a.ics</href><propstat><prop>
//     <getetag>"61500d4c"</getetag></prop><status>HTTP/1.1 200 OK</status></propstat></response>
//   </multistatus>
//
// A stop of the client's earlier work (StopAllThreads) does not touch this one; a stop while it
// reads an answer leaves the list incomplete, which raises.
void TCDCalendar::RunReport(const std::string& Body, std::string HRefs, bool Events, TDateTime Since) {
  CheckBaseURL();
  FCancelMultiget = false;
  const auto checkNotStopped = [this] {
    if (FCancelMultiget) throw EIncompleteListing("The listing was stopped before it was complete");
  };
  if (!Body.empty()) {
    TXMLDocument listing;
    listing.LoadFromStream(SendReport(Body, "1"));
    ApplyResponses(Body, WholeListing(&listing), Events, Since, HRefs, nullptr, FHTTP->Response().URL);
    checkNotStopped();
  }
  if (HRefs.empty() || HRefs == "none") return;
  const auto listed = static_cast<size_t>(std::count(HRefs.begin(), HRefs.end(), '\n'));
  const size_t before = FEvents.size() + FTasks.size();
  std::string fetched;
  std::string answer = SendReport(MultigetBody(HRefs), {});
  ParseMultistatus({}, std::move(answer), Events, 0, fetched, nullptr, FHTTP->Response().URL);
  checkNotStopped();
  // A resource that the query listed and the multiget did not bring would be missing from the
  // list as if it were not there.
  const size_t arrived = FEvents.size() + FTasks.size() - before;
  if (!Body.empty() && arrived < listed)
    throw EIncompleteListing("The server's answer left out " + std::to_string(listed - arrived) + " of the " +
                             std::to_string(listed) + " resources listed");
}

void TCDCalendar::LoadEvents(TDateTime LastModified) {
  ClearEvents();
  RunReport(CalendarQueryBody("VEVENT"), {}, true, LastModified);
}

// A time range that cannot be written is refused before the list is emptied.
void TCDCalendar::LoadEvents(TDateTime StartTime, TDateTime EndTime) {
  const std::string body = CalendarQueryBody("VEVENT", TimeRange(StartTime, EndTime));
  ClearEvents();
  RunReport(body, {}, true, 0);
}

void TCDCalendar::LoadEventsETags(TDateTime StartTime, TDateTime EndTime) {
  const std::string body = CalendarQueryBody("VEVENT", TimeRange(StartTime, EndTime));
  ClearEvents();
  RunReport(body, "none", true, 0);
}

void TCDCalendar::LoadEventsETags() {
  ClearEvents();
  RunReport(CalendarQueryBody("VEVENT"), "none", true, 0);
}

void TCDCalendar::LoadTasks(TDateTime LastModified) {
  ClearTasks();
  RunReport(CalendarQueryBody("VTODO"), {}, false, LastModified);
}

void TCDCalendar::LoadTasksETags() {
  ClearTasks();
  RunReport(CalendarQueryBody("VTODO"), "none", false, 0);
}

void TCDCalendar::MultiGetEvents() {
  if (std::string hrefs = TakeFlaggedHRefs(*this, FEvents); !hrefs.empty()) RunReport({}, std::move(hrefs), true, 0);
}

void TCDCalendar::MultiGetTasks() {
  if (std::string hrefs = TakeFlaggedHRefs(*this, FTasks); !hrefs.empty()) RunReport({}, std::move(hrefs), false, 0);
}

}  // namespace qb
