/*
 * Runs the host and store programs as separate processes with a temporary home and the C locale,
 * and splits their tab-separated output into rows. SetUp starts the server, makes sure a calendar
 * and an address book exist (making both when the server has no default), makes a tasks calendar,
 * and creates the store. Every later store query goes through Store, which puts the store path
 * right after the command and fails the test on a non-zero exit. Folder and item lookups read the
 * rows of "folders" and "items" output by column and skip the header row that starts with ENTRYID.
 * WriteProfile turns folder paths into entry IDs and writes the profile file with CRLF line ends.
 */
#include "tests/e2e/host_fixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "dav/url_helpers.h"

namespace qb::test {
namespace {

// The lines of a program's output split at tabs.
std::vector<std::vector<std::string>> Rows(const std::string& Output) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(Output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace

void HostFixture::SetUp() {
  QB_SKIP_UNLESS_INSTALLED(GetParam());
  server_ = std::make_unique<RealServer>(GetParam());
  account_ = std::make_unique<DavAccount>(*server_);
  // The server's own calendar and address book; Radicale starts without.
  calendar_ = server_->DefaultCalendarURL();
  contacts_ = server_->DefaultAddressbookURL();
  if (calendar_.empty()) {
    calendar_ = account_->MakeCalendar("calendar", "Calendar");
    contacts_ = account_->MakeAddressBook("contacts", "Contacts");
  }
  tasks_ = account_->MakeCalendar("tasks", "Tasks");
  Store({"create"});
}

std::map<std::string, std::string> HostFixture::Env() const {
  // QUILLBRIDGE_HOME points both programs at the test's temporary home.
  return {{"QUILLBRIDGE_HOME", home_.dir()}, {"LC_ALL", "C"}, {"LANG", "C"}};
}

ProgramResult HostFixture::Host(const std::vector<std::string>& Args) { return RunProgram(QB_HOST_PATH, Args, Env()); }

std::unique_ptr<ProgramRun> HostFixture::StartHost(const std::vector<std::string>& Args) {
  return std::make_unique<ProgramRun>(QB_HOST_PATH, Args, Env());
}

std::string HostFixture::Store(std::vector<std::string> Args) {
  // Args must not be empty: {"items", "Contacts"} becomes {"items", <store path>, "Contacts"}.
  Args.insert(Args.begin() + 1, StorePath());
  const ProgramResult result = RunProgram(QB_STORE_PATH, Args, Env());
  EXPECT_EQ(result.Code, 0) << "qbstore " << Args[0] << ": " << result.Err;
  return result.Out;
}

std::string HostFixture::FolderID(const std::string& Path) {
  // "Calendar/Trip" becomes "\Calendar\Trip\", the form listed in the third column.
  std::string wanted = "\\" + Path + "\\";
  for (char& c : wanted)
    if (c == '/') c = '\\';
  for (const auto& row : Rows(Store({"folders"})))
    if (row.size() > 2 && row[2] == wanted) return row[0];
  // The failure is non-fatal: callers go on with an empty ID.
  ADD_FAILURE() << "no folder " << Path;
  return "";
}

std::vector<std::string> HostFixture::FolderPaths() {
  std::vector<std::string> paths;
  for (const auto& row : Rows(Store({"folders"})))
    if (row.size() > 2 && row[0] != "ENTRYID") paths.push_back(row[2]);
  return paths;
}

std::map<std::string, std::string> HostFixture::OutlookIDs(const std::string& Folder) {
  std::map<std::string, std::string> ids;
  for (const auto& row : Rows(Store({"items", Folder})))
    if (row.size() > 4 && row[0] != "ENTRYID") ids[row[4]] = row[0];
  return ids;
}

std::vector<std::string> HostFixture::OutlookTitles(const std::string& Folder) {
  std::vector<std::string> titles;
  for (const auto& row : Rows(Store({"items", Folder})))
    if (row.size() > 4 && row[0] != "ENTRYID") titles.push_back(row[4]);
  std::sort(titles.begin(), titles.end());
  return titles;
}

size_t HostFixture::OutlookItemCount(const std::string& Folder) {
  size_t count = 0;
  for (const auto& row : Rows(Store({"items", Folder})))
    if (!row.empty() && row[0] != "ENTRYID") ++count;
  return count;
}

std::string HostFixture::OutlookItemID(const std::string& Folder, const std::string& Title) {
  const std::map<std::string, std::string> ids = OutlookIDs(Folder);
  if (const auto found = ids.find(Title); found != ids.end()) return found->second;
  ADD_FAILURE() << "no item " << Title << " in " << Folder;
  return "";
}

std::string HostFixture::AddOutlookItem(const std::string& Folder, const std::string& Class,
                                        const std::vector<std::string>& Properties) {
  std::vector<std::string> args{"add", Folder, "--class", Class};
  args.insert(args.end(), Properties.begin(), Properties.end());
  std::string id = Store(args);
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  return id;
}

std::string HostFixture::AddAppointment(const std::string& Folder, const std::string& Title, const std::string& Start,
                                        const std::string& End) {
  return AddOutlookItem(Folder, "IPM.Appointment",
                        {"PR_SUBJECT_W=" + Title, "npAppointmentStart=" + Start, "npAppointmentEnd=" + End});
}

std::string HostFixture::AddContact(const std::string& First, const std::string& Last, const std::string& Company) {
  return AddOutlookItem("Contacts", "IPM.Contact",
                        {"PR_SUBJECT_W=" + First + " " + Last, "PR_GIVEN_NAME_W=" + First, "PR_SURNAME_W=" + Last,
                         "PR_COMPANY_NAME_W=" + Company, "PR_DISPLAY_NAME_W=" + First + " " + Last});
}

void HostFixture::WriteProfile(const std::vector<std::pair<std::string, std::string>>& Calendars,
                               const std::vector<std::pair<std::string, std::string>>& AddressBooks,
                               const std::string& Extra) {
  // Each pair becomes "folderID,key,key", and pairs are joined by '|'; an empty folder path leaves
  // the ID empty. For example, {"tasks","Tasks"} gives "<ID of Tasks>,tasks,tasks".
  auto mappings = [this](const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string text;
    for (const auto& [key, folder] : pairs)
      text += (text.empty() ? "" : "|") + (folder.empty() ? "" : FolderID(folder)) + "," + key + "," + key;
    return text;
  };
  std::ofstream profile(ProfileFile(), std::ios::binary);
  profile << "FileName=" << StorePath() << "\r\nURL=" << account_->ProfileURL() << "\r\n";
  // Login and Password are written only when the server has a user.
  if (!server_->User().empty()) profile << "Login=" << server_->User() << "\r\nPassword=" << server_->Password() << "\r\n";
  // Extra is appended as is, so it must bring its own CRLF line ends.
  profile << "CalSyncInfo=" << mappings(Calendars) << "\r\nABSyncInfo=" << mappings(AddressBooks) << "\r\n" << Extra;
}

void HostFixture::WriteStandardProfile(const std::string& Extra) {
  // The tasks key is the literal "tasks", matching the collection SetUp makes under that key.
  WriteProfile({{CalendarKey(), "Calendar"}, {"tasks", "Tasks"}}, {{Key(contacts_), "Contacts"}}, Extra);
}

// The trailing '/' is dropped first, so ".../user/contacts/" gives "contacts"; the URL must end in
// '/'.
std::string HostFixture::Key(const std::string& URL) { return ExtractLastURLSegment(URL.substr(0, URL.size() - 1)); }

std::string HostFixture::ReadProfile() const {
  std::ifstream in(ProfileFile(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace qb::test
