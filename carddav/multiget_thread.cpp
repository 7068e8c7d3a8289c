#include "carddav/multiget_thread.h"

#include "carddav/addressbook.h"
#include "carddav/carddav_client.h"
#include "dav/dav_batches.h"
#include "dav/dav_request.h"
#include "dav/multistatus.h"

namespace qb::carddav {

namespace {

constexpr char kMultigetHead[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
    "<C:addressbook-multiget xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\">\r\n"
    "  <D:prop>\r\n"
    "    <D:getetag/>\r\n"
    "    <D:getlastmodified/>\r\n"
    "    <D:getcontenttype/>\r\n"
    "    <C:address-data/>\r\n"
    "  </D:prop>\r\n";
constexpr char kMultigetTail[] = "</C:addressbook-multiget>";

}  // namespace

TMultigetThread::TMultigetThread(TCDAddressbook& Addressbook, std::vector<std::string> HRefs)
    : TDAVWorker(Addressbook.HTTP(), Addressbook.ProxySettings(), kConnectTimeout, kReadTimeout),
      FAddressBook(Addressbook),
      FHRefs(std::move(HRefs)) {}

void TMultigetThread::Execute() {
  std::string body = kMultigetHead;
  for (const std::string& href : FHRefs) body += MultigetHRefLine(href);
  body += kMultigetTail;
  CheckTerminated();
  std::string answer = SendXML(FHTTP, kCardDAVXMLContentType, "REPORT", FAddressBook.BaseURL(), body);
  RequireMultistatus(FHTTP.Response().Status);
  std::string hrefs = "none";
  FAddressBook.ProcessMultigetResponse(false, std::move(answer), 0, hrefs, FHTTP.Response().URL);
}

}  // namespace qb::carddav
