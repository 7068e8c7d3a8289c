#pragma once
// The events through which a DAV client (CalDAV or CardDAV) reports to its owner.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/http/web_dav.h"
#include "platform/rtl/string_list.h"

namespace qb {

// Receives one block of HTTP traffic as one line (the log's Add).
using TOnLog = std::function<void(TObject* Sender, const std::string& Text)>;
// Called after the last line of each request's traffic, whether the request succeeded or not:
// a log that buffers the lines writes them out here, so that it is whole up to the last request
// that ended when it is read after a crash.
using TOnRequestLogged = std::function<void(TObject* Sender)>;

// Hands what a client's connection reports of its traffic to the client's events: a block as
// one line of UTF-8 (bytes that are not UTF-8 read as Windows-1252), the end of a request as such.
void ReportTraffic(const TOnLog& OnLog, const TOnRequestLogged& OnRequestLogged, TObject* Sender,
                   http::TTraffic Kind, const std::string& Text);
// Progress of a batch: Current of Total finished; setting Cancel stops the batch.
using TStoreProgressEvent =
    std::function<void(TObject* Sender, uint32_t Current, uint32_t Total, bool& Cancel)>;

}  // namespace qb
