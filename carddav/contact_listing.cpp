// The contacts of the address book at BaseURL: the entity-tag listing and the reader of
// multiget answers.

#include <unordered_set>

#include "carddav/addressbook.h"
#include "carddav/carddav_client.h"
#include "carddav/contact.h"
#include "dav/dav_request.h"
#include "dav/href_resolution.h"
#include "dav/http_date.h"
#include "dav/listing_ahead.h"
#include "dav/multistatus.h"
#include "dav/url_helpers.h"
#include "foundation/xml_entities.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace qb {

namespace {

constexpr char kListingBody[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<D:propfind xmlns:D=\"DAV:\">\r\n"
    "  <D:prop>\r\n"
    "    <D:getcontenttype/>\r\n"
    "    <D:getetag/>\r\n"
    "    <D:getlastmodified/>\r\n"
    "  </D:prop>\r\n"
    "</D:propfind>";

constexpr char kVCardMIMEType[] = "text/x-vcard";

std::string SendContactsListing(http::TIdWebDAV& HTTP, const std::string& URL) {
  return SendXML(HTTP, kCardDAVXMLContentType, "PROPFIND", URL, kListingBody, "1");
}

}  // namespace

// A response is a contact when it says it is a vCard of the older type, or when its href names
// a .vcf (or .eml) resource: servers also list the address book itself and whatever else it
// holds, and most report text/vcard for contacts. The content type of the last contact that
// names one is the type new and changed contacts are stored with. The href is resolved against
// the URL that answered (BaseURL when Answered is empty), and only a resource directly in that
// address book is a contact. A listing that names a contact elsewhere cannot be taken for the
// address book's content (its contacts may be listed under names this client does not
// recognise as theirs, and a contact left out would look deleted), so it raises; an answer
// with address data merely leaves such a contact out.
std::string TCDAddressbook::ContactURL(const TDAVResponse& Response, std::string_view Answered, bool Listing) {
  const TXMLNode* type = Response.Prop("getcontenttype");
  const std::string_view href = Response.HRef();
  const bool accepted = (type && type->Text() == kVCardMIMEType) || href.find(".vcf") != std::string_view::npos ||
                        href.find(".eml") != std::string_view::npos;
  if (!accepted) return {};
  const std::string_view collection = Answered.empty() ? std::string_view(FBaseURL) : Answered;
  TPlacedHRef placed = PlaceInCollection(href, collection);
  if (placed.Place == THRefPlace::hpOutside) {
    const std::string what =
        std::string(href) + ", which is not a contact of the address book " + std::string(collection);
    if (Listing) throw Exception("The server listed " + what);
    if (OnLog) OnLog(this, "Skipped " + what);
  }
  // The address book itself and its sub-collections need no word.
  if (placed.Place != THRefPlace::hpMember) return {};
  if (type) SetUsedMIMEType(type->Text());
  return std::move(placed.URL);
}

std::vector<std::pair<const TDAVResponse*, std::string>> TCDAddressbook::ListedContacts(
    const std::vector<TDAVResponse>& Responses, std::string_view Answered) {
  std::vector<std::pair<const TDAVResponse*, std::string>> listed;
  listed.reserve(Responses.size());
  std::unordered_set<std::string> keys;
  keys.reserve(Responses.size());
  for (const TDAVResponse& response : Responses) {
    if (!response.HasPropstat()) continue;
    // One contact listed under two spellings ("anna.vcf", "./anna.vcf") is one contact.
    if (std::string url = ContactURL(response, Answered, true); !url.empty() && keys.insert(HRefKey(url)).second)
      listed.emplace_back(&response, std::move(url));
  }
  return listed;
}

//   <D:multistatus xmlns:D="DAV:">
//     <D:response><D:href>/jo/family/</D:href>...(the address book itself)...</D:response>
//     <D:response><D:href>/jo/family/anna.vcf</D:href><D:propstat><D:prop>
//       <D:getcontenttype>text/vcard</D:getcontenttype><D:getetag>"5-1"</D:getetag>
//       <D:getlastmodified>Wed, 01 May 2024 10:00:00 GMT</D:getlastmodified>
//     </D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>
//   </D:multistatus>
// A listing that did not arrive whole (the server closed the connection, the answer does not
// parse, the server cut it short, the address book is not there) raises before the contacts
// change: it must never read as an address book whose other contacts were deleted.
std::unique_ptr<TListingAhead> TCDAddressbook::ListAhead(std::string URL) const {
  if (Trim(URL).empty()) return nullptr;
  return std::make_unique<TListingAhead>(*FHTTP, ProxySettings(), WithTrailingSlash(std::move(URL)), SendContactsListing);
}

void TCDAddressbook::LoadContactsETags(TListingAhead* Ahead, const std::function<void()>& Answered) {
  CompleteBaseURL();
  std::unique_ptr<TXMLDocument> answer;
  std::string answered;
  try {
    TListingAhead::TAnswer listing = TListingAhead::Answer(Ahead, *FHTTP, FBaseURL, SendContactsListing, Answered);
    answered = std::move(listing.URL);
    answer = ListingDocument(FixDavXmlPrefixes(std::move(listing.Body)), listing.Status);
  } catch (const http::EIdConnClosedGracefully&) {
    throw EIncompleteListing("The server closed the connection before the listing was complete");
  }
  const std::vector<TDAVResponse> responses = MultistatusResponses(*answer);
  CheckWholeListing(responses);
  auto listed = ListedContacts(responses, answered);
  FContacts.clear();
  FContactIndex.Invalidate();
  for (auto& [response, url] : listed) {
    TCDContact* contact = NewContact();
    contact->SetHRef(std::move(url));
    contact->SetETagOnly(true);
    contact->SetLastModified(HTTPDateToUTC(response->PropText("getlastmodified")));
    contact->SetETag(response->PropText("getetag"));
    contact->SetStored(true);
  }
}

//   <D:response><D:href>/jo/family/anna.vcf</D:href><D:propstat><D:prop>
//     <D:getetag>"5-2"</D:getetag><D:getcontenttype>text/vcard</D:getcontenttype>
//     <C:address-data>BEGIN:VCARD ... END:VCARD</C:address-data>
//   </D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>
//   <D:propstat><D:prop><D:getlastmodified/></D:prop><D:status>HTTP/1.1 404 Not Found</D:status>
//   </D:propstat></D:response>
// A property the answer does not give (one server never reports getlastmodified in a REPORT)
// keeps the value the listing gave the contact. The contact is found or made under the address
// book's lock; its text is read outside it, so that the workers read their answers in parallel.
void TCDAddressbook::ProcessMultigetResponse(bool CollectHrefs, std::string Stream, TDateTime Since,
                                             std::string& Hrefs, std::string_view Answered) {
  TXMLDocument answer;
  answer.LoadFromStream(std::move(Stream));
  RequireMultistatusRoot(answer);
  for (const TDAVResponse& response : MultistatusResponses(answer)) {
    if (FCancelMultiget) return;
    if (!response.HasPropstat()) continue;
    const TDateTime lastModified = HTTPDateToUTC(response.PropText("getlastmodified"));
    if (Since != 0 && lastModified != 0 && Since > lastModified) continue;
    const std::string href = ContactURL(response, Answered, false);
    if (href.empty()) continue;
    const TXMLNode* data = response.Prop("address-data", kCardDAVNamespace);
    if (!data && Hrefs != "none") {
      if (CollectHrefs) Hrefs += "    <D:href>" + XMLEncode(HRefPath(href)) + "</D:href>\r\n";
      continue;
    }
    // Two answers for one href (a server may answer two requests with the same contact) are
    // applied one after the other.
    std::lock_guard resource(FResourceLocks.For(HRefKey(href)));
    TCDContact* contact;
    bool created;
    {
      // Other workers search the hrefs meanwhile: a new contact gets its href under the lock.
      std::lock_guard lock(FCriticalSection);
      contact = ContactWithHRef(href);
      created = contact == nullptr;
      if (created) {
        contact = NewContact();
        contact->SetHRef(href);
      }
    }
    if (data) {
      try {
        contact->SetvCard(data->Text());
      } catch (...) {
        // A contact made for a resource that cannot be read would pass for a new one.
        if (created) {
          std::lock_guard lock(FCriticalSection);
          RemoveContact(contact);
        }
        throw;
      }
    }
    if (lastModified != 0) contact->SetLastModified(lastModified);
    if (std::string etag = response.PropText("getetag"); !etag.empty()) contact->SetETag(std::move(etag));
    contact->SetETagOnly(!data);
    std::lock_guard lock(FCriticalSection);
    contact->SetLoaded(true);
  }
}

}  // namespace qb
