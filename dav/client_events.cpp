#include "dav/client_events.h"

#include "platform/rtl/text.h"

namespace qb {

void ReportTraffic(const TOnLog& OnLog, const TOnRequestLogged& OnRequestLogged, TObject* Sender,
                   http::TTraffic Kind, const std::string& Text) {
  if (Kind == http::TTraffic::RequestEnd) {
    if (OnRequestLogged) OnRequestLogged(Sender);
  } else if (OnLog) {
    // Most traffic is UTF-8 already and goes on without a copy.
    if (IsValidUtf8(Text))
      OnLog(Sender, Text);
    else
      OnLog(Sender, BytesToUtf8(Text));
  }
}

}  // namespace qb
