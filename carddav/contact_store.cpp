// Storing and deleting a contact on the server.

#include "carddav/addressbook.h"
#include "carddav/contact.h"
#include "dav/write_confirmation.h"
#include "dav/url_helpers.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace qb {

namespace {

// A path segment of the resource's own name: what a URL must not carry literally is
// percent-encoded, so that a UID cannot reach outside the address book.
std::string PathSegment(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~' || c == '@';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

TCDAddressbook& AddressbookOf(TCDAddressbook* addressbook) {
  if (!addressbook) throw Exception("The contact belongs to no address book.");
  return *addressbook;
}

}  // namespace

// The resource lives directly in the address book. A listed href is kept resolved, escaped as
// the server listed it, and goes back as it is; any other href gives BaseURL and its last
// segment. An href that names no resource of its own (it ends in "/", ".", "..") would put the
// request on the address book itself, so it is refused.
std::string TCDContact::ResourceURL() const {
  const std::string& base = AddressbookOf(FAddressbook).BaseURL();
  if (!FHRef.empty()) {
    const std::string segment = ExtractLastURLSegment(FHRef);
    if (segment.empty() || segment == "." || segment == "..")
      throw Exception("The contact's href names no resource in the address book: " + FHRef);
    if (FHRef.find("://") != std::string::npos) return FHRef;
    return base + segment;
  }
  if (!Trim(FProps.UID).empty()) return base + PathSegment(FProps.UID) + ".vcf";
  return base + NewResourceName() + ".vcf";
}

void TCDContact::Store(bool Batch) {
  if (Batch) {
    FToStore = true;
    FToDelete = false;
    return;
  }
  StoreOn(AddressbookOf(FAddressbook).HTTP());
}

void TCDContact::StoreOn(http::TIdWebDAV& HTTP) {
  const std::string url = ResourceURL();
  const std::string body = vCard();
  http::TScopedCustomHeader ifNoneMatch(HTTP.Request, "If-None-Match");
  http::TScopedCustomHeader ifMatch(HTTP.Request, "If-Match");
  // A new resource must not replace one that someone else created under the same name, and an
  // update must not replace a version it has not seen.
  if (!FStored)
    HTTP.Request.SetCustomHeader("If-None-Match", "*");
  else if (!FETag.empty())
    HTTP.Request.SetCustomHeader("If-Match", FETag);
  const std::string replaced = FStored ? FETag : std::string();  // the version this write replaces
  HTTP.Request.ContentType = FAddressbook->UsedMIMEType() + "; charset=UTF-8";
  std::string written;
  HTTP.DoRequest("PUT", url, &body, &written);
  // Where the answer leaves a doubt, the resource is fetched: the server may also have changed
  // the text, and the contact takes its version.
  TConfirmedPut confirmed = ConfirmPut(HTTP, url, written, replaced, "BEGIN:VCARD");
  SetHRef(url);
  FStored = true;
  FETag = std::move(confirmed.ETag);
  if (confirmed.Text) SetvCard(BytesToUtf8(*confirmed.Text));
}

void TCDContact::Delete(bool Batch) {
  if (Batch) {
    FToStore = false;
    FToDelete = true;
    return;
  }
  TCDAddressbook& addressbook = AddressbookOf(FAddressbook);
  DeleteOn(addressbook.HTTP());
  addressbook.RemoveContact(this);  // frees this contact
}

void TCDContact::DeleteOn(http::TIdWebDAV& HTTP) {
  if (FHRef.empty()) return;  // never stored under a name of its own
  SendDelete(HTTP, ResourceURL());
}

}  // namespace qb
