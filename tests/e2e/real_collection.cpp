#include "tests/e2e/real_collection.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "foundation/xml_entities.h"
#include "tests/e2e/entity_tags.h"

namespace qb::test {

RealCollection::RealCollection(RealServer& Server, DavKind Kind, VirtualClock& Clock)
    : server_(Server),
      kind_(Kind),
      clock_(Clock),
      http_(std::make_unique<http::TIdWebDAV>()),
      proxy_(Server.Port(), !Server.User().empty()) {
  http_->Request.Username = Server.User();
  http_->Request.Password = Server.Password();
  const bool calendar = Kind == DavKind::Calendar;
  url_ = calendar ? Server.DefaultCalendarURL() : Server.DefaultAddressbookURL();
  if (!url_.empty()) return;
  const std::string name = calendar ? "calendar" : "contacts";
  url_ = Server.URL() + Server.User() + "/" + name + "/";
  folder_ = Server.StorageDir() + "/collections/collection-root/" + Server.User() + "/" + name + "/";
  const std::string body =
      calendar ? "<?xml version=\"1.0\" encoding=\"utf-8\"?><C:mkcalendar xmlns:D=\"DAV:\" "
                 "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"/>"
               : "<?xml version=\"1.0\" encoding=\"UTF-8\"?><D:mkcol xmlns:D=\"DAV:\" "
                 "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop><D:resourcetype><D:collection/>"
                 "<C:addressbook/></D:resourcetype></D:prop></D:set></D:mkcol>";
  Request(calendar ? "MKCALENDAR" : "MKCOL", url_, &body, "application/xml; charset=utf-8");
}

std::string RealCollection::Request(const std::string& method, const std::string& url, const std::string* body,
                                    const std::string& contentType, const std::string& depth) const {
  http_->Request.ContentType = contentType;
  std::string answer;
  http_->DoRequest(method, url, body, &answer, depth);
  return answer;
}

void RealCollection::Put(const std::string& name, const std::string& body) {
  SetServerClock();
  Request("PUT", url_ + name, &body,
          kind_ == DavKind::Calendar ? "text/calendar; charset=utf-8" : "text/vcard; charset=utf-8");
  DateWrites();
}

int RealCollection::PutAs(const std::string& name, const std::string& body, const std::string& contentType) {
  int status;
  SetServerClock();
  try {
    Request("PUT", url_ + name, &body, contentType);
    status = http_->Response().Status.Code;
  } catch (const http::EIdHTTPProtocolException& e) {
    status = e.Status().Code;
  }
  DateWrites();
  return status;
}

void RealCollection::Remove(const std::string& name) {
  Request("DELETE", url_ + name, nullptr, "");
  dated_.erase(name);
}

// The hrefs of a Depth 1 listing below the collection, then each resource's text.
std::map<std::string, std::string> RealCollection::Bodies() const {
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:getetag/></D:prop></D:propfind>";
  const std::string listing = Request("PROPFIND", url_, &body, "application/xml; charset=utf-8", "1");
  const std::string path = url_.substr(url_.find('/', url_.find("://") + 3));
  std::map<std::string, std::string> bodies;
  for (size_t at = 0; (at = listing.find("href>", at)) != std::string::npos; at += 5) {
    const size_t end = listing.find('<', at);
    std::string href = listing.substr(at + 5, end - at - 5);
    XMLDecode(href, false);
    if (href.rfind(path, 0) != 0 || href.size() == path.size() || href.back() == '/') continue;
    const std::string name = href.substr(path.size());
    bodies[name] = Request("GET", url_ + name, nullptr, "");
  }
  return bodies;
}

std::map<std::string, std::string> RealCollection::ETags() const { return ListedETags(*http_, url_); }

void RealCollection::SetServerClock() {
  if (server_.Kind() == ServerKind::Cyrus) server_.SetClock(clock_.Now());
}

void RealCollection::DateWrites() {
  if (folder_.empty()) return;
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.Now().time_since_epoch()).count();
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.front() == '.') continue;
    struct stat info {};
    if (stat(entry.path().c_str(), &info) != 0) continue;
    const long long mtime = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
    const auto known = dated_.find(name);
    if (known != dated_.end() && known->second == mtime) continue;
    const timespec times[2] = {{static_cast<time_t>(now / 1000000000), now % 1000000000},
                               {static_cast<time_t>(now / 1000000000), now % 1000000000}};
    utimensat(AT_FDCWD, entry.path().c_str(), times, 0);
    dated_[name] = now;
  }
}

}  // namespace qb::test
