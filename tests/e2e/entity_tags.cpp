/*
 * Reads entity tags in two ways so they can be compared. ListedETags asks the server with a Depth
 * 1 PROPFIND for getetag and keys each tag by the last segment of its href. RecordedETags loads
 * item state lines into a sync-info list and keys each ETag by the record's server id.
 */
#include "tests/e2e/entity_tags.h"

#include "dav/multistatus.h"
#include "foundation/xml_document.h"
#include "sync/sync_info.h"

namespace qb::test {

std::map<std::string, std::string> ListedETags(http::TIdWebDAV& HTTP, const std::string& CollectionURL) {
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:getetag/></D:prop></D:propfind>";
  HTTP.Request.ContentType = "application/xml; charset=utf-8";
  std::string answer;
  HTTP.DoRequest("PROPFIND", CollectionURL, &body, &answer, "1");
  TXMLDocument document;
  document.LoadFromStream(answer);
  std::map<std::string, std::string> tags;
  for (const TDAVResponse& response : MultistatusResponses(document)) {
    const std::string_view href = response.HRef();
    // An href "/user/contacts/ann.vcf" is keyed as "ann.vcf". Should two hrefs end in the same
    // name, the later one replaces the earlier.
    if (href.empty() || href.back() == '/') continue;  // the collection itself
    tags[std::string(href.substr(href.rfind('/') + 1))] = response.PropText("getetag");
  }
  return tags;
}

std::map<std::string, std::string> RecordedETags(const TStringList& StateLines) {
  TSyncInfoList state;
  state.LoadFromStrings(StateLines);
  std::map<std::string, std::string> tags;
  // When two state entries share a server id, the later one's tag is kept.
  for (int i = 0; i < state.Count(); ++i) tags[state[i]->idCDRecord] = state[i]->ETag;
  return tags;
}

}  // namespace qb::test
