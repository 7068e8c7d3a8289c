#pragma once
// What the pass tests share: an Outlook store with its calendar, task and contact folders, an
// in-process DAV collection on a virtual clock, and runs of a pass over them with the state
// lines, the log of the run and the requests it sent.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "caldav/caldav_client.h"
#include "carddav/addressbook.h"
#include "outlook_store/folders.h"
#include "sync/sync_passes.h"
#include "sync/sync_status.h"
#include "tests/outlook_store/store_fixture.h"
#include "tests/sync/support/fake_dav_server.h"
#include "tests/sync/support/virtual_clock.h"

namespace qb::test {

// 2024-03-01 09:00:00 UTC.
inline std::chrono::system_clock::time_point StartOfTests() {
  return std::chrono::sys_days{std::chrono::year{2024} / 3 / 1} + std::chrono::hours{9};
}

// A VCALENDAR with one VEVENT (or VTODO) of that UID, title and UTC times ("20240105T100000Z"),
// CR LF line ends, and any further lines of the component.
std::string EventText(const std::string& uid, const std::string& title, const std::string& start,
                      const std::string& end, const std::string& more = "");
std::string TaskText(const std::string& uid, const std::string& title, const std::string& due,
                     const std::string& more = "");
// A vCard 3.0 of that UID and name.
std::string ContactText(const std::string& uid, const std::string& first, const std::string& last,
                        const std::string& company, const std::string& more = "");

// The title of a server text: its SUMMARY, else its FN, unescaped.
std::string ServerTitle(const std::string& text);

// The outcome of one run of a pass.
struct PassRun {
  std::vector<TRefusedItem> Refused;
  std::string Log;  // the run's "Sync" log
  std::string Error;  // the message of the exception that ended the pass; '' when none
};

class PassFixture : public qb::testing::StoreFixture {
 protected:
  explicit PassFixture(DavKind kind, bool listsLastModified = true)
      : kind_(kind), server_(kind, [this] { return clock_.Now(); }, listsLastModified) {}

  void SetUp() override;

  // One pass over the collection and the folder of its kind, with a client of its own (as a
  // run makes one); the state lines carry over from run to run.
  PassRun Run(TSyncStatus* status = nullptr);

  // Outlook items, saved at the clock's time; the entry ID.
  TSBinary AddAppointment(const std::string& title, TDateTime startUTC, TDateTime endUTC);
  TSBinary AddTask(const std::string& title, TDateTime dueUTC);
  TSBinary AddContact(const std::string& first, const std::string& last, const std::string& company);
  // Sets the subject (a contact's given name) of an Outlook item, saved at the clock's time.
  void Rename(const TSBinary& id, const std::string& title);
  void DeleteOutlookItem(const TSBinary& id);
  // The subjects (contacts: "given surname") of the folder's items, sorted.
  std::vector<std::string> OutlookTitles() const;
  std::vector<TSBinary> OutlookIDs() const;
  // The first item of that title (as OutlookTitles gives it); fails the test when none.
  TSBinary OutlookID(const std::string& title) const;
  std::vector<std::string> ServerTitles() const;

  // Empties the collection, the folder, Deleted Items and the state.
  void ResetBothSides();

  // The clock moved on (Outlook's and the server's writes take its time).
  void Wait(std::chrono::milliseconds duration) { clock_.Advance(duration); }

  DavKind kind_;
  // Every item of the folder with its title, in table order.
  std::vector<std::pair<std::string, TSBinary>> OutlookItems() const;

  VirtualClock clock_{StartOfTests()};
  FakeDavServer server_;
  TFolderList folders_;
  TFolder* folder_ = nullptr;
  TStringList state_;
};

}  // namespace qb::test
