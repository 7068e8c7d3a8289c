// The collection at BaseURL itself: whether it is a calendar, its collection tag and display
// name, and the making and renaming of calendar collections.

#include "caldav/caldav_client.h"
#include "dav/collection_requests.h"
#include "foundation/xml_entities.h"
#include "platform/rtl/exception.h"

namespace qb {
namespace {

//   <?xml version="1.0" encoding="UTF-8"?>
//   <C:mkcalendar xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
//     <D:set>
//       <D:prop>
//         <D:displayname><![CDATA[]]></D:displayname>
//         <C:supported-calendar-component-set>
//           <C:comp name="VTODO"/>
//         </C:supported-calendar-component-set>
//       </D:prop>
//     </D:set>
//   </C:mkcalendar>
//
// Lines end with CR LF, the last has none. The component set is left out for a collection of
// events and tasks. DisplayName is the element's content as written.
std::string MkCalendarBody(std::string_view DisplayName, std::string_view Component) {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<C:mkcalendar xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
      "  <D:set>\r\n"
      "    <D:prop>\r\n"
      "      <D:displayname>" +
      std::string(DisplayName) + "</D:displayname>\r\n";
  if (!Component.empty())
    body += "      <C:supported-calendar-component-set>\r\n        <C:comp name=\"" + std::string(Component) +
            "\"/>\r\n      </C:supported-calendar-component-set>\r\n";
  return body +
         "    </D:prop>\r\n"
         "  </D:set>\r\n"
         "</C:mkcalendar>";
}

}  // namespace

//   <multistatus xmlns="DAV:"><response><href>/jo/work/</href><propstat><prop>
//     <resourcetype><collection/><C:calendar/></resourcetype>
//   </prop><status>HTTP/1.1 200 OK</status></propstat></response></multistatus>
bool TCDCalendar::BaseURLIsCalendar() {
  return HasResourceType([this] { return SendListing(*FHTTP, "PROPFIND", FBaseURL, kResourceTypeBody, "0"); },
                         "calendar", kCalDAVNamespace);
}

//   <response><href>/jo/work/</href><propstat><prop><CS:getctag>"e3b0"</CS:getctag></prop>
//   <status>HTTP/1.1 200 OK</status></propstat></response>
std::string TCDCalendar::GetCalendarCTag() {
  if (!BaseURLIsCalendar()) throw Exception("URL is not calendar");
  const auto answer = SendListing(*FHTTP, "PROPFIND", FBaseURL, CollectionTagBody(), "0");
  return CollectionPropertyText(answer.get(), "getctag", kCalendarServerNamespace);
}

std::string TCDCalendar::CalendarDisplayName() {
  const auto answer = SendListing(*FHTTP, "PROPFIND", FBaseURL, kDisplayNameBody, "0");
  return CollectionPropertyText(answer.get(), "displayname", kDAVNamespace);
}

TCDCollection* TCDCalendar::CreateCalendar(const std::string& NewCalendarName) {
  return CreateCalendar(NewCalendarName, TNewCalendarType::ncBoth);
}

TCDCollection* TCDCalendar::CreateVEVENTCalendar(const std::string& NewCalendarName) {
  return CreateCalendar(NewCalendarName, TNewCalendarType::ncEvents);
}

TCDCollection* TCDCalendar::CreateVTODOCalendar(const std::string& NewCalendarName) {
  return CreateCalendar(NewCalendarName, TNewCalendarType::ncTasks);
}

// iCloud takes the name with the MKCALENDAR; other servers get it by a PROPPATCH afterwards.
TCDCollection* TCDCalendar::CreateCalendar(const std::string& NewCalendarName, TNewCalendarType Type) {
  const bool iCloud = IsiCloud();
  const std::string body = MkCalendarBody(iCloud ? XMLEncode(NewCalendarName) : "<![CDATA[]]>",
                                          Type == TNewCalendarType::ncEvents  ? "VEVENT"
                                          : Type == TNewCalendarType::ncTasks ? "VTODO"
                                                                              : "");
  const std::string url = NewCollectionURL(CalendarHomeSetURL());
  SendCollectionWrite(*FHTTP, kXMLContentType, "MKCALENDAR", url, body);

  auto collection = std::make_unique<TCDCollection>();
  collection->FName = NewCalendarName;
  collection->FURL = url;
  collection->FSupportVEVENT = Type != TNewCalendarType::ncTasks;
  collection->FSupportVTODO = Type != TNewCalendarType::ncEvents;
  TCDCollection* made = FCalendars.emplace_back(std::move(collection)).get();
  if (!iCloud) SetDisplayName(*FHTTP, kXMLContentType, url, NewCalendarName, true);
  return made;
}

void TCDCalendar::RenameCalendar(const std::string& NewCalendarName) {
  SetDisplayName(*FHTTP, kXMLContentType, FBaseURL, NewCalendarName, true);
}

}  // namespace qb
