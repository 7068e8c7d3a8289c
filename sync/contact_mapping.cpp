#include "sync/contact_mapping.h"

#include "carddav/contact.h"
#include "platform/rtl/exception.h"

namespace qb {

// A first cut that lets the passes build; the mapping itself follows.

mapi::SPropTagArray InitContactPropTags(TMsgStore&) { return {}; }

void CopyContactToCDContact(TMsgStore&, const std::shared_ptr<mapi::IMAPIFolder>&, const TSBinary&, TCDContact&) {
  throw Exception("CopyContactToCDContact: not built yet");
}

std::string CopyCDContactToContact(TCDContact&, TMsgStore&, const std::shared_ptr<mapi::IMAPIFolder>&,
                                   const TSBinary*) {
  throw Exception("CopyCDContactToContact: not built yet");
}

void ReadContactCompareInfo(const std::shared_ptr<mapi::IMAPIFolder>&, const TSBinary&, TCompareInfo&) {
  throw Exception("ReadContactCompareInfo: not built yet");
}

bool SameContact(const TCompareInfo&, const TCDContact&) { return false; }

}  // namespace qb
