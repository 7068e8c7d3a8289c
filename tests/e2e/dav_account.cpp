/*
 * Reads and writes a real CalDAV or CardDAV server directly, with its own WebDAV client carrying
 * the server's credentials, while ProfileURL gives out the same root routed through a FaultProxy
 * for the runs under test. Collections are made with MKCALENDAR or an extended MKCOL, resources
 * are written with PUT and removed with DELETE. Texts first tells an address book from a calendar
 * with a PROPFIND, then sends the matching REPORT and collects the data elements from the XML
 * answer. Every request passes through Request, which sets the content type on the one shared
 * client before each call. DateAt reaches into Radicale's storage directory to reset a resource
 * file's times.
 */
#include "tests/e2e/dav_account.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "foundation/xml_document.h"
#include "foundation/xml_node_list.h"
#include "platform/http/errors.h"
#include "platform/rtl/text.h"
#include "tests/e2e/entity_tags.h"
#include "tests/sync/support/resource_text.h"

namespace qb::test {
namespace {

// The content type of every XML body sent here.
constexpr const char* kXML = "application/xml; charset=utf-8";

// The texts of every element of that local name in the document, in document order.
void CollectTexts(TXMLNode* Node, const std::string& LocalName, std::vector<std::string>& Texts) {
  if (Node->NodeType() == TNodeType::ntElement && ExtractLocalName(Node->NodeName()) == LocalName) {
    Texts.push_back(Node->Text());
    return;
  }
  for (int i = 0; i < Node->ChildNodes().Count(); ++i) CollectTexts(Node->ChildNodes().Nodes(i), LocalName, Texts);
}

// The path of a URL, from its first "/" after the host.
std::string PathOf(const std::string& URL) { return URL.substr(URL.find('/', URL.find("://") + 3)); }

}  // namespace

// The proxy is given the server's port and whether the server has a user at all.
DavAccount::DavAccount(RealServer& Server) : server_(Server), proxy_(Server.Port(), !Server.User().empty()) {
  http_.Request.Username = Server.User();
  http_.Request.Password = Server.Password();
}

// Only this URL goes through the proxy; the collection URLs below reach the server directly.
std::string DavAccount::ProfileURL() const { return proxy_.Through(server_.URL()); }

// The key is appended to the home URL, which must end in '/': a home ".../user/" with key "tasks"
// gives ".../user/tasks/".
std::string DavAccount::CalendarURL(const std::string& Key) const { return server_.CalendarHomeURL() + Key + "/"; }

std::string DavAccount::AddressBookURL(const std::string& Key) const {
  return server_.AddressbookHomeURL() + Key + "/";
}

std::string DavAccount::MakeCalendar(const std::string& Key, const std::string& Name) {
  const std::string url = CalendarURL(Key);
  // Name goes into the XML unescaped, so it must hold no markup characters.
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><C:mkcalendar xmlns:D=\"DAV:\" "
      "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop><D:displayname>" + Name +
      "</D:displayname></D:prop></D:set></C:mkcalendar>";
  Request("MKCALENDAR", url, &body, kXML);
  return url;
}

std::string DavAccount::MakeAddressBook(const std::string& Key, const std::string& Name) {
  const std::string url = AddressBookURL(Key);
  // An extended MKCOL whose resourcetype names both collection and addressbook makes the
  // collection an address book.
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:mkcol xmlns:D=\"DAV:\" "
      "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop><D:resourcetype><D:collection/>"
      "<C:addressbook/></D:resourcetype><D:displayname>" + Name + "</D:displayname></D:prop></D:set></D:mkcol>";
  Request("MKCOL", url, &body, kXML);
  return url;
}

void DavAccount::Put(const std::string& Collection, const std::string& Name, const std::string& Body) {
  // The extension picks the content type: ".vcf" is sent as vCard, any other name as calendar
  // data.
  Request("PUT", Collection + Name, &Body, EndsWith(Name, ".vcf") ? "text/vcard; charset=utf-8" : "text/calendar; charset=utf-8");
}

// Sent with no body and an empty content type.
void DavAccount::Remove(const std::string& URL) { Request("DELETE", URL, nullptr, ""); }

bool DavAccount::Exists(const std::string& URL) {
  try {
    const std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
                             "<D:resourcetype/></D:prop></D:propfind>";
    // Depth 0 asks about the resource itself, not its members.
    const std::string answer = Request("PROPFIND", URL, &body, kXML, "0");
    // Xandikos answers a missing path with a multistatus whose inner status is 404.
    return answer.find(" 404 ") == std::string::npos;
  } catch (const http::EIdHTTPProtocolException& e) {
    // The other servers answer a missing path with a 404 status that surfaces as this exception;
    // any other protocol error is rethrown.
    if (e.Status().Code == 404) return false;
    throw;
  }
}

std::vector<std::string> DavAccount::Texts(const std::string& Collection) {
  // Every resource's data by a query without filters but the outermost component.
  const std::string calendarQuery =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><C:calendar-query xmlns:D=\"DAV:\" "
      "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:prop><C:calendar-data/></D:prop>"
      "<C:filter><C:comp-filter name=\"VCALENDAR\"/></C:filter></C:calendar-query>";
  const std::string addressQuery =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><C:addressbook-query xmlns:D=\"DAV:\" "
      "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:prop><C:address-data/></D:prop></C:addressbook-query>";
  const std::string kind = "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
                           "<D:resourcetype/></D:prop></D:propfind>";
  // Any "addressbook" in the Depth 0 resourcetype answer selects the address-book query; otherwise
  // the calendar query is used.
  const bool addressBook = Request("PROPFIND", Collection, &kind, kXML, "0").find("addressbook") != std::string::npos;
  TXMLDocument document;
  // Depth 1 makes the REPORT cover the collection's members.
  document.LoadFromStream(Request("REPORT", Collection, addressBook ? &addressQuery : &calendarQuery, kXML, "1"));
  std::vector<std::string> texts;
  // Only local names are compared, so the namespace prefixes the server chose make no difference.
  CollectTexts(document.DocumentElement(), addressBook ? "address-data" : "calendar-data", texts);
  // Drops every empty data text.
  std::erase(texts, "");
  return texts;
}

std::vector<std::string> DavAccount::Titles(const std::string& Collection) {
  std::vector<std::string> titles;
  for (const std::string& text : Texts(Collection)) titles.push_back(ServerTitle(text));
  // Sorted, so comparisons do not depend on the order the server lists resources in.
  std::sort(titles.begin(), titles.end());
  return titles;
}

std::map<std::string, std::string> DavAccount::ETags(const std::string& Collection) {
  return ListedETags(http_, Collection);
}

void DavAccount::DateAhead(const std::string& Collection, const std::string& Name, int Seconds) {
  DateAt(Collection, Name, std::chrono::system_clock::now() + std::chrono::seconds(Seconds));
}

void DavAccount::DateAt(const std::string& Collection, const std::string& Name,
                        std::chrono::system_clock::time_point When) {
  // Other servers return with nothing changed.
  if (!Radicale()) return;
  // For a collection path "/user/contacts/" and the name "ann.vcf", this gives StorageDir +
  // "/collections/collection-root/user/contacts/ann.vcf".
  const std::string file = server_.StorageDir() + "/collections/collection-root" + PathOf(Collection) + Name;
  // Splits the nanoseconds into seconds and the remainder: 1.5 s gives 1 and 500000000. The access
  // and modification times are both set to that value.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(When.time_since_epoch()).count();
  const timespec times[2] = {{static_cast<time_t>(ns / 1000000000), ns % 1000000000},
                             {static_cast<time_t>(ns / 1000000000), ns % 1000000000}};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

std::string DavAccount::Request(const std::string& Method, const std::string& URL, const std::string* Body,
                                const std::string& ContentType, const std::string& Depth) {
  // The content type stays on the shared client between requests, so it is set again on every
  // call.
  http_.Request.ContentType = ContentType;
  std::string answer;
  http_.DoRequest(Method, URL, Body, &answer, Depth);
  return answer;
}

}  // namespace qb::test
