// The contacts of the address book at BaseURL listed with their text by one addressbook-query,
// and the multiget of flagged contacts in one request on the client's own connection.

#include "carddav/addressbook.h"
#include "carddav/carddav_client.h"
#include "carddav/contact.h"
#include "dav/collection_requests.h"
#include "dav/dav_batches.h"
#include "dav/http_date.h"
#include "dav/multistatus.h"
#include "dav/url_helpers.h"
#include "platform/rtl/exception.h"

namespace qb {
namespace {

constexpr char kQueryBody[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<C:addressbook-query xmlns:C=\"urn:ietf:params:xml:ns:carddav\" xmlns:D=\"DAV:\">\r\n"
    "  <D:prop>\r\n"
    "    <D:getcontenttype/>\r\n"
    "    <D:getetag/>\r\n"
    "    <D:getlastmodified/>\r\n"
    "    <C:address-data/>\r\n"
    "  </D:prop>\r\n"
    "  <C:filter/>\r\n"
    "</C:addressbook-query>";

constexpr char kMultigetHead[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<C:addressbook-multiget xmlns:C=\"urn:ietf:params:xml:ns:carddav\">\r\n"
    "  <D:prop xmlns:D=\"DAV:\">\r\n"
    "    <D:getetag/>\r\n"
    "    <D:getlastmodified/>\r\n"
    "    <D:getcontenttype/>\r\n"
    "    <C:address-data/>\r\n"
    "  </D:prop>\r\n";

}  // namespace

std::unique_ptr<TXMLDocument> TCDAddressbook::SendQuery(std::string_view Method, const std::string& URL,
                                                        const std::string& Body, std::string_view Depth,
                                                        bool FixPrefixes) {
  try {
    return SendCardDAVRequest(*FHTTP, Method, URL, Body, Depth, FixPrefixes);
  } catch (const http::EIdConnClosedGracefully&) {
    return nullptr;
  }
}

//   <D:multistatus xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav">
//     <D:response><D:href>/jo/family/anna.vcf</D:href><D:propstat><D:prop>
//       <D:getcontenttype>text/vcard</D:getcontenttype><D:getetag>"5-1"</D:getetag>
//       <C:address-data>BEGIN:VCARD ... END:VCARD</C:address-data>
//     </D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>
//   </D:multistatus>
// The query goes with Depth 1: without it a server may look at the address book alone (RFC
// 6352 8.6) and list no contact at all.
void TCDAddressbook::LoadAllContacts() {
  CompleteBaseURL();
  const std::unique_ptr<TXMLDocument> answer = SendQuery("REPORT", FBaseURL, kQueryBody, "1", true);
  const std::string answered = FHTTP->Response().URL;
  const std::vector<TDAVResponse> responses = WholeListing(answer.get());
  const auto listed = ListedContacts(responses, answered);
  FContacts.clear();
  FContactIndex.Invalidate();
  for (const auto& [listing, url] : listed) {
    const TDAVResponse& response = *listing;
    TCDContact* contact = NewContact();
    contact->SetHRef(url);
    contact->SetGetOnNextMultiget(false);
    contact->SetLastModified(HTTPDateToUTC(response.PropText("getlastmodified")));
    contact->SetETag(response.PropText("getetag"));
    // A contact listed without its text is there all the same: it is listed to be fetched.
    const TXMLNode* data = response.Prop("address-data", kCardDAVNamespace);
    contact->SetETagOnly(data == nullptr);
    contact->SetStored(true);
    if (data) contact->SetvCard(data->Text());
  }
}

void TCDAddressbook::MultiGet() {
  std::string hrefs;
  for (const auto& contact : FContacts) {
    if (!contact->GetOnNextMultiget()) continue;
    if (!HRefNamesAResource(contact->HRef()))
      throw Exception("The href names no contact of its own: " + contact->HRef());
    hrefs += MultigetHRefLine(contact->HRef());
  }
  if (hrefs.empty()) return;
  CompleteBaseURL();
  const std::unique_ptr<TXMLDocument> answer =
      SendQuery("REPORT", FBaseURL, kMultigetHead + hrefs + "</C:addressbook-multiget>", {}, true);
  // Unlike a listing's, its answer may well list nothing but missing contacts.
  if (!answer) throw EIncompleteListing("The server closed the connection before its answer was complete");
  const std::string answered = FHTTP->Response().URL;
  for (const TDAVResponse& response : MultistatusResponses(*answer)) {
    if (!response.HasPropstat()) continue;
    const std::string href = ContactURL(response, answered, false);
    TCDContact* contact = href.empty() ? nullptr : ContactWithHRef(href);
    const TXMLNode* data = response.Prop("address-data", kCardDAVNamespace);
    if (!contact || !data) continue;
    contact->SetLastModified(HTTPDateToUTC(response.PropText("getlastmodified")));
    contact->SetETag(response.PropText("getetag"));
    contact->SetETagOnly(false);
    contact->SetvCard(data->Text());
    contact->SetGetOnNextMultiget(false);
  }
}

}  // namespace qb
