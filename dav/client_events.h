#pragma once
// The events through which a DAV client (CalDAV or CardDAV) reports to its owner.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/string_list.h"

namespace qb {

// Receives one block of HTTP traffic as one line (the log's Add).
using TOnLog = std::function<void(TObject* Sender, const std::string& Text)>;
// Progress of a batch: Current of Total finished; setting Cancel stops the batch.
using TStoreProgressEvent =
    std::function<void(TObject* Sender, uint32_t Current, uint32_t Total, bool& Cancel)>;

}  // namespace qb
