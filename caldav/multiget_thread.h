#pragma once
// caldav::TMultigetThread: one calendar-multiget REPORT of a batch of resources, sent to the
// calendar's BaseURL on a worker's own connection; the answer goes through the calendar's
// multistatus parser, which updates or creates the events and tasks under the calendar's lock.
// A failed request, an answer that is no multistatus or cannot be read is the worker's failure
// (TDAVWorker::Failed); the calendar records it with the batch's hrefs.

#include <string>
#include <vector>

#include "dav/dav_worker.h"

namespace qb {

class TCDCalendar;

namespace caldav {

class TMultigetThread : public TDAVWorker {
 public:
  static constexpr int kConnectTimeout = 10000;  // ms; the read time-out is the calendar's setting

  TMultigetThread(TCDCalendar& Calendar, std::vector<std::string> HRefs);

  // The REPORT body for these hrefs:
  //
  //   <?xml version="1.0" encoding="utf-8" ?>
  //   <C:calendar-multiget xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
  //     <D:prop>
  //       <D:getetag/>
  //       <D:getlastmodified/>
  //       <C:calendar-data/>
  //     </D:prop>
  //       <D:href xmlns:D="DAV:">/jo/work/a.ics</D:href>
  //   </C:calendar-multiget>
  //
  // Lines end with CR LF, the last has none; each href is XML-escaped.
  static std::string Body(const std::vector<std::string>& HRefs);

 protected:
  void Execute() override;

 private:
  TCDCalendar& FCalendar;
  std::vector<std::string> FHRefs;
};

}  // namespace caldav
}  // namespace qb
