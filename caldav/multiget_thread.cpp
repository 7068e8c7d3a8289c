/*
 * Fetches one batch of calendar resources by a calendar-multiget REPORT and hands the answer to
 * the calendar's multistatus parser. Body builds the request asking for each href's etag,
 * last-modified time and calendar data; Execute sends it to the calendar's BaseURL, checks the
 * status, then parses unless the worker or the calendar's multiget was cancelled.
 */
#include "caldav/multiget_thread.h"

#include "caldav/caldav_client.h"
#include "dav/dav_batches.h"
#include "dav/multistatus.h"

namespace qb::caldav {

TMultigetThread::TMultigetThread(TCDCalendar& Calendar, std::vector<std::string> HRefs)
    : TDAVWorker(Calendar.HTTP(), Calendar.ProxySettings(), kConnectTimeout, Calendar.MultigetReadTimeout),
      FCalendar(Calendar),
      FHRefs(std::move(HRefs)) {}

std::string TMultigetThread::Body(const std::vector<std::string>& HRefs) {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
      "<C:calendar-multiget xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
      "  <D:prop>\r\n"
      "    <D:getetag/>\r\n"
      "    <D:getlastmodified/>\r\n"
      "    <C:calendar-data/>\r\n"
      "  </D:prop>\r\n";
  for (const std::string& href : HRefs) body += MultigetHRefLine(href);
  return body + "</C:calendar-multiget>";
}

void TMultigetThread::Execute() {
  CheckTerminated();
  // A multiget cut short by the server is a failure like any other: its resources are missing.
  std::string answer = TCDCalendar::SendXML(FHTTP, "REPORT", FCalendar.BaseURL(), Body(FHRefs));
  RequireMultistatus(FHTTP.Response().Status);
  // Checked after the request returns, so a cancel during a slow answer still keeps its items from
  // being applied.
  if (Terminated() || FCalendar.FCancelMultiget) return;
  std::string collect = "none";
  // The answer is moved in, as nothing here reads it afterwards; failures of single resources land
  // in FResourceFailures.
  FCalendar.ParseMultistatus({}, std::move(answer), true, 0, collect, &FResourceFailures, FHTTP.Response().URL);
}

}  // namespace qb::caldav
