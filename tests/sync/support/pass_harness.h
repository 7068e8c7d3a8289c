#pragma once
// What the pass tests share, here and in the end-to-end tests: an Outlook folder of a store, a
// server collection (test_collection.h), and runs of the pass of that kind over them with the
// state lines carried from run to run, the log of each run and the refusals it reported.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/date_time.h"
#include "outlook_store/folders.h"
#include "outlook_store/mapi_props.h"
#include "platform/rtl/string_list.h"
#include "sync/sync_passes.h"
#include "sync/sync_status.h"
#include "tests/sync/support/resource_text.h"
#include "tests/sync/support/test_collection.h"

namespace qb::test {

// 2024-01-05 10:00 and 11:00 UTC, times for items.
constexpr TDateTime kTen = 45296 + 10.0 / 24;
constexpr TDateTime kEleven = 45296 + 11.0 / 24;

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The outcome of one run of a pass.
struct PassRun {
  std::vector<TRefusedItem> Refused;
  std::string Log;    // the run's "Sync" log
  std::string Error;  // the message of the exception that ended the pass; '' when none
};

class PassHarness {
 public:
  // The default folder of the kind in Folders, synchronised with Collection.
  void Attach(DavKind Kind, TMsgStore& Store, TFolderList& Folders, TestCollection& Collection,
              const std::string& User = "", const std::string& Password = "");

  // One pass with a client of its own, as a run makes one.
  PassRun RunPass(TSyncStatus* status = nullptr);
  // A pass that must complete.
  PassRun Sync(TSyncStatus* status = nullptr);
  // A pass with nothing to do: one listing, nothing fetched or written, the same state.
  void ExpectQuiet();

  // Outlook items, saved at the clock's time; the entry ID.
  TSBinary AddAppointment(const std::string& title, TDateTime startUTC, TDateTime endUTC);
  TSBinary AddTask(const std::string& title, TDateTime dueUTC);
  TSBinary AddContact(const std::string& first, const std::string& last, const std::string& company);
  // Sets the subject (a contact's given name) of an Outlook item.
  void Rename(const TSBinary& id, const std::string& title);
  void DeleteOutlookItem(const TSBinary& id);
  // Every item of the folder with its title (contacts: "given surname"), in table order.
  std::vector<std::pair<std::string, TSBinary>> OutlookItems() const;
  std::vector<std::string> OutlookTitles() const;  // sorted
  std::vector<TSBinary> OutlookIDs() const;
  // The first item of that title; fails the test when none.
  TSBinary OutlookID(const std::string& title) const;
  // The titles of the collection's resources, sorted.
  std::vector<std::string> ServerTitles() const;
  // Empties the collection, the folder, Deleted Items and the state.
  void ResetBothSides();

  DavKind Kind() const { return passKind_; }
  TestCollection& Collection() const { return *collection_; }
  TFolder& Folder() const { return *folder_; }
  const TStringList& State() const { return state_; }

 protected:
  // A new item of that message class in the folder, with the properties Fill sets.
  TSBinary AddItem(const std::string& messageClass, const std::function<void(TMAPIProps&)>& Fill);

  DavKind passKind_ = DavKind::Calendar;
  TMsgStore* outlookStore_ = nullptr;
  TFolderList* folderList_ = nullptr;
  TFolder* folder_ = nullptr;
  TestCollection* collection_ = nullptr;
  std::string user_, password_;
  TStringList state_;
  // The read time-out of the calendar's multiget workers (ms); 0: the client's own.
  int multigetReadTimeout_ = 0;
};

}  // namespace qb::test
