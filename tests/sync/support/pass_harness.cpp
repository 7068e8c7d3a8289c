/*
 * Runs synchronisation passes for tests. Attach stores pointers to the store, folder list and
 * collection, along with the credentials, and picks the folder for the pass's kind. Each RunPass
 * then builds a fresh client of that kind and runs one pass against the collection, with the state
 * lines carried in state_. It returns the refusals, any exception message and the text of the
 * run's sync log. The other methods create, rename, delete and list Outlook items through MAPI
 * properties and list the server's titles. Attach must come first, since every other method goes
 * through the pointers it sets.
 */
#include "tests/sync/support/pass_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "caldav/caldav_client.h"
#include "carddav/addressbook.h"
#include "foundation/log.h"
#include "outlook_store/mapi_props.h"
#include "platform/rtl/exception.h"
#include "sync/sync_log.h"
#include "tests/platform/mapi/store_test_util.h"

namespace qb::test {

using namespace mapi;

namespace {

// An unopened file gives an empty string, since nothing can be streamed out of its buffer.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A client of the kind as a run sets it up, its traffic in the run's log.
template <class TClient>
void Configure(TClient& Client, const std::string& URL, const std::string& User, const std::string& Password) {
  // Sets the base URL and credentials, and routes the client's log lines into SyncLog so they
  // reach the log file that RunPass reads back after the pass.
  Client.SetBaseURL(URL);
  Client.SetUserName(User);
  Client.SetPassword(Password);
  Client.OnLog = [](TObject*, const std::string& text) { SyncLog(text); };
}

}  // namespace

void PassHarness::Attach(DavKind Kind, TMsgStore& Store, TFolderList& Folders, TestCollection& Collection,
                         const std::string& User, const std::string& Password) {
  // Only addresses are kept, so Store, Folders and Collection must outlive every later call on the
  // harness.
  passKind_ = Kind;
  outlookStore_ = &Store;
  folderList_ = &Folders;
  collection_ = &Collection;
  user_ = User;
  password_ = Password;
  // The store must have a default Deleted Items folder, as the lookup's result is used directly.
  Folders.SetDeletedItems(Folders.FindDefaultFolder(olFolderDeletedItems)->Folder());
  // The Calendar kind uses the default calendar folder; every other kind uses the default contacts
  // folder.
  folder_ = Folders.FindDefaultFolder(Kind == DavKind::Calendar ? olFolderCalendar : olFolderContacts);
}

PassRun PassHarness::RunPass(TSyncStatus* status) {
  // Without a status from the caller, a quiet one local to this call receives the progress
  // reports.
  TQuietSyncStatus quiet;
  TSyncStatus& use = status ? *status : quiet;
  PassRun run;
  // Counts are reset first so that Count after the run sees only this pass's requests, which
  // ExpectQuiet depends on.
  collection_->ResetCounts();
  collection_->BeforeRun();
  try {
    if (passKind_ == DavKind::AddressBook) {
      TCDAddressbook addrBook;
      Configure(addrBook, collection_->URL(), user_, password_);
      run.Refused = SyncAddrBook(addrBook, *folder_, state_, use);
    } else {
      TCDCalendar calendar;
      Configure(calendar, collection_->URL(), user_, password_);
      calendar.SetDefaultTimeZone(nullptr);
      // Only a nonzero multigetReadTimeout_ replaces the client's own multiget read time-out.
      if (multigetReadTimeout_ != 0) calendar.MultigetReadTimeout = multigetReadTimeout_;
      run.Refused = SyncCalendar(calendar, *folder_, state_, use);
    }
  } catch (const std::exception& e) {
    run.Error = e.what();
  }
  // The log is closed before its file is read back, and FreeSyncLog follows on every path, whether
  // or not a log was open.
  if (TLog* log = SyncLogFile()) {
    log->Close();
    run.Log = ReadFile(log->FileName());
  }
  FreeSyncLog();
  collection_->AfterRun();
  return run;
}

PassRun PassHarness::Sync(TSyncStatus* status) {
  PassRun run = RunPass(status);
  // An empty error means the pass completed; otherwise the failure message carries the run's log.
  EXPECT_EQ(run.Error, "") << run.Log;
  return run;
}

void PassHarness::ExpectQuiet() {
  // A quiet pass makes exactly one PROPFIND, no REPORT, PUT or DELETE, and leaves the state text
  // as it was before.
  const std::string before = state_.Text();
  const PassRun run = Sync();
  EXPECT_EQ(collection_->Count("PROPFIND"), 1) << run.Log;
  EXPECT_EQ(collection_->Count("REPORT") + collection_->Count("PUT") + collection_->Count("DELETE"), 0) << run.Log;
  EXPECT_EQ(state_.Text(), before);
}

void PassHarness::ResetBothSides() {
  // Clears the server side, the pass folder, Deleted Items and the state, so the next pass has
  // neither items nor memory of earlier ones.
  for (const auto& [name, body] : collection_->Bodies()) collection_->Remove(name);
  folder_->Folder()->EmptyFolder(0, nullptr, 0);
  folderList_->FindDefaultFolder(olFolderDeletedItems)->Folder()->EmptyFolder(0, nullptr, 0);
  state_.Clear();
}

TSBinary PassHarness::AddItem(const std::string& messageClass, const std::function<void(TMAPIProps&)>& Fill) {
  std::shared_ptr<IMessage> message;
  CheckMAPIResult(folder_->Folder()->CreateMessage(nullptr, 0, message));
  TMAPIProps props(message);
  // The message class is set before Fill, so Fill may overwrite it; Save commits every property,
  // and the entry ID is taken after it.
  props.SetProp(PR_MESSAGE_CLASS_W, messageClass);
  Fill(props);
  props.Save();
  return qb::testing::EntryIdOf(message);
}

TSBinary PassHarness::AddAppointment(const std::string& title, TDateTime startUTC, TDateTime endUTC) {
  return AddItem("IPM.Appointment", [&](TMAPIProps& props) {
    props.SetProp(PR_SUBJECT_W, title);
    // Named appointment properties are resolved to property IDs through the store before they are
    // set.
    props.SetDateTimeProp(outlookStore_->GetPropertyID(npAppointmentStart), startUTC);
    props.SetDateTimeProp(outlookStore_->GetPropertyID(npAppointmentEnd), endUTC);
  });
}

TSBinary PassHarness::AddTask(const std::string& title, TDateTime dueUTC) {
  return AddItem("IPM.Task", [&](TMAPIProps& props) {
    props.SetProp(PR_SUBJECT_W, title);
    props.SetDateTimeProp(outlookStore_->GetPropertyID(npTaskDueDate), dueUTC);
  });
}

TSBinary PassHarness::AddContact(const std::string& first, const std::string& last, const std::string& company) {
  return AddItem("IPM.Contact", [&](TMAPIProps& props) {
    props.SetProp(PR_GIVEN_NAME_W, first);
    props.SetProp(PR_SURNAME_W, last);
    props.SetProp(PR_COMPANY_NAME_W, company);
  });
}

void PassHarness::Rename(const TSBinary& id, const std::string& title) {
  auto message = qb::testing::Open<IMessage>(outlookStore_->MsgStore(), id);
  TMAPIProps props(message);
  // A contact is renamed through its given name because OutlookItems titles contacts as "given
  // surname": renaming contact Bob Lee to "Ann" gives "Ann Lee".
  props.SetProp(passKind_ == DavKind::AddressBook ? PR_GIVEN_NAME_W : PR_SUBJECT_W, title);
  props.Save();
}

void PassHarness::DeleteOutlookItem(const TSBinary& id) {
  CheckMAPIResult(folder_->Folder()->DeleteMessages({id}, 0, nullptr, 0));
}

std::vector<TSBinary> PassHarness::OutlookIDs() const {
  std::vector<TSBinary> ids;
  for (const auto& [title, id] : OutlookItems()) ids.push_back(id);
  return ids;
}

std::vector<std::pair<std::string, TSBinary>> PassHarness::OutlookItems() const {
  std::shared_ptr<IMAPITable> table;
  folder_->Folder()->GetContentsTable(0, table);
  std::vector<std::pair<std::string, TSBinary>> items;
  // All three name columns are read for each row, and the kind picks which ones count: an address
  // book joins given name and surname with a space, every other kind uses the subject.
  for (auto& row : qb::testing::AllRows(table, {PR_SUBJECT_W, PR_GIVEN_NAME_W, PR_SURNAME_W, PR_ENTRYID})) {
    const std::string title = passKind_ == DavKind::AddressBook ? PropValueToWide(row[1]) + " " + PropValueToWide(row[2])
                                                            : PropValueToWide(row[0]);
    items.emplace_back(title, std::get<Binary>(row[3].Value));
  }
  return items;
}

std::vector<std::string> PassHarness::OutlookTitles() const {
  std::vector<std::string> titles;
  for (const auto& [title, id] : OutlookItems()) titles.push_back(title);
  // Sorted so that tests can compare against a sorted list whatever the table order is.
  std::sort(titles.begin(), titles.end());
  return titles;
}

TSBinary PassHarness::OutlookID(const std::string& title) const {
  // Searches in table order, so with duplicate titles the first one wins.
  for (const auto& [itemTitle, id] : OutlookItems())
    if (itemTitle == title) return id;
  // A missing title fails the test without stopping it, and an empty ID is returned.
  ADD_FAILURE() << "no Outlook item " << title;
  return {};
}

std::vector<std::string> PassHarness::ServerTitles() const {
  std::vector<std::string> titles;
  // Each body's title comes from ServerTitle: SUMMARY for events and tasks, the N name for
  // contacts.
  for (const auto& [name, body] : collection_->Bodies()) titles.push_back(ServerTitle(body));
  std::sort(titles.begin(), titles.end());
  return titles;
}

}  // namespace qb::test
