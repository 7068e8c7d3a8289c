// The contacts of the address book at BaseURL: the entity-tag listing and the reader of
// multiget answers.

#include "carddav/addressbook.h"
#include "carddav/carddav_client.h"
#include "carddav/contact.h"
#include "dav/http_date.h"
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

}  // namespace

// A response is a contact when it says it is a vCard of the older type, or when its href names
// a .vcf (or .eml) resource: servers also list the address book itself and whatever else it
// holds, and most report text/vcard for contacts. The content type of the last contact that
// names one is the type new and changed contacts are stored with. An href that names no
// resource directly in the address book is never a contact: a PUT or DELETE of it goes to
// BaseURL and its last segment, which would hit the address book itself or another contact.
bool TCDAddressbook::AcceptContact(const TDAVResponse& Response) {
  const TXMLNode* type = Response.Prop("getcontenttype");
  const std::string typeText = type ? type->Text() : std::string();
  const std::string& href = Response.HRef();
  const bool accepted = (type && typeText == kVCardMIMEType) || href.find(".vcf") != std::string::npos ||
                        href.find(".eml") != std::string::npos;
  if (!accepted) return false;
  if (!IsCollectionMember(href, FBaseURL)) {
    // The address book itself and its sub-collections need no word.
    if (OnLog && !EndsWith(href, "/"))
      OnLog(this, "Skipped " + href + ": not a contact of the address book " + FBaseURL);
    return false;
  }
  if (type) SetUsedMIMEType(typeText);
  return true;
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
void TCDAddressbook::LoadContactsETags() {
  CompleteBaseURL();
  std::unique_ptr<TXMLDocument> answer;
  try {
    answer = SendCardDAVRequest(*FHTTP, "PROPFIND", FBaseURL, kListingBody, "1", true);
  } catch (const http::EIdConnClosedGracefully&) {
    throw EIncompleteListing("The server closed the connection before the listing was complete");
  }
  const std::vector<TDAVResponse> responses = MultistatusResponses(*answer);
  CheckWholeListing(responses);
  FContacts.clear();
  FContactIndex.Invalidate();
  for (const TDAVResponse& response : responses) {
    if (!response.HasPropstat() || !AcceptContact(response)) continue;
    TCDContact* contact = NewContact();
    contact->SetHRef(response.HRef());
    contact->SetETagOnly(true);
    contact->SetLastModified(HTTPDateToUTC(response.PropText("getlastmodified")));
    contact->SetETag(response.PropText("getetag"));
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
void TCDAddressbook::ProcessMultigetResponse(bool CollectHrefs, std::string_view Stream, TDateTime Since,
                                             std::string& Hrefs) {
  TXMLDocument answer;
  answer.LoadFromStream(Stream);
  RequireMultistatusRoot(answer);
  for (const TDAVResponse& response : MultistatusResponses(answer)) {
    if (FCancelMultiget) return;
    if (!response.HasPropstat()) continue;
    const TDateTime lastModified = HTTPDateToUTC(response.PropText("getlastmodified"));
    if (Since != 0 && lastModified != 0 && Since > lastModified) continue;
    if (!AcceptContact(response)) continue;
    const TXMLNode* data = response.Prop("address-data", kCardDAVNamespace);
    if (!data && Hrefs != "none") {
      if (CollectHrefs) Hrefs += "    <D:href>" + XMLEncode(response.HRef()) + "</D:href>\r\n";
      continue;
    }
    // Two answers for one href (a server may answer two requests with the same contact) are
    // applied one after the other.
    std::lock_guard resource(FResourceLocks.For(response.HRef()));
    TCDContact* contact;
    bool created;
    {
      // Other workers search the hrefs meanwhile: a new contact gets its href under the lock.
      std::lock_guard lock(FCriticalSection);
      contact = ContactWithHRef(response.HRef());
      created = contact == nullptr;
      if (created) {
        contact = NewContact();
        contact->SetHRef(response.HRef());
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
