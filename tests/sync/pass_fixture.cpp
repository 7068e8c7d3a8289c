/*
 * Builds iCalendar and vCard texts for tests, reads titles back out of server bodies, and runs
 * sync passes between a MAPI store folder and the fake collection. SetUp loads the store's
 * folders, registers the deleted-items folder and picks the default calendar or contacts folder by
 * kind. Run then syncs that folder against the server's collection URL with the kept sync state
 * and returns the refusal result, any exception text and the sync log. The store-side helpers
 * create, rename and delete messages directly through MAPI. OutlookItems and ServerTitles read
 * each side back as sorted titles that tests compare.
 */
#include "tests/sync/pass_fixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "foundation/log.h"
#include "outlook_store/mapi_props.h"
#include "platform/rtl/exception.h"
#include "sync/sync_log.h"
#include "tests/platform/mapi/store_test_util.h"

namespace qb::test {

using namespace mapi;

namespace {

// The component must end in CRLF itself, since END:VCALENDAR is appended straight after it.
std::string Calendar(const std::string& component) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other client//EN\r\n" + component + "END:VCALENDAR\r\n";
}

// Reads as bytes so CRLF line ends survive; a file that cannot be opened yields empty text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of the first line of that name in a text, unfolded lines assumed.
std::string LineValue(const std::string& text, const std::string& name) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A prefix test at position 0: "SUMMARY:" does not match "SUMMARYX:", nor a line with
    // parameters such as "SUMMARY;LANGUAGE=en:".
    if (line.rfind(name + ":", 0) != 0) continue;
    std::string value;
    for (size_t i = name.size() + 1; i < line.size(); ++i) {
      // The character after a backslash is kept as it stands: "a\,b" gives "a,b", and "\n" gives
      // the letter n, not a line break. A lone backslash at the end of the line is kept.
      if (line[i] == '\\' && i + 1 < line.size()) ++i;  // TEXT escapes (backslash, then the character)
      value += line[i];
    }
    return value;
  }
  // No such line gives "", which ServerTitle reads as absent.
  return {};
}

}  // namespace

// DTSTAMP is fixed so equal arguments give equal texts; start and end are raw iCalendar values,
// and more must be whole CRLF-ended lines.
std::string EventText(const std::string& uid, const std::string& title, const std::string& start,
                      const std::string& end, const std::string& more) {
  return Calendar("BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:" + title +
                  "\r\nDTSTART:" + start + "\r\nDTEND:" + end + "\r\n" + more + "END:VEVENT\r\n");
}

std::string TaskText(const std::string& uid, const std::string& title, const std::string& due,
                     const std::string& more) {
  return Calendar("BEGIN:VTODO\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:" + title + "\r\nDUE:" +
                  due + "\r\n" + more + "END:VTODO\r\n");
}

// With ("Ann", "Lee", "X") this gives FN:Ann Lee and N:Lee;Ann;;; so FN matches the
// given-plus-surname title that OutlookItems builds for contacts.
std::string ContactText(const std::string& uid, const std::string& first, const std::string& last,
                        const std::string& company, const std::string& more) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + first + " " + last + "\r\nN:" + last + ";" +
         first + ";;;\r\nORG:" + company + "\r\n" + more + "END:VCARD\r\n";
}

// Events and tasks carry SUMMARY and cards carry FN, so one reader serves both kinds.
std::string ServerTitle(const std::string& text) {
  const std::string summary = LineValue(text, "SUMMARY");
  return summary.empty() ? LineValue(text, "FN") : summary;
}

void PassFixture::SetUp() {
  // The base setup runs first because folders_ is loaded from store_.
  StoreFixture::SetUp();
  folders_.Load(store_.get(), true);
  const int deleted = folders_.IndexOfDefaultFolder(olFolderDeletedItems);
  folders_.SetDeletedItems(folders_[deleted]->Folder());
  // Tasks are also written into this folder when the kind is Calendar, since AddTask uses folder_.
  folder_ = folders_.FindDefaultFolder(kind_ == DavKind::Calendar ? olFolderCalendar : olFolderContacts);
}

// Counts are reset first so that the server's counts afterwards cover this pass alone. An
// exception is kept in run.Error rather than failing the test, so tests can assert on it.
PassRun PassFixture::Run(TSyncStatus* status) {
  TQuietSyncStatus quiet;
  TSyncStatus& use = status ? *status : quiet;
  PassRun run;
  server_.ResetCounts();
  try {
    if (kind_ == DavKind::AddressBook) {
      TCDAddressbook addrBook;
      addrBook.SetBaseURL(server_.CollectionURL());
      addrBook.OnLog = [](TObject*, const std::string& text) { SyncLog(text); };
      run.Refused = SyncAddrBook(addrBook, *folder_, state_, use);
    } else {
      TCDCalendar calendar;
      calendar.SetBaseURL(server_.CollectionURL());
      calendar.SetDefaultTimeZone(nullptr);
      calendar.OnLog = [](TObject*, const std::string& text) { SyncLog(text); };
      run.Refused = SyncCalendar(calendar, *folder_, state_, use);
    }
  } catch (const std::exception& e) {
    run.Error = e.what();
  }
  // The log is closed before it is read back, and freed afterwards so the next Run writes a log of
  // its own.
  if (TLog* log = SyncLogFile()) {
    log->Close();
    run.Log = ReadFile(log->FileName());
  }
  FreeSyncLog();
  return run;
}

void PassFixture::ResetBothSides() {
  // Resources returns a copy, so Remove can erase entries while this loop runs.
  for (const auto& [name, resource] : server_.Resources()) server_.Remove(name);
  folder_->Folder()->EmptyFolder(0, nullptr, 0);
  // Deleted items are emptied too, and the state is cleared, so the next pass starts with no pairs
  // on either side.
  folders_.FindDefaultFolder(olFolderDeletedItems)->Folder()->EmptyFolder(0, nullptr, 0);
  state_.Clear();
}

// The named start and end properties are resolved through the store; Save comes before EntryIdOf
// so the returned ID names a saved message.
TSBinary PassFixture::AddAppointment(const std::string& title, TDateTime startUTC, TDateTime endUTC) {
  std::shared_ptr<IMessage> message;
  CheckMAPIResult(folder_->Folder()->CreateMessage(nullptr, 0, message));
  TMAPIProps props(message);
  props.SetProp(PR_MESSAGE_CLASS_W, "IPM.Appointment");
  props.SetProp(PR_SUBJECT_W, title);
  props.SetDateTimeProp(store_->GetPropertyID(npAppointmentStart), startUTC);
  props.SetDateTimeProp(store_->GetPropertyID(npAppointmentEnd), endUTC);
  props.Save();
  return qb::testing::EntryIdOf(message);
}

TSBinary PassFixture::AddTask(const std::string& title, TDateTime dueUTC) {
  std::shared_ptr<IMessage> message;
  CheckMAPIResult(folder_->Folder()->CreateMessage(nullptr, 0, message));
  TMAPIProps props(message);
  props.SetProp(PR_MESSAGE_CLASS_W, "IPM.Task");
  props.SetProp(PR_SUBJECT_W, title);
  props.SetDateTimeProp(store_->GetPropertyID(npTaskDueDate), dueUTC);
  props.Save();
  return qb::testing::EntryIdOf(message);
}

TSBinary PassFixture::AddContact(const std::string& first, const std::string& last, const std::string& company) {
  std::shared_ptr<IMessage> message;
  CheckMAPIResult(folder_->Folder()->CreateMessage(nullptr, 0, message));
  TMAPIProps props(message);
  props.SetProp(PR_MESSAGE_CLASS_W, "IPM.Contact");
  props.SetProp(PR_GIVEN_NAME_W, first);
  props.SetProp(PR_SURNAME_W, last);
  props.SetProp(PR_COMPANY_NAME_W, company);
  props.Save();
  return qb::testing::EntryIdOf(message);
}

void PassFixture::Rename(const TSBinary& id, const std::string& title) {
  auto message = qb::testing::Open<IMessage>(store_->MsgStore(), id);
  TMAPIProps props(message);
  // For contacts only the given name changes, so the title that OutlookItems reads becomes the new
  // title, a space and the old surname.
  props.SetProp(kind_ == DavKind::AddressBook ? PR_GIVEN_NAME_W : PR_SUBJECT_W, title);
  props.Save();
}

void PassFixture::DeleteOutlookItem(const TSBinary& id) {
  CheckMAPIResult(folder_->Folder()->DeleteMessages({id}, 0, nullptr, 0));
}

std::vector<TSBinary> PassFixture::OutlookIDs() const {
  std::vector<TSBinary> ids;
  for (const auto& [title, id] : OutlookItems()) ids.push_back(id);
  return ids;
}

std::vector<std::pair<std::string, TSBinary>> PassFixture::OutlookItems() const {
  std::shared_ptr<IMAPITable> table;
  folder_->Folder()->GetContentsTable(0, table);
  std::vector<std::pair<std::string, TSBinary>> items;
  // All four columns are asked for whatever the kind; row[0] to row[3] follow this column order.
  for (auto& row : qb::testing::AllRows(table, {PR_SUBJECT_W, PR_GIVEN_NAME_W, PR_SURNAME_W, PR_ENTRYID})) {
    const std::string title = kind_ == DavKind::AddressBook ? PropValueToWide(row[1]) + " " + PropValueToWide(row[2])
                                                            : PropValueToWide(row[0]);
    // std::get throws std::bad_variant_access if the entry-ID column holds no binary value.
    items.emplace_back(title, std::get<Binary>(row[3].Value));
  }
  return items;
}

std::vector<std::string> PassFixture::OutlookTitles() const {
  std::vector<std::string> titles;
  for (const auto& [title, id] : OutlookItems()) titles.push_back(title);
  // Sorted so the list compares equal to ServerTitles whatever order each side lists items in.
  std::sort(titles.begin(), titles.end());
  return titles;
}

TSBinary PassFixture::OutlookID(const std::string& title) const {
  for (const auto& [itemTitle, id] : OutlookItems())
    if (itemTitle == title) return id;
  // A nonfatal failure: the test goes on with an empty ID.
  ADD_FAILURE() << "no Outlook item " << title;
  return {};
}

std::vector<std::string> PassFixture::ServerTitles() const {
  std::vector<std::string> titles;
  // The title comes from the body through ServerTitle, so a resource with neither SUMMARY nor FN
  // lists as "".
  for (const auto& [name, resource] : server_.Resources()) titles.push_back(ServerTitle(resource.Body));
  std::sort(titles.begin(), titles.end());
  return titles;
}

}  // namespace qb::test
