// The address book at BaseURL itself: whether it is one, its collection tag and display name,
// the making and renaming of address books, and the address book of an iCloud account.

#include "carddav/addressbook.h"
#include "carddav/carddav_client.h"
#include "dav/collection_requests.h"
#include "dav/dav_request.h"
#include "dav/url_helpers.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "platform/win/guid_text.h"

namespace qb {
namespace {

// The display name is set by a PROPPATCH afterwards (RFC 5689 extended MKCOL).
constexpr char kMkColBody[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<D:mkcol xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\">\r\n"
    "  <D:set>\r\n"
    "    <D:prop>\r\n"
    "      <D:resourcetype>\r\n"
    "        <D:collection/>\r\n"
    "        <C:addressbook/>\r\n"
    "      </D:resourcetype>\r\n"
    "      <D:displayname><![CDATA[]]></D:displayname>\r\n"
    "    </D:prop>\r\n"
    "  </D:set>\r\n"
    "</D:mkcol>";

// The collection tag is asked with the charset unquoted, as the calendar client asks it.
constexpr char kCTagContentType[] = "application/xml; charset=utf-8";

// Where the iCloud contacts service names an account's principal, and the host that serves its
// address books.
constexpr char kiCloudContactsURL[] = "https://contacts.icloud.com/";

}  // namespace

//   <multistatus xmlns="DAV:"><response><href>/jo/family/</href><propstat><prop>
//     <resourcetype><collection/><CR:addressbook/></resourcetype>
//   </prop><status>HTTP/1.1 200 OK</status></propstat></response></multistatus>
bool TCDAddressbook::BaseURLIsAddressbook() {
  return HasResourceType([this] { return SendCardDAVRequest(*FHTTP, "PROPFIND", FBaseURL, kResourceTypeBody, "0", false); },
                         "addressbook", kCardDAVNamespace);
}

std::string TCDAddressbook::GetAddressbookCTag() {
  if (!BaseURLIsAddressbook()) throw Exception("URL is not addressbook");
  const auto answer = SendListing(*FHTTP, kCTagContentType, "PROPFIND", FBaseURL, CollectionTagBody(), "0");
  return CollectionPropertyText(answer.get(), "getctag", kCalendarServerNamespace);
}

std::string TCDAddressbook::AddressbookDisplayName() {
  const auto answer = SendQuery("PROPFIND", FBaseURL, kDisplayNameBody, "0", true);
  return CollectionPropertyText(answer.get(), "displayname", kDAVNamespace);
}

void TCDAddressbook::CreateAddressbook(const std::string& NewAddressbookName) {
  const std::string url = NewCollectionURL(AddressbookHomeSetURL());
  SendCollectionWrite(*FHTTP, kCardDAVXMLContentType, "MKCOL", url, kMkColBody);
  AddAddressbookEntry(NewAddressbookName, url, "");
  SetDisplayName(*FHTTP, kCardDAVXMLContentType, url, NewAddressbookName, false);
}

void TCDAddressbook::RenameAddressbook(const std::string& NewAddressbookName) {
  SetDisplayName(*FHTTP, kCardDAVXMLContentType, FBaseURL, NewAddressbookName, false);
}

void TCDAddressbook::GetiCloudAddressbookURL() {
  if (Trim(UserName()).empty() || Trim(Password()).empty()) throw Exception("Credentials not set");
  // iCloud wants Basic credentials with every request rather than answering a challenge.
  FHTTP->InProcessAuth = false;
  FHTTP->Request.BasicAuthentication = true;
  FBaseURL = kiCloudContactsURL;
  FBaseURL = iCloudAddressbookURL(kiCloudContactsURL, UserPrincipalURL());
}

// The principal's path starts with the account's number:
// https://contacts.icloud.com/1234567/principal/ gives HostURL + "1234567/carddavhome/card/".
std::string TCDAddressbook::iCloudAddressbookURL(std::string_view HostURL, std::string_view Principal) {
  std::string_view path = Principal.substr(URLServerRoot(Principal).size());
  if (StartsWith(path, "/")) path.remove_prefix(1);
  const std::string account(path.substr(0, path.find('/')));
  if (account.empty() || IsDotSegment(account))
    throw Exception("The principal names no iCloud account: " + std::string(Principal));
  return std::string(HostURL) + account + "/carddavhome/card/";
}

std::string TCDAddressbook::GuidToText(const win::TGUID& GUID) { return win::GUIDToPlainString(GUID); }

std::string TCDAddressbook::NewGuidText() { return NewGUIDPlain(); }

}  // namespace qb
