// Discovery of the account's address books: principal, home set, listing, deletion.

#include <exception>

#include "carddav/addressbook.h"
#include "carddav/carddav_client.h"
#include "dav/discovery.h"
#include "dav/href_resolution.h"
#include "dav/multistatus.h"
#include "dav/write_confirmation.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace qb {

namespace {

constexpr char kHomeSetBody[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop>   "
    "<C:addressbook-home-set xmlns:C=\"urn:ietf:params:xml:ns:carddav\"/></D:prop></D:propfind>";
const std::string kListingBody =
    std::string("<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\" xmlns:cs=\"") +
    std::string(kCalendarServerNamespace) +
    "\"> <D:prop>  <D:displayname/>  <cs:getctag/>  <D:resourcetype/> </D:prop></D:propfind>";

}  // namespace

//   <D:multistatus xmlns:D="DAV:"><D:response><D:href>/</D:href><D:propstat><D:prop>
//     <D:current-user-principal><D:href>/jo/</D:href></D:current-user-principal>
//   </D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>
// An unauthenticated user gets <D:current-user-principal><D:unauthenticated/>... instead.
std::string TCDAddressbook::UserPrincipalURL() {
  CompleteBaseURL();
  for (int attempt = 1;; ++attempt) {
    try {
      auto answer = SendCardDAVRequest(*FHTTP, "PROPFIND", FBaseURL, kCurrentUserPrincipalBody, "0", true);
      TXMLNode* principal = FirstResponseProp(*answer, "current-user-principal", kDAVNamespace);
      if (ChildElement(principal, "unauthenticated")) throw Exception("Unauthenticated");
      const TXMLNode* href = ChildElement(principal, "href");
      return href ? ResolveHRef(href->Text(), FHTTP->Response().URL) : URLServerRoot(FBaseURL);
    } catch (const http::EIdSocksError&) {
      throw;
    } catch (const std::exception&) {
      if (attempt > 1) throw;
      FBaseURL = URLServerRoot(FBaseURL) + std::string(kCardDAVWellKnownPath);
    }
  }
}

//   <D:response><D:href>/jo/</D:href><D:propstat><D:prop>
//     <C:addressbook-home-set xmlns:C="urn:ietf:params:xml:ns:carddav"><D:href>/jo/</D:href>
//     </C:addressbook-home-set></D:prop>...
std::string TCDAddressbook::AddressbookHomeSetURL() {
  const std::string principal = UserPrincipalURL();
  if (principal.empty()) return {};
  auto answer = SendCardDAVRequest(*FHTTP, "PROPFIND", principal, kHomeSetBody, "0", true);
  const std::string home = PropertyHRef(*answer, "addressbook-home-set", kCardDAVNamespace);
  if (home.empty()) return {};
  return ResolveHRef(home, FHTTP->Response().URL);
}

//   <D:response><D:href>/jo/family/</D:href><D:propstat><D:prop>
//     <D:displayname>Family</D:displayname><cs:getctag>"42"</cs:getctag>
//     <D:resourcetype><D:collection/><C:addressbook/></D:resourcetype>
//   </D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>
// The home set itself and its other collections (calendars, inboxes) are listed too. A listing
// that did not arrive whole raises and leaves both lists as they were: an address book missing
// from them would take its Outlook folder with it.
TStringList& TCDAddressbook::GetAddressbooks() {
  const std::string home = AddressbookHomeSetURL();
  if (home.empty()) return FAddressbooks;
  auto answer = SendCardDAVRequest(*FHTTP, "PROPFIND", home, kListingBody, "1", true);
  const std::string answered = FHTTP->Response().URL;
  const std::vector<TDAVResponse> responses = MultistatusResponses(*answer);
  CheckWholeListing(responses);
  FAddressbooks.Clear();
  FCTags.Clear();
  for (const TDAVResponse& response : responses) {
    if (response.HRef().empty() || !ChildElement(response.Prop("resourcetype"), "addressbook", kCardDAVNamespace))
      continue;
    if (!HRefNamesItsOwnResource(response.HRef())) continue;
    AddAddressbookEntry(response.PropText("displayname"), ResolveHRef(response.HRef(), answered),
                        response.PropText("getctag", kCalendarServerNamespace));
  }
  return FAddressbooks;
}

// An "=" in a display name would end the name part of its name=URL entry early and move the
// rest of the name into the URL; the fullwidth sign (U+FF1D) reads the same.
void TCDAddressbook::AddAddressbookEntry(std::string_view DisplayName, const std::string& URL, const std::string& CTag) {
  FAddressbooks.Add(StringReplace(DisplayName, "=", "\xEF\xBC\x9D") + "=" + URL);
  FCTags.Add(CTag);
}

void TCDAddressbook::DeleteAddressbook() {
  if (!HRefNamesItsOwnResource(FBaseURL))
    throw Exception("The address book URL names no collection of its own: " + FBaseURL);
  std::exception_ptr failure;
  try {
    SendDelete(*FHTTP, FBaseURL);
  } catch (...) {
    failure = std::current_exception();
  }
  for (int i = FAddressbooks.Count() - 1; i >= 0; --i) {
    if (FAddressbooks.ValueFromIndex(i) != FBaseURL) continue;
    FAddressbooks.Delete(i);
    FCTags.Delete(i);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qb
