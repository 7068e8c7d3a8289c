#include "dav/dav_batches.h"

#include "dav/href_resolution.h"
#include "foundation/xml_entities.h"

namespace qb {

std::string MultigetHRefLine(std::string_view HRef) {
  return "    <D:href xmlns:D=\"DAV:\">" + XMLEncode(HRefPath(HRef)) + "</D:href>\r\n";
}

void StopAllBatches(http::TIdWebDAV& HTTP, std::atomic<bool>& CancelMultiget, std::atomic<bool>& CancelStore,
                    TWorkerPool& MultigetThreads, TWorkerPool& StoreThreads) {
  HTTP.Disconnect();
  CancelMultiget = true;
  CancelStore = true;
  MultigetThreads.TerminateAll();
  StoreThreads.TerminateAll();
}

}  // namespace qb
