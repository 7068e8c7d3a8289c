#pragma once
// What the end-to-end tests of qb-host put around it, as a user's machine has it: a home folder
// (QUILLBRIDGE_HOME) with an Outlook store made by qbstore, a real server (the test's
// parameter) with a calendar, a task list and an address book, and a profile that maps them to
// the store's Calendar, Tasks and Contacts folders, written as the wizard writes it. The
// programs are run as a user runs them; the server is read and written as another client does.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/dav_account.h"
#include "tests/e2e/end_to_end_fixture.h"
#include "tests/e2e/program_run.h"
#include "tests/platform/mapi/temp_home.h"
#include "tests/support/real_server.h"

namespace qb::test {

class HostFixture : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override;

  // The programs, with the home and the C locale (English texts).
  ProgramResult Host(const std::vector<std::string>& Args);
  std::unique_ptr<ProgramRun> StartHost(const std::vector<std::string>& Args);
  // qbstore COMMAND STORE ARGUMENTS... on the store; fails the test when it fails.
  std::string Store(std::vector<std::string> Args);

  // The entry ID of the store's folder of that path ("Calendar", "Calendar/Trip").
  std::string FolderID(const std::string& Path);
  // The paths of the store's folders ("\Deleted Items\Trip\").
  std::vector<std::string> FolderPaths();
  // The subjects of a folder's items, sorted.
  std::vector<std::string> OutlookTitles(const std::string& Folder);
  // How many items a folder holds, those without a subject too.
  size_t OutlookItemCount(const std::string& Folder);
  // The entry ID of the folder's item with that subject; fails the test when there is none.
  std::string OutlookItemID(const std::string& Folder, const std::string& Title);
  // The entry IDs of a folder's items by subject.
  std::map<std::string, std::string> OutlookIDs(const std::string& Folder);
  // A new Outlook item with these properties; its key.
  std::string AddOutlookItem(const std::string& Folder, const std::string& Class,
                             const std::vector<std::string>& Properties);
  std::string AddAppointment(const std::string& Folder, const std::string& Title, const std::string& Start,
                             const std::string& End);
  std::string AddContact(const std::string& First, const std::string& Last, const std::string& Company);

  // The profile file, mapping each (collection key, folder path) pair; Extra lines are added.
  void WriteProfile(const std::vector<std::pair<std::string, std::string>>& Calendars,
                    const std::vector<std::pair<std::string, std::string>>& AddressBooks,
                    const std::string& Extra = "");
  // The standard mappings: calendar, tasks and contacts to Calendar, Tasks and Contacts.
  void WriteStandardProfile(const std::string& Extra = "");
  std::string ProfileFile() const { return home_.File("Work.ini"); }
  std::string ReadProfile() const;

  std::string Home() const { return home_.dir(); }
  std::string StorePath() const { return home_.File("outlook.qbs"); }
  std::map<std::string, std::string> Env() const;

  std::unique_ptr<RealServer> server_;
  std::unique_ptr<DavAccount> account_;
  // A collection's key: the last segment of its URL.
  static std::string Key(const std::string& URL);
  std::string CalendarKey() const { return Key(calendar_); }

  std::string calendar_, tasks_, contacts_;  // the collections' URLs

 private:
  qb::testing::TempHome home_;
};

}  // namespace qb::test
