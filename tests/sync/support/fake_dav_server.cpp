/*
 * Serves one CalDAV or CardDAV collection through an in-process HTTP server, keeping its resources
 * in a map guarded by one mutex. Each request passes through Answer, which counts it, then tries
 * the FailNth counters, then the test's fault callback, and only then dispatches by method and by
 * whether the target names a resource below the collection. PROPFIND lists, REPORT multigets, PUT
 * writes under the precondition and UID rules, DELETE removes and GET reads. Store alone gives a
 * resource its tag, UID and date, and serves both another client's Put and a checked Write. http_
 * is built in the constructor body, after every member its handler reads.
 */
#include "tests/sync/support/fake_dav_server.h"

#include <strings.h>

#include <ctime>
#include <vector>

#include "foundation/xml_entities.h"
#include "tests/sync/support/resource_text.h"

namespace qb::test {
namespace {

// NameOf splits at the first occurrence of this path; sizeof minus one leaves out the terminating
// NUL.
constexpr char kCollection[] = "/collection/";

// gmtime_r breaks the instant down in UTC; strftime's %a and %b give the abbreviated day and month
// names of the HTTP date form.
std::string HTTPDate(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

// Dates of the listing have whole seconds, as HTTP dates do.
std::chrono::system_clock::time_point WholeSeconds(std::chrono::system_clock::time_point when) {
  // Floors toward the earlier second, so a write 12.9 seconds past the minute lists as 12.
  return std::chrono::floor<std::chrono::seconds>(when);
}

// Only the href is encoded here; props go in as given, so callers encode their own values.
std::string Response(const std::string& href, const std::string& props) {
  return "<D:response><D:href>" + XMLEncode(href) + "</D:href><D:propstat><D:prop>" + props +
         "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";
}

std::string MultiStatus(const std::string& responses) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\" "
         "xmlns:C=\"urn:ietf:params:xml:ns:caldav\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\">\n" +
         responses + "</D:multistatus>\n";
}

// The hrefs of a multiget body: the text of every element whose name ends in "href".
std::vector<std::string> HRefsOf(const std::string& body) {
  std::vector<std::string> hrefs;
  // Closing tags and names shorter than four characters are skipped; the suffix test accepts
  // "href" under any prefix, such as "D:href". The text runs to the next '<', or to the end of the
  // body if none follows.
  for (size_t open = body.find('<'); open != std::string::npos; open = body.find('<', open + 1)) {
    const size_t close = body.find('>', open);
    if (close == std::string::npos) break;
    std::string tag = body.substr(open + 1, close - open - 1);
    tag = tag.substr(0, tag.find_first_of(" \t\r\n/"));
    if (tag.empty() || tag[0] == '/' || tag.size() < 4 || tag.compare(tag.size() - 4, 4, "href") != 0) continue;
    std::string href = body.substr(close + 1, body.find('<', close) - close - 1);
    XMLDecode(href, false);
    hrefs.push_back(href);
  }
  return hrefs;
}

// The resource name of a request target or href below the collection; "" for the collection.
std::string NameOf(const std::string& target) {
  // A target without the collection path also gives "", so Answer treats it as the collection
  // itself.
  const size_t at = target.find(kCollection);
  return at == std::string::npos ? std::string() : target.substr(at + sizeof kCollection - 1);
}

}  // namespace

FakeDavServer::FakeDavServer(DavKind kind, Clock clock, bool listsLastModified)
    : kind_(kind), clock_(std::move(clock)), listsLastModified_(listsLastModified) {
  // The handler calls Answer on this object, which is why http_ is the last member and is stopped
  // first.
  http_ = std::make_unique<FakeHttpServer>([this](const FakeRequest& r) { return Answer(r); }, nullptr, true);
}

std::string FakeDavServer::URL() const { return http_->URL(kCollection); }

void FakeDavServer::Store(const std::string& name, const std::string& body) {
  // The caller holds lock_. Each store, overwrites included, takes the next counter value, so the
  // first write ever gets the tag "1" in quotes and the next gets "2".
  DavResource& resource = resources_[name];
  resource.Body = body;
  resource.ETag = "\"" + std::to_string(nextTag_++) + "\"";
  resource.UID = UIDOf(body);
  resource.Modified = clock_();
}

// Bypasses Write, so no 412 or 409 rule applies to another client's write.
void FakeDavServer::Put(const std::string& name, const std::string& body) {
  std::lock_guard lock(lock_);
  Store(name, body);
}

void FakeDavServer::Remove(const std::string& name) {
  std::lock_guard lock(lock_);
  resources_.erase(name);
}

void FakeDavServer::SetModified(const std::string& name, std::chrono::system_clock::time_point when) {
  std::lock_guard lock(lock_);
  // resources_.at throws std::out_of_range for a name not held.
  resources_.at(name).Modified = when;
}

std::optional<DavResource> FakeDavServer::Get(const std::string& name) const {
  std::lock_guard lock(lock_);
  const auto found = resources_.find(name);
  if (found == resources_.end()) return std::nullopt;
  return found->second;
}

std::map<std::string, DavResource> FakeDavServer::Resources() const {
  std::lock_guard lock(lock_);
  // Returns a copy taken under the lock, so callers can iterate without holding it.
  return resources_;
}

std::map<std::string, std::string> FakeDavServer::Bodies() const {
  std::map<std::string, std::string> bodies;
  for (const auto& [name, resource] : Resources()) bodies[name] = resource.Body;
  return bodies;
}

// With FailNth("PUT", 2, 500), the first PUT takes Remaining from 2 to 1 and the second reaches 0
// and gets 500; after that the entry never fires again.
void FakeDavServer::FailNth(const std::string& method, int n, int status) {
  std::lock_guard lock(lock_);
  nthFaults_.push_back({method, n, status});
}

void FakeDavServer::ClearFaults() {
  std::lock_guard lock(lock_);
  nthFaults_.clear();
  fault_ = nullptr;
}

void FakeDavServer::SetFault(Fault fault) {
  std::lock_guard lock(lock_);
  fault_ = std::move(fault);
}

int FakeDavServer::Count(const std::string& method) const {
  std::lock_guard lock(lock_);
  const auto found = counts_.find(method);
  return found == counts_.end() ? 0 : found->second;
}

std::vector<FakeRequest> FakeDavServer::Requests(const std::string& method) const {
  return http_->Requests(method);
}

void FakeDavServer::ResetCounts() {
  std::lock_guard lock(lock_);
  counts_.clear();
}

// The fault runs without the server's lock, so that it may act as another client meanwhile.
FakeReply FakeDavServer::Answer(const FakeRequest& request) {
  Fault fault;
  {
    std::lock_guard lock(lock_);
    // Counted before any fault, so faulted requests are counted too.
    ++counts_[request.Method];
    // Each matching entry is decremented in list order, but the loop returns at the first one to
    // reach zero, so entries after it are not decremented by that request.
    for (NthFault& nth : nthFaults_)
      if (nth.Method == request.Method && nth.Remaining > 0 && --nth.Remaining == 0)
        return FakeReply::Answer(nth.Status, "Injected Fault");
    fault = fault_;
  }
  if (fault)
    if (std::optional<FakeReply> reply = fault(request)) return *reply;
  // The lock is taken again for the dispatch, since the fault callback ran without it.
  std::lock_guard lock(lock_);
  const std::string name = NameOf(request.Target);
  if (request.Method == "PROPFIND" && name.empty()) return Listing(request);
  if (request.Method == "REPORT" && name.empty()) return Multiget(request);
  if (request.Method == "PUT" && !name.empty()) return Write(name, request);
  if (request.Method == "DELETE" && !name.empty()) return Delete(name, request);
  if (request.Method == "GET") {
    const auto found = resources_.find(name);
    // A GET of the collection path looks up the name "" and so answers 404 unless a resource has
    // that name.
    if (found == resources_.end()) return FakeReply::Answer(404, "Not Found");
    return FakeReply::Answer(200, "OK", {"ETag: " + found->second.ETag}, found->second.Body);
  }
  return FakeReply::Answer(405, "Method Not Allowed");
}

// <D:multistatus>
//   <D:response><D:href>/collection/</D:href> ... resourcetype collection ... </D:response>
//   <D:response><D:href>/collection/a.ics</D:href><D:propstat><D:prop>
//     <D:getetag>"3"</D:getetag><D:getlastmodified>Mon, 01 Jan 2024 10:00:00 GMT</D:getlastmodified>
//     <D:getcontenttype>text/calendar</D:getcontenttype>
//   </D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>
// </D:multistatus>
FakeReply FakeDavServer::Listing(const FakeRequest& request) const {
  // Only Depth 1 is served; any other depth, or none, answers 400.
  if (request.Header("Depth") != "1") return FakeReply::Answer(400, "Bad Request");
  const std::string type = kind_ == DavKind::Calendar ? "text/calendar" : "text/vcard";
  // The collection's own response comes first, then one per resource in the map's order, which is
  // sorted by name.
  std::string responses = Response(kCollection, "<D:resourcetype><D:collection/></D:resourcetype>");
  for (const auto& [name, resource] : resources_) {
    std::string props = "<D:getetag>" + XMLEncode(resource.ETag) + "</D:getetag>";
    // A server constructed with listsLastModified false leaves this property out of the listing.
    if (listsLastModified_)
      props += "<D:getlastmodified>" + HTTPDate(WholeSeconds(resource.Modified)) + "</D:getlastmodified>";
    props += "<D:getcontenttype>" + type + "</D:getcontenttype><D:resourcetype/>";
    responses += Response(HRef(name), props);
  }
  return FakeReply::MultiStatus(MultiStatus(responses));
}

FakeReply FakeDavServer::Multiget(const FakeRequest& request) const {
  const std::string data = kind_ == DavKind::Calendar ? "C:calendar-data" : "CR:address-data";
  std::string responses;
  // Hrefs are answered in the order the request gives them; an unknown one gets a 404 response
  // element rather than failing the whole report.
  for (const std::string& href : HRefsOf(request.Body)) {
    const auto found = resources_.find(NameOf(href));
    if (found == resources_.end()) {
      responses += "<D:response><D:href>" + XMLEncode(href) +
                   "</D:href><D:status>HTTP/1.1 404 Not Found</D:status></D:response>\n";
      continue;
    }
    responses += Response(href, "<D:getetag>" + XMLEncode(found->second.ETag) + "</D:getetag><" + data + ">" +
                                    XMLEncode(found->second.Body) + "</" + data + ">");
  }
  return FakeReply::MultiStatus(MultiStatus(responses));
}

FakeReply FakeDavServer::Write(const std::string& name, const FakeRequest& request) {
  const auto found = resources_.find(name);
  const bool exists = found != resources_.end();
  // If-None-Match is checked before If-Match. If-Match compares the quoted tag exactly, and an
  // If-Match on a missing resource also answers 412.
  if (request.Header("If-None-Match") == "*" && exists) return FakeReply::Answer(412, "Precondition Failed");
  if (request.HasHeader("If-Match") && (!exists || found->second.ETag != request.Header("If-Match")))
    return FakeReply::Answer(412, "Precondition Failed");
  const std::string uid = UIDOf(request.Body);
  // A body whose UID differs from the stored one counts as a change of UID, an empty UID included.
  if (exists && found->second.UID != uid) return FakeReply::Answer(409, "Conflict", {}, "no-uid-conflict");
  for (const auto& [other, resource] : resources_)
    if (other != name && !uid.empty() && resource.UID == uid)
      return FakeReply::Answer(409, "Conflict", {}, "no-uid-conflict");
  Store(name, request.Body);
  // A new resource answers 201 and an overwrite 204, each with the newly given tag.
  return FakeReply::Answer(exists ? 204 : 201, exists ? "No Content" : "Created",
                           {"ETag: " + resources_.at(name).ETag});
}

FakeReply FakeDavServer::Delete(const std::string& name, const FakeRequest& request) {
  const auto found = resources_.find(name);
  // A missing resource answers 404 before any If-Match is looked at.
  if (found == resources_.end()) return FakeReply::Answer(404, "Not Found");
  if (request.HasHeader("If-Match") && found->second.ETag != request.Header("If-Match"))
    return FakeReply::Answer(412, "Precondition Failed");
  resources_.erase(found);
  return FakeReply::Answer(204, "No Content");
}

}  // namespace qb::test
