// The run of one profile and its collection mapping step, in process, against Radicale, Xandikos
// and Cyrus on loopback: new collections and the folders dialog, collections and folders that
// disappear, mappings moved or pointed elsewhere, an appointment moved between mapped folders,
// the wrong store, a server's internal error, a refused login, Cancel, one run at a time, and
// stores of an Outlook profile.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "addin/folders_dialog.h"
#include "addin/status.h"
#include "addin/sync_commands.h"
#include "caldav/caldav_client.h"
#include "foundation/data_dir.h"
#include "foundation/lang.h"
#include "outlook_store/folders.h"
#include "outlook_store/mapi_props.h"
#include "outlook_store/mapi_session.h"
#include "platform/ui/headless.h"
#include "platform/win/shell.h"
#include "sync/item_pass.h"
#include "sync/sync_run.h"
#include "sync/sync_state.h"
#include "tests/e2e/dav_account.h"
#include "tests/e2e/end_to_end_fixture.h"
#include "tests/e2e/program_run.h"
#include "tests/platform/mapi/store_test_util.h"
#include "tests/platform/mapi/temp_home.h"
#include "tests/sync/support/resource_text.h"

namespace qb {
namespace {

using test::Contains;
using test::EventText;
using test::ServerKind;
using Titles = std::vector<std::string>;

// The file keeps LastSync in whole seconds.
constexpr double kOneSecond = 1.0 / 86400;

// Whether a run's log shows the listing of the collection of that key sent from a thread other
// than the run's ("hh:mm:ss.mmm  4711  PROPFIND ..."): read ahead, not asked for by its pass.
bool ListedAhead(const std::string& log, const std::string& key) {
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const size_t request = line.find("  PROPFIND ");
    if (request != std::string::npos && request > 12 && line.find("/" + key + "/ HTTP/1.1") != std::string::npos)
      return true;
  }
  return false;
}

// What one run ended with.
struct RunResult {
  bool Completed = false;
  std::string Error;  // the message of a raised failure
  std::vector<TRefusedItem> Refused;
  std::string Log;  // the run's Sync log
};

class ProfileRun : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override {
    QB_SKIP_UNLESS_INSTALLED(GetParam());
    SetDataDir(home_.dir());
    SetLanguageFile("");
    ASSERT_TRUE(InitLanguages(std::string(QB_SOURCE_DIR) + "/resources/languages/"));
    win::SetMessageBoxSink([this](const win::TMessageBoxRequest& r) {
      boxes_.push_back(r);
      return win::IDOK;
    });
    StartMAPISession("QuillbridgeProfile");
    store_ = std::make_unique<TMsgStore>(MAPISession, home_.File("outlook.qbs"), true, "", false);
    server_ = std::make_unique<test::RealServer>(GetParam());
    account_ = std::make_unique<test::DavAccount>(*server_);
    // Xandikos starts with a calendar and an address book; the tests make their own. Cyrus
    // refuses to delete its default calendar and makes its default address book again at the
    // next login: there the profile starts with both mapped to no folder, as a user leaves them
    // in the folders dialog, so that they bring no dialog of their own.
    if (GetParam() == ServerKind::Xandikos) {
      account_->Remove(server_->DefaultCalendarURL());
      account_->Remove(server_->DefaultAddressbookURL());
    }
    if (GetParam() == ServerKind::Cyrus) {
      defaultCalendar_ = CollectionNameFromURL(server_->DefaultCalendarURL());
      AddUnsynchronisedDefaults();
      const std::string addrBook = CollectionNameFromURL(server_->DefaultAddressbookURL());
      params_.AddrBooksSyncInfo.Add("," + addrBook + "," + addrBook);
    }
    params_.Name = "Work";
    params_.FileName = home_.File("outlook.qbs");
    params_.URL = account_->ProfileURL();
    params_.Login = server_->User();
    params_.Password = server_->Password();
    // A run works from its profile's file, as every run the add-in starts does.
    params_.Save();
  }
  void TearDown() override {
    store_.reset();
    if (MAPISessionCount() > 0) StopMAPISession(true);
    win::SetMessageBoxSink({});
  }

  // A folder of the store by its path ("Calendar", "Calendar/Trip", "Deleted Items/Trip"); null
  // when there is none.
  TFolder* Folder(const std::string& path) {
    folders_.Load(store_.get(), true);
    std::string wanted = "\\" + path + "\\";
    std::replace(wanted.begin(), wanted.end(), '/', '\\');
    for (int i = 0; i < folders_.Count(); ++i)
      if (folders_[i]->Path() == wanted) return folders_[i];
    return nullptr;
  }
  std::string Key(const std::string& path) { return Folder(path)->FolderIDStr(); }
  // Deletes a folder as a user does: into Deleted Items, or for good.
  void DeleteFolder(const std::string& path, bool forGood) {
    const std::string key = Key(path);
    if (!forGood) folders_.SetDeletedItems(folders_[folders_.IndexOfDefaultFolder(olFolderDeletedItems)]->Folder());
    folders_.Delete(folders_.IndexOfFolder(key));
  }
  TFolder* NewFolder(const std::string& parent, const std::string& name) {
    return Folder(parent)->CreateFolder(name, itAppointment);
  }
  Titles OutlookTitles(const std::string& path) {
    Titles titles = qb::testing::Subjects(Folder(path)->Folder());
    std::sort(titles.begin(), titles.end());
    return titles;
  }
  void AddAppointment(const std::string& path, const std::string& title) {
    std::shared_ptr<mapi::IMessage> message;
    CheckMAPIResult(Folder(path)->Folder()->CreateMessage(nullptr, 0, message));
    TMAPIProps props(message);
    props.SetProp(mapi::PR_MESSAGE_CLASS_W, std::string("IPM.Appointment"));
    props.SetProp(mapi::PR_SUBJECT_W, title);
    props.SetDateTimeProp(store_->GetPropertyID(npAppointmentStart), test::kTen);
    props.SetDateTimeProp(store_->GetPropertyID(npAppointmentEnd), test::kEleven);
    props.Save();
  }
  // Moves the item of that title as a user drags it into another folder.
  void MoveItem(const std::string& from, const std::string& title, const std::string& to) {
    const std::shared_ptr<mapi::IMAPIFolder> target = Folder(to)->Folder();
    const std::shared_ptr<mapi::IMAPIFolder> source = Folder(from)->Folder();
    std::shared_ptr<mapi::IMAPITable> table;
    CheckMAPIResult(source->GetContentsTable(0, table));
    for (const mapi::SRow& row : qb::testing::AllRows(table, {mapi::PR_ENTRYID, mapi::PR_SUBJECT_W})) {
      if (std::get<std::string>(row[1].Value) != title) continue;
      CheckMAPIResult(source->CopyMessages({std::get<mapi::Binary>(row[0].Value)}, nullptr, target, 0, nullptr,
                                           mapi::MESSAGE_MOVE));
      return;
    }
    FAIL() << "no item " << title << " in " << from;
  }
  // A calendar of the account with one event of that title.
  std::string CalendarWith(const std::string& key, const std::string& title) {
    const std::string url = account_->MakeCalendar(key, key);
    account_->Put(url, key + ".ics", EventText(key + "-uid", title, "20240105T100000Z", "20240105T110000Z"));
    return url;
  }
  // A calendar of the account with Count events: a first run copies them all into Outlook.
  std::string CalendarWithMany(const std::string& key, int count) {
    const std::string url = account_->MakeCalendar(key, key);
    for (int n = 0; n < count; ++n) {
      const std::string name = key + "-" + std::to_string(n);
      account_->Put(url, name + ".ics", EventText(name + "-uid", "Event " + std::to_string(n) + " of " + key,
                                                  "20240105T100000Z", "20240105T110000Z"));
    }
    return url;
  }
  // The listings of the collection of that key that the server answered since the last
  // ResetLog.
  int Listings(const std::string& key) {
    int listings = 0;
    for (const test::FaultProxy::Exchange& exchange : account_->Proxy().Log())
      if (exchange.Method == "PROPFIND" && exchange.Status != 401 && exchange.Target.ends_with("/" + key + "/"))
        ++listings;
    return listings;
  }
  // The number of item states the profile's file holds for the calendar mapping of that line.
  int CalendarStates(const std::string& mapping) {
    ReloadProfile();
    const int line = params_.CalendarsSyncInfo.IndexOf(mapping);
    const auto* states = line < 0 ? nullptr : params_.CalendarsSyncInfo.ObjectAs<TStringList>(line);
    return states ? states->Count() : 0;
  }
  // The profile's calendar mappings as "folder path,key" ("" for no folder), followed by the
  // server's default calendar left unsynchronised unless they map it.
  void MapCalendars(const std::vector<std::pair<std::string, std::string>>& mappings) {
    params_.CalendarsSyncInfo.Clear();
    bool defaultMapped = false;
    for (const auto& [key, folder] : mappings) {
      params_.CalendarsSyncInfo.Add((folder.empty() ? "" : Key(folder)) + "," + key + "," + key);
      defaultMapped |= key == defaultCalendar_;
    }
    if (!defaultMapped) AddUnsynchronisedDefaults();
  }
  void AddUnsynchronisedDefaults() {
    if (!defaultCalendar_.empty()) params_.CalendarsSyncInfo.Add("," + defaultCalendar_ + "," + defaultCalendar_);
  }
  // The mappings a test expects (as CalendarMappings gives them), with the line of the server's
  // default calendar after them.
  std::vector<std::string> WithDefaults(std::vector<std::string> mappings) const {
    if (!defaultCalendar_.empty()) mappings.push_back(defaultCalendar_ + "=");
    return mappings;
  }
  // The collection keys of the profile's calendar mappings with the folder path of each.
  std::vector<std::string> CalendarMappings() {
    std::vector<std::string> mappings;
    for (int i = 0; i < params_.CalendarsSyncInfo.Count(); ++i) {
      const std::string& line = params_.CalendarsSyncInfo.Strings(i);
      const std::string folder = line.substr(0, line.find(','));
      std::string path;
      for (int f = 0; f < folders_.Count() && !folder.empty(); ++f)
        if (folders_[f]->FolderIDStr() == folder) path = folders_[f]->Path();
      mappings.push_back(line.substr(line.find(',') + 1, line.find(',', line.find(',') + 1) - line.find(',') - 1) + "=" + path);
    }
    return mappings;
  }

  // The keys of the account's calendars in the order the server lists them, its default calendar
  // included.
  std::vector<std::string> ListedCalendarKeys() {
    TCDCalendar client;
    client.SetBaseURL(server_->URL());
    client.SetUserName(server_->User());
    client.SetPassword(server_->Password());
    std::vector<std::string> keys;
    for (const auto& calendar : client.GetCalendars()) keys.push_back(CollectionNameFromURL(calendar->URL()));
    return keys;
  }

  RunResult Run(TFoldersDialogFunc dialog = nullptr, TSyncStatus* status = nullptr) {
    const std::set<std::string> before = SyncLogs();
    TQuietSyncStatus quiet;
    RunResult result;
    try {
      result.Completed =
          SyncProfile(params_, TSyncRunUI{.Status = status ? *status : quiet, .FoldersDialog = dialog}, &result.Refused);
    } catch (const std::exception& e) {
      result.Error = e.what();
    }
    for (const std::string& log : SyncLogs()) {
      if (before.contains(log)) continue;
      std::ifstream in(log, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      result.Log = text.str();
    }
    folders_.Load(store_.get(), true);
    return result;
  }
  RunResult MustComplete(TFoldersDialogFunc dialog = nullptr) {
    RunResult result = Run(dialog);
    EXPECT_TRUE(result.Completed) << result.Error << "\n" << result.Log;
    return result;
  }
  static std::set<std::string> SyncLogs() {
    std::set<std::string> logs;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(LogsDir(), ec))
      if (entry.path().filename().string().starts_with("Sync_")) logs.insert(entry.path());
    return logs;
  }
  size_t ItemCount(const std::string& path) {
    std::shared_ptr<mapi::IMAPITable> table;
    CheckMAPIResult(Folder(path)->Folder()->GetContentsTable(0, table));
    return qb::testing::AllRows(table, {mapi::PR_ENTRYID}).size();
  }
  // The profile's mappings written to its file, as the folders dialog of a window leaves them.
  void SaveMappings() {
    params_.MappingsEdited = true;
    params_.Save();
  }
  // The profile read again from its file, as the next process or automatic run reads it.
  void ReloadProfile() { params_.LoadFromFile(DataDir() + "Work.ini"); }
  // Gives the Outlook item of that title another one, as a user edits it.
  void Retitle(const std::string& path, const std::string& title, const std::string& newTitle) {
    const std::shared_ptr<mapi::IMAPIFolder> folder = Folder(path)->Folder();
    std::shared_ptr<mapi::IMAPITable> table;
    CheckMAPIResult(folder->GetContentsTable(0, table));
    for (const mapi::SRow& row : qb::testing::AllRows(table, {mapi::PR_ENTRYID, mapi::PR_SUBJECT_W})) {
      if (std::get<std::string>(row[1].Value) != title) continue;
      TMAPIProps props(qb::testing::Open<mapi::IMessage>(store_->MsgStore(), std::get<mapi::Binary>(row[0].Value)));
      props.SetProp(mapi::PR_SUBJECT_W, newTitle);
      props.Save();
      return;
    }
    FAIL() << "no item " << title << " in " << path;
  }
  std::string ProfileText() const {
    std::ifstream in(DataDir() + "Work.ini", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void ExpectNoDeletes() {
    EXPECT_EQ(account_->Proxy().Count("DELETE"), 0);
  }

  qb::testing::TempHome home_;
  std::unique_ptr<TMsgStore> store_;
  TFolderList folders_;
  std::unique_ptr<test::RealServer> server_;
  std::unique_ptr<test::DavAccount> account_;
  std::string defaultCalendar_;  // the key of the calendar the server keeps; '' when it keeps none
  TSyncParams params_{nullptr};
  std::vector<win::TMessageBoxRequest> boxes_;
};

// The folders dialog answered as a user who accepts what it proposes, or chooses for some rows.
class ProfileRunWithDialog : public ProfileRun {
 protected:
  // OK after choosing, for each named collection row, the folder entry of that text.
  TFoldersDialogFunc Dialog(std::map<std::string, std::string> choices = {}) {
    return [this, choices](TCDCalendar* calendar, TCDAddressbook* addrBook, TFolderList& folders,
                           TSyncInfoTextList& syncInfo) {
      ++dialogs_;
      backend_.WhenModal([choices](ui::TForm& form) {
        auto& dialog = dynamic_cast<TFoldersDialog&>(form);
        for (int r = 1; r < dialog.FoldersSG->RowCount(); ++r) {
          const auto choice = choices.find(dialog.FoldersSG->Cells(0, r));
          if (choice != choices.end()) ui::user::Choose(*dialog.RowCombo(r), choice->second);
        }
        ui::user::Press(*dialog.OKBtn);
      });
      return ExecuteFoldersDialog(calendar, addrBook, folders, syncInfo);
    };
  }
  TFoldersDialogFunc CancelledDialog() {
    return [this](TCDCalendar*, TCDAddressbook*, TFolderList&, TSyncInfoTextList&) {
      ++dialogs_;
      return false;
    };
  }

  ui::THeadlessBackend backend_;
  int dialogs_ = 0;
};

TEST_P(ProfileRunWithDialog, ANewCollectionBringsTheDialogWhoseCancelSkipsOnlyCalendars) {
  CalendarWith("calendar", "Dentist");
  const std::string contacts = account_->MakeAddressBook("people", "People");
  account_->Put(contacts, "ann.vcf", test::ContactText("ann-uid", "Ann", "Lee", "Acme"));
  params_.AddrBooksSyncInfo.Add(Key("Contacts") + ",people,People");

  RunResult run = MustComplete(CancelledDialog());
  EXPECT_EQ(dialogs_, 1);
  EXPECT_EQ(CalendarMappings(), WithDefaults({})) << "the calendar mappings are untouched";
  EXPECT_EQ(OutlookTitles("Calendar"), Titles{});
  EXPECT_EQ(qb::testing::Subjects(Folder("Contacts")->Folder()).size(), 1u) << "the address books still ran";
  EXPECT_FALSE(Contains(run.Log, "SyncCalendars OK"));

  run = MustComplete(Dialog({{"calendar", "Calendar"}}));
  EXPECT_EQ(OutlookTitles("Calendar"), (Titles{"Dentist"}));
  EXPECT_TRUE(Contains(run.Log, "SyncCalendars OK"));
  MustComplete(Dialog());
  EXPECT_EQ(dialogs_, 2) << "a mapped collection never brings the dialog again";
}

TEST_P(ProfileRunWithDialog, AnAutomaticRunLeavesANewCollectionUnmappedAndLogsIt) {
  CalendarWith("calendar", "Dentist");
  CalendarWith("holidays", "Easter");
  MapCalendars({{"calendar", "Calendar"}});
  const RunResult run = MustComplete();
  EXPECT_TRUE(Contains(run.Log, "New collection left unmapped until a synchronisation started by the user: holidays"))
      << run.Log;
  EXPECT_EQ(CalendarMappings(), WithDefaults({"calendar=\\Calendar\\"}));
  EXPECT_EQ(OutlookTitles("Calendar"), (Titles{"Dentist"}));

  MustComplete(Dialog());
  EXPECT_EQ(dialogs_, 1) << "the next run a user starts asks";
  std::vector<std::string> mappings = CalendarMappings();
  std::vector<std::string> expected = WithDefaults({"calendar=\\Calendar\\", "holidays="});
  std::sort(mappings.begin(), mappings.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(mappings, expected);
}

// Each row of the mapping table at once: a collection gone with its folder still there, a folder
// gone with its collection still there, both gone, and mappings to no folder listed or not.
TEST_P(ProfileRun, EveryMappingIsWorkedAgainstTheListingAndTheStore) {
  for (const char* name : {"Gone", "Kept", "Both", "Moved"}) NewFolder("Calendar", name);
  const std::string gone = CalendarWith("gone", "Flight");
  const std::string kept = CalendarWith("kept", "Hotel");
  const std::string both = CalendarWith("both", "Taxi");
  const std::string moved = CalendarWith("moved", "Museum");
  const std::string unmapped = CalendarWith("unmapped", "Concert");
  MapCalendars({{"gone", "Calendar/Gone"}, {"kept", "Calendar/Kept"}, {"both", "Calendar/Both"},
                {"moved", "Calendar/Moved"}, {"unmapped", ""}, {"forgotten", ""}});
  MustComplete();

  account_->Remove(gone);
  account_->Remove(both);
  DeleteFolder("Calendar/Kept", true);
  DeleteFolder("Calendar/Both", true);
  // Deleted in Outlook, but only into Deleted Items: still found, still synchronised.
  DeleteFolder("Calendar/Moved", false);
  account_->Put(moved, "guide.ics", EventText("guide-uid", "Guide", "20240106T100000Z", "20240106T110000Z"));
  account_->Proxy().ResetLog();

  const RunResult run = MustComplete();
  EXPECT_TRUE(Contains(run.Log, "Folders.Delete ")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "Calendar.DeleteCalendar ")) << run.Log;
  EXPECT_EQ(Folder("Calendar/Gone"), nullptr);
  EXPECT_EQ(OutlookTitles("Deleted Items/Gone"), (Titles{"Flight"})) << "the folder went to Deleted Items whole";
  EXPECT_FALSE(account_->Exists(kept)) << "the collection went with its folder";
  EXPECT_EQ(account_->Proxy().Count("DELETE"), 1) << "only the collection whose folder is gone";
  EXPECT_EQ(OutlookTitles("Deleted Items/Moved"), (Titles{"Guide", "Museum"}));
  EXPECT_EQ(CalendarMappings(), WithDefaults({"moved=\\Deleted Items\\Moved\\", "unmapped="}));
}

// Two collections meet in one folder, and a third one, new, brings the dialog, which lists the
// collections in the server's order while the profile's lines stand in another: each collection
// keeps its own item state, so neither takes the other's items for deleted ones.
TEST_P(ProfileRunWithDialog, MappingsInAnotherOrderThanTheListingKeepEachCollectionsOwnState) {
  CalendarWith("alpha", "Alpha event");
  CalendarWith("beta", "Beta event");
  CalendarWith("gamma", "Gamma event");
  AddAppointment("Calendar", "Meeting");
  const std::vector<std::string> listed = ListedCalendarKeys();
  // Line i names another collection than the listing's entry i.
  std::vector<std::string> lines{"alpha", "beta"};
  if (listed[0] == "alpha" || listed[1] == "beta") std::swap(lines[0], lines[1]);
  MapCalendars({{lines[0], "Calendar"}, {lines[1], "Calendar"}});
  MustComplete();  // gamma stays unmapped: nobody is asked
  MustComplete();
  const Titles all{"Alpha event", "Beta event", "Meeting"};
  ASSERT_EQ(OutlookTitles("Calendar"), all);
  account_->Proxy().ResetLog();

  MustComplete(Dialog());
  ExpectNoDeletes();
  EXPECT_EQ(OutlookTitles("Calendar"), all);
  EXPECT_EQ(OutlookTitles("Deleted Items"), Titles{});
  EXPECT_EQ(account_->Titles(account_->CalendarURL("alpha")), all);
  EXPECT_EQ(account_->Titles(account_->CalendarURL("beta")), all);
}

// The user points a collection at another folder in the dialog: the state recorded with the old
// folder is not the new folder's, so the collection is matched afresh into it and nothing is
// deleted on either side.
TEST_P(ProfileRunWithDialog, ACollectionPointedAtAnotherFolderStartsAfreshWithoutDeleting) {
  for (const char* name : {"Old", "New"}) NewFolder("Calendar", name);
  CalendarWith("one", "First event");
  CalendarWith("two", "Second event");
  // Of the two, the one listed first is mapped; the other, unmapped, brings the dialog.
  std::string trip;
  for (const std::string& key : ListedCalendarKeys())
    if (trip.empty() && key != defaultCalendar_) trip = key;
  AddAppointment("Calendar/Old", "Packing");
  MapCalendars({{trip, "Calendar/Old"}});
  MustComplete();
  const Titles tripTitles = OutlookTitles("Calendar/Old");
  ASSERT_EQ(tripTitles.size(), 2u);
  account_->Proxy().ResetLog();

  MustComplete(Dialog({{trip, "    New"}}));
  ExpectNoDeletes();
  EXPECT_EQ(OutlookTitles("Calendar/Old"), tripTitles) << "the old folder keeps its items";
  EXPECT_EQ(OutlookTitles("Calendar/New"), tripTitles);
  EXPECT_EQ(account_->Titles(account_->CalendarURL(trip)), tripTitles);
}

TEST_P(ProfileRun, TwoCollectionsIntoOneFolderMeetThereAndLoseNothing) {
  CalendarWith("work", "Work event");
  CalendarWith("home", "Home event");
  MapCalendars({{"work", "Calendar"}, {"home", "Calendar"}});
  MustComplete();
  MustComplete();
  EXPECT_EQ(OutlookTitles("Calendar"), (Titles{"Home event", "Work event"}));
  for (const char* key : {"work", "home"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(account_->Titles(account_->CalendarURL(key)), (Titles{"Home event", "Work event"}));
  }
  account_->Proxy().ResetLog();
  MustComplete();
  EXPECT_EQ(account_->Proxy().Count("PUT"), 0);
  ExpectNoDeletes();
}

// An appointment moved in Outlook from the folder of one calendar into the folder of another,
// both ways at once, so that one of the moves is written to its new calendar before and the
// other after the deletion from its old one: each leaves its old calendar and arrives in the new
// one once, as a resource with a UID of its own (a server may want a UID unique across the
// user's calendars: Cyrus refuses the old one while the old calendar still holds it); nothing is
// refused, doubled or sent to Deleted Items, and the next run writes nothing.
TEST_P(ProfileRun, AppointmentsMovedBetweenMappedFoldersMoveBetweenTheirCalendars) {
  for (const char* name : {"Work", "Home"}) NewFolder("Calendar", name);
  const std::string work = CalendarWith("work", "Review");
  const std::string home = CalendarWith("home", "Dinner");
  MapCalendars({{"work", "Calendar/Work"}, {"home", "Calendar/Home"}});
  MustComplete();
  ASSERT_EQ(OutlookTitles("Calendar/Work"), Titles{"Review"});
  ASSERT_EQ(OutlookTitles("Calendar/Home"), Titles{"Dinner"});

  MoveItem("Calendar/Work", "Review", "Calendar/Home");
  MoveItem("Calendar/Home", "Dinner", "Calendar/Work");
  account_->Proxy().ResetLog();
  const RunResult run = MustComplete();
  EXPECT_TRUE(run.Refused.empty()) << run.Log;
  for (const test::FaultProxy::Exchange& exchange : account_->Proxy().Log())
    EXPECT_TRUE(exchange.Status < 400 || exchange.Status == 401) << exchange.Method << " " << exchange.Target << " "
                                                                 << exchange.Status;
  EXPECT_EQ(account_->Proxy().Count("PUT"), 2);
  EXPECT_EQ(account_->Proxy().Count("DELETE"), 2);
  EXPECT_EQ(OutlookTitles("Calendar/Work"), Titles{"Dinner"});
  EXPECT_EQ(OutlookTitles("Calendar/Home"), Titles{"Review"});
  EXPECT_EQ(OutlookTitles("Deleted Items"), Titles{});
  for (const auto& [url, title, oldUID] : {std::tuple{work, "Dinner", "home-uid"}, {home, "Review", "work-uid"}}) {
    SCOPED_TRACE(title);
    const std::vector<std::string> texts = account_->Texts(url);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(test::ServerTitle(texts[0]), title);
    EXPECT_NE(test::UIDOf(texts[0]), oldUID);
  }

  account_->Proxy().ResetLog();
  MustComplete();
  EXPECT_EQ(account_->Proxy().Count("PUT"), 0);
  ExpectNoDeletes();
}

// Two calendars, the one worked second failing on its listing with a server's internal error:
// the first one's pass wrote both ways, and that is recorded in the profile file, so that the
// next run (reading the file again, as every automatic run does) takes an edit for an edit and a
// deletion for a deletion, instead of doubling the one and bringing the other back.
TEST_P(ProfileRun, AFailedRunKeepsTheWorkOfTheCollectionsItCompleted) {
  for (const char* name : {"First", "Second"}) NewFolder("Calendar", name);
  const std::string first = CalendarWith("first", "Dentist");
  const std::string second = CalendarWith("second", "Flight");
  // Worked from the last line to the first: "first", then "second".
  MapCalendars({{"second", "Calendar/Second"}, {"first", "Calendar/First"}});
  MustComplete();
  AddAppointment("Calendar/First", "Lunch");
  account_->Put(first, "concert.ics", EventText("concert-uid", "Concert", "20240107T190000Z", "20240107T210000Z"));
  account_->Proxy().FailEvery("PROPFIND", "/second/", 500);
  const TDateTime lastSync = params_.LastSync;

  const RunResult failed = Run();
  EXPECT_FALSE(failed.Completed);
  ASSERT_EQ(boxes_.size(), 1u) << failed.Log;
  EXPECT_EQ(OutlookTitles("Calendar/First"), (Titles{"Concert", "Dentist", "Lunch"}));
  ReloadProfile();
  EXPECT_NEAR(params_.LastSync, lastSync, kOneSecond) << "the run did not complete";

  Retitle("Calendar/First", "Lunch", "Lunch with Bo");
  account_->Remove(first + "concert.ics");
  account_->Proxy().ClearFaults();
  MustComplete();
  EXPECT_EQ(OutlookTitles("Calendar/First"), (Titles{"Dentist", "Lunch with Bo"}));
  EXPECT_EQ(account_->Titles(first), (Titles{"Dentist", "Lunch with Bo"}));
  EXPECT_EQ(account_->Titles(second), Titles{"Flight"});
}

// Contacts with neither a name nor a company are never paired by their fields, so only the
// recorded state keeps them from doubling: runs that fail on a second address book after the
// first one completed leave one of each on both sides, however often they fail.
TEST_P(ProfileRun, NamelessContactsDoNotDoubleOnRunsThatFailLater) {
  const std::string people = account_->MakeAddressBook("people", "People");
  const std::string other = account_->MakeAddressBook("other", "Other");
  account_->Put(people, "nameless.vcf", test::ContactText("nameless-uid", "", "", "", "EMAIL:x@example.com\r\n"));
  Folder("Contacts")->CreateFolder("Other", itContact);
  params_.AddrBooksSyncInfo.Add(Key("Contacts/Other") + ",other,Other");
  params_.AddrBooksSyncInfo.Add(Key("Contacts") + ",people,People");
  account_->Proxy().FailEvery("PROPFIND", "/other/", 500);
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    EXPECT_FALSE(Run().Completed);
    ReloadProfile();
    EXPECT_EQ(account_->Texts(people).size(), 1u);
    EXPECT_EQ(ItemCount("Contacts"), 1u);
  }
  account_->Proxy().ClearFaults();
  MustComplete();
  EXPECT_EQ(account_->Texts(people).size(), 1u);
  EXPECT_EQ(ItemCount("Contacts"), 1u);
}

// A batch store that fails part-way ends the pass, which still records the pairs of the writes
// that landed before: the nameless contacts sent then are not sent again by the next run, and
// their server copies are not added to Outlook as new contacts.
TEST_P(ProfileRun, NamelessContactsSentBeforeAWriteFailedAreNotSentAgain) {
  constexpr size_t kContacts = 12;
  const std::string people = account_->MakeAddressBook("people", "People");
  params_.AddrBooksSyncInfo.Add(Key("Contacts") + ",people,People");
  for (size_t i = 0; i < kContacts; ++i) {
    std::shared_ptr<mapi::IMessage> message;
    CheckMAPIResult(Folder("Contacts")->Folder()->CreateMessage(nullptr, 0, message));
    TMAPIProps props(message);
    props.SetProp(mapi::PR_MESSAGE_CLASS_W, std::string("IPM.Contact"));
    props.SetProp(mapi::PR_HOME_TELEPHONE_NUMBER_W, "+1 503 555 01" + std::to_string(i));
    props.Save();
  }
  account_->Proxy().FailNth("PUT", 6, 500);
  EXPECT_FALSE(Run().Completed);
  ReloadProfile();
  const size_t sent = account_->Texts(people).size();
  EXPECT_GT(sent, 0u);
  EXPECT_LT(sent, kContacts);

  account_->Proxy().ClearFaults();
  account_->Proxy().ResetLog();
  MustComplete();
  EXPECT_EQ(account_->Proxy().Count("PUT"), static_cast<int>(kContacts - sent)) << "only those not sent before";
  EXPECT_EQ(account_->Texts(people).size(), kContacts);
  EXPECT_EQ(ItemCount("Contacts"), kContacts);
}

// While a pass works, the run reads ahead: the next calendar's listing, and after the last
// calendar the address books and the first one's listing. A first run does so once the pass has
// fetched every resource, a later one as soon as the pass's listing is in. Each collection is
// still listed once, and every resource arrives once.
TEST_P(ProfileRun, ListingsReadAheadWhileAPassWorksAreTakenByTheirPasses) {
  for (const char* name : {"First", "Second"}) NewFolder("Calendar", name);
  CalendarWithMany("first", kPassItemsPerRequest);
  CalendarWithMany("second", kPassItemsPerRequest);
  const std::string people = account_->MakeAddressBook("people", "People");
  account_->Put(people, "ann.vcf", test::ContactText("ann-uid", "Ann", "Lee", ""));
  // Worked from the last line to the first: "first", then "second".
  MapCalendars({{"second", "Calendar/Second"}, {"first", "Calendar/First"}});
  params_.AddrBooksSyncInfo.Add(Key("Contacts") + ",people,People");

  account_->Proxy().ResetLog();
  const RunResult run = MustComplete();
  EXPECT_FALSE(ListedAhead(run.Log, "first"));
  for (const char* key : {"second", "people"}) EXPECT_TRUE(ListedAhead(run.Log, key)) << key << "\n" << run.Log;
  for (const char* key : {"first", "second", "people"}) EXPECT_EQ(Listings(key), 1) << key;
  EXPECT_EQ(ItemCount("Calendar/First"), static_cast<size_t>(kPassItemsPerRequest));
  EXPECT_EQ(ItemCount("Calendar/Second"), static_cast<size_t>(kPassItemsPerRequest));
  EXPECT_EQ(ItemCount("Contacts"), 1u);

  account_->Proxy().ResetLog();
  const RunResult again = MustComplete();
  EXPECT_FALSE(ListedAhead(again.Log, "first"));
  for (const char* key : {"second", "people"}) EXPECT_TRUE(ListedAhead(again.Log, key)) << key << "\n" << again.Log;
  for (const char* key : {"first", "second", "people"}) EXPECT_EQ(Listings(key), 1) << key;
  EXPECT_EQ(account_->Proxy().Count("PUT"), 0);
  ExpectNoDeletes();
}

// A later run whose pass gets no listing (the server fails it) reads nothing ahead: the run ends
// there, and the next collection is not asked for.
TEST_P(ProfileRun, APassWhoseListingFailsReadsNothingAhead) {
  for (const char* name : {"First", "Second"}) NewFolder("Calendar", name);
  CalendarWith("first", "Lunch");
  CalendarWith("second", "Flight");
  MapCalendars({{"second", "Calendar/Second"}, {"first", "Calendar/First"}});
  MustComplete();

  account_->Proxy().ResetLog();
  account_->Proxy().FailEvery("PROPFIND", "/first/", 500);
  const RunResult failed = Run();
  EXPECT_FALSE(failed.Completed);
  EXPECT_EQ(Listings("second"), 0) << failed.Log;
  EXPECT_EQ(OutlookTitles("Calendar/First"), Titles{"Lunch"});
  EXPECT_EQ(OutlookTitles("Calendar/Second"), Titles{"Flight"});
}

// A listing read ahead that fails ends the run where its pass begins, as the pass's own listing
// would have: the pass before it completed and is recorded, LastSync stays, and the next run
// doubles nothing.
TEST_P(ProfileRun, AListingReadAheadThatFailsEndsTheRunAtItsPass) {
  for (const char* name : {"First", "Second"}) NewFolder("Calendar", name);
  CalendarWithMany("first", kPassItemsPerRequest);
  CalendarWith("second", "Flight");
  MapCalendars({{"second", "Calendar/Second"}, {"first", "Calendar/First"}});
  account_->Proxy().FailEvery("PROPFIND", "/second/", 500);
  const TDateTime lastSync = params_.LastSync;

  const RunResult failed = Run();
  EXPECT_FALSE(failed.Completed);
  EXPECT_TRUE(ListedAhead(failed.Log, "second")) << failed.Log;
  EXPECT_EQ(boxes_.size(), 1u) << failed.Log;
  EXPECT_EQ(ItemCount("Calendar/First"), static_cast<size_t>(kPassItemsPerRequest));
  EXPECT_EQ(CalendarStates(Key("Calendar/First") + ",first,first"), kPassItemsPerRequest) << "the first pass is recorded";
  EXPECT_NEAR(params_.LastSync, lastSync, kOneSecond) << "the run did not complete";

  account_->Proxy().ClearFaults();
  account_->Proxy().ResetLog();
  MustComplete();
  EXPECT_EQ(ItemCount("Calendar/First"), static_cast<size_t>(kPassItemsPerRequest));
  EXPECT_EQ(OutlookTitles("Calendar/Second"), Titles{"Flight"});
  EXPECT_EQ(account_->Proxy().Count("PUT"), 0);
}

// Cancels once Due says so (it asks the proxy what the run has sent).
class CancelWhen : public TQuietSyncStatus {
 public:
  explicit CancelWhen(std::function<bool()> Due) : FDue(std::move(Due)) {}
  bool Cancelled() const override { return FDue(); }

 private:
  std::function<bool()> FDue;
};

// A listing read ahead that its pass never takes, since the run ends before (the pass before it
// fails, or the user cancels), has its request ended: the server holds it unanswered, and the
// run ends all the same. The next run completes and doubles nothing.
TEST_P(ProfileRun, AListingReadAheadThatIsNotTakenDoesNotHoldTheRunsEnd) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "failed");
    const std::string suffix = cancel ? "c" : "f";
    const std::string first = "first" + suffix;
    const std::string second = "second" + suffix;
    for (const std::string& name : {first, second}) NewFolder("Calendar", name);
    CalendarWithMany(first, kPassItemsPerRequest);
    CalendarWith(second, "Flight");
    MapCalendars({{second, "Calendar/" + second}, {first, "Calendar/" + first}});
    // The pass of the first calendar fails on its write of a new appointment.
    if (!cancel) {
      AddAppointment("Calendar/" + first, "Lunch");
      account_->Proxy().FailEvery("PUT", "/" + first + "/", 500);
    }
    account_->Proxy().HoldEvery("PROPFIND", "/" + second + "/");
    // Once the proxy holds the listing read ahead.
    CancelWhen cancelling([this] { return account_->Proxy().Held("PROPFIND") > 0; });
    TQuietSyncStatus quiet;
    auto running = std::async(std::launch::async, [&] { return Run(nullptr, cancel ? &cancelling : &quiet); });
    const bool ended = running.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    const int held = account_->Proxy().Held("PROPFIND");
    account_->Proxy().ClearFaults();
    ASSERT_TRUE(ended) << "the run waited for the answer of a listing it did not need";
    const RunResult run = running.get();
    EXPECT_FALSE(run.Completed);
    // A cancel comes once the listing is held; a failure may come before its request is sent.
    if (cancel) {
      EXPECT_EQ(held, 1) << "the listing was read ahead and still unanswered when the run ended";
    }

    MustComplete();
    EXPECT_EQ(ItemCount("Calendar/" + first), static_cast<size_t>(kPassItemsPerRequest + (cancel ? 0 : 1)));
    EXPECT_EQ(account_->Titles(account_->CalendarURL(first)).size(), static_cast<size_t>(kPassItemsPerRequest + (cancel ? 0 : 1)));
    EXPECT_EQ(OutlookTitles("Calendar/" + second), Titles{"Flight"});
  }
}

TEST_P(ProfileRun, AStoreThatHoldsNoneOfTheMappedFoldersIsRefused) {
  const std::string url = CalendarWith("calendar", "Dentist");
  MapCalendars({{"calendar", "Calendar"}});
  MustComplete();
  params_.Save();
  const std::string profile = ProfileText();
  // Another store: its folders have other keys.
  params_.FileName = home_.File("other.qbs");
  TMsgStore(MAPISession, params_.FileName, true, "", false);
  const RunResult run = Run();
  EXPECT_FALSE(run.Completed);
  EXPECT_TRUE(Contains(run.Error, "None of the Outlook folders of this synchronisation is in " + params_.FileName))
      << run.Error;
  EXPECT_TRUE(account_->Exists(url));
  EXPECT_EQ(ProfileText(), profile);
}

TEST_P(ProfileRun, AMissingStoreIsMadeOnlyForAProfileWithoutMappings) {
  CalendarWith("calendar", "Dentist");
  params_.FileName = home_.File("new.qbs");
  params_.CalendarsSyncInfo.Add(",calendar,calendar");  // not synchronised: no folder is mapped
  MustComplete();
  EXPECT_TRUE(std::filesystem::exists(params_.FileName));

  params_.FileName = home_.File("gone.qbs");
  MapCalendars({{"calendar", "Calendar"}});
  const RunResult run = Run();
  EXPECT_EQ(run.Error, "The personal folders file " + params_.FileName + " does not exist.");
  EXPECT_FALSE(std::filesystem::exists(params_.FileName));
}

// A run the user started, as the add-in runs it: in the status window, with the folders dialog
// over it, and the items the server refused listed in a message at the end.
TEST_P(ProfileRunWithDialog, AUsersRunShowsTheStatusWindowTheDialogAndTheRefusals) {
  CalendarWith("calendar", "Dentist");
  AddAppointment("Calendar", "Lunch with Bo");
  bool statusShown = false;
  backend_.WhenModal([&](ui::TForm& form) {
    statusShown = StatusForm() != nullptr && StatusForm()->Visible();
    auto& dialog = dynamic_cast<TFoldersDialog&>(form);
    for (int r = 1; r < dialog.FoldersSG->RowCount(); ++r)
      if (dialog.FoldersSG->Cells(0, r) == "calendar") ui::user::Choose(*dialog.RowCombo(r), "Calendar");
    ui::user::Press(*dialog.OKBtn);
  });
  account_->Proxy().FailNth("PUT", 1, 400);
  EXPECT_TRUE(SyncProfile(params_, true));
  EXPECT_TRUE(statusShown) << "the dialog came up over the status window";
  EXPECT_EQ(StatusForm(), nullptr) << "the window closed with the run";
  EXPECT_EQ(OutlookTitles("Calendar"), (Titles{"Dentist", "Lunch with Bo"}));
  ASSERT_EQ(boxes_.size(), 1u);
  const win::TMessageBoxRequest& refusal = boxes_[0];
  EXPECT_TRUE(refusal.Text.starts_with(GetLangStr(207))) << refusal.Text;
  EXPECT_TRUE(Contains(refusal.Text, "calendar: Lunch with Bo (HTTP/1.1 400 ")) << refusal.Text;
  EXPECT_EQ(refusal.Flags, win::MB_ICONWARNING);
}

INSTANTIATE_TEST_SUITE_P(Servers, ProfileRun, ::testing::ValuesIn(test::kAllServers), test::ServerTestName);
INSTANTIATE_TEST_SUITE_P(Servers, ProfileRunWithDialog, ::testing::ValuesIn(test::kAllServers), test::ServerTestName);

// Cyrus refuses to delete its default calendar ("default-calendar-needed"). When the folder it is
// mapped to is deleted for good, the refusal is reported as a refused item is and the mapping
// stays, so that every run tries again, while the other calendars and the address books still
// run.
class CyrusProfileRun : public ProfileRun {};

TEST_P(CyrusProfileRun, ARefusedDeletionOfTheDefaultCalendarIsReportedAndBlocksNothing) {
  for (const char* name : {"Personal", "Trip"}) NewFolder("Calendar", name);
  const std::string trip = CalendarWith("trip", "Flight");
  const std::string contacts = account_->MakeAddressBook("people", "People");
  // The default calendar is worked first, from the last line to the first.
  MapCalendars({{"trip", "Calendar/Trip"}, {defaultCalendar_, "Calendar/Personal"}});
  params_.AddrBooksSyncInfo.Add(Key("Contacts") + ",people,People");
  MustComplete();
  const std::string personal = Key("Calendar/Personal");
  DeleteFolder("Calendar/Personal", true);
  account_->Put(trip, "hotel.ics", EventText("hotel-uid", "Hotel", "20240106T100000Z", "20240106T110000Z"));
  account_->Put(contacts, "ann.vcf", test::ContactText("ann-uid", "Ann", "Lee", "Acme"));

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const RunResult result = MustComplete();
    ASSERT_EQ(result.Refused.size(), 1u) << result.Log;
    EXPECT_EQ(result.Refused[0].Collection, defaultCalendar_);
    EXPECT_EQ(result.Refused[0].ShownName(), "personal");
    EXPECT_TRUE(Contains(result.Refused[0].Message, " 403 ")) << result.Refused[0].Message;
    EXPECT_TRUE(Contains(result.Log, result.Refused[0].Message)) << result.Log;
    EXPECT_TRUE(account_->Exists(server_->DefaultCalendarURL()));
    EXPECT_EQ(params_.CalendarsSyncInfo.Strings(1), personal + "," + defaultCalendar_ + "," + defaultCalendar_);
    EXPECT_EQ(OutlookTitles("Calendar/Trip"), (Titles{"Flight", "Hotel"}));
    EXPECT_EQ(qb::testing::Subjects(Folder("Contacts")->Folder()), (Titles{"Ann Lee"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, CyrusProfileRun, ::testing::Values(ServerKind::Cyrus), test::ServerTestName);

// Failures and Cancel: the server's behaviour does not matter here, so Radicale alone.
class ProfileRunFailures : public ProfileRun {};

TEST_P(ProfileRunFailures, AServersInternalErrorIsShownAndSavesNothing) {
  CalendarWith("calendar", "Dentist");
  MapCalendars({{"calendar", "Calendar"}});
  MustComplete();
  params_.Save();
  const std::string profile = ProfileText();
  for (int n = 1; n <= 4; ++n) account_->Proxy().FailNth("PROPFIND", n, 500);
  const RunResult run = Run();
  EXPECT_FALSE(run.Completed);
  EXPECT_EQ(run.Error, "");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].Text, GetLangStr(205));
  EXPECT_EQ(boxes_[0].Caption, "Error");
  EXPECT_EQ(boxes_[0].Flags, win::MB_ICONERROR);
  for (const char* line : {"Start Sync Work", "File: ", "SyncCalendars", "500 Internal Server Error"})
    EXPECT_TRUE(Contains(run.Log, line)) << line << " in\n" << run.Log;
  EXPECT_EQ(ProfileText(), profile);
}

TEST_P(ProfileRunFailures, ARefusedLoginIsRaisedAndSavesNothing) {
  CalendarWith("calendar", "Dentist");
  MapCalendars({{"calendar", "Calendar"}});
  params_.Password = "wrong";
  SaveMappings();
  const std::string profile = ProfileText();
  const RunResult run = Run();
  EXPECT_FALSE(run.Completed);
  EXPECT_FALSE(run.Error.empty());
  EXPECT_TRUE(Contains(run.Log, run.Error)) << "logged before it was raised";
  EXPECT_EQ(ProfileText(), profile);
  EXPECT_TRUE(boxes_.empty());
}

// Only a refusal keeps a collection whose folder is gone (see CyrusProfileRun); any other failure
// of its deletion ends the run, which saves nothing.
TEST_P(ProfileRunFailures, ACollectionDeletionThatFailsOtherwiseEndsTheRun) {
  NewFolder("Calendar", "Trip");
  const std::string url = CalendarWith("trip", "Flight");
  CalendarWith("calendar", "Dentist");
  MapCalendars({{"trip", "Calendar/Trip"}, {"calendar", "Calendar"}});
  MustComplete();
  const std::string profile = ProfileText();
  DeleteFolder("Calendar/Trip", true);
  account_->Proxy().FailNth("DELETE", 1, 507);
  const RunResult run = Run();
  EXPECT_FALSE(run.Completed);
  EXPECT_TRUE(Contains(run.Error, " 507 ")) << run.Error;
  EXPECT_TRUE(run.Refused.empty());
  EXPECT_TRUE(account_->Exists(url));
  EXPECT_EQ(ProfileText(), profile);
}

// Cancels when the first collection's pass begins.
class CancelAtFirstCollection : public TQuietSyncStatus {
 public:
  void SetStatusText(const std::string& Text) override {
    if (Text.starts_with("Sync ")) Cancel();
  }
};

TEST_P(ProfileRunFailures, ACancelledRunSkipsTheAddressBooksAndSavesNothing) {
  CalendarWith("calendar", "Dentist");
  const std::string contacts = account_->MakeAddressBook("people", "People");
  MapCalendars({{"calendar", "Calendar"}});
  params_.AddrBooksSyncInfo.Add(Key("Contacts") + ",people,People");
  const TDateTime lastSync = params_.LastSync;
  SaveMappings();
  const std::string profile = ProfileText();
  CancelAtFirstCollection cancel;
  const RunResult run = Run(nullptr, &cancel);
  EXPECT_FALSE(run.Completed);
  EXPECT_EQ(run.Error, "");
  EXPECT_FALSE(Contains(run.Log, "SyncAddrBooks")) << run.Log;
  EXPECT_FALSE(Contains(run.Log, "Sync OK"));
  EXPECT_EQ(ProfileText(), profile);
  EXPECT_EQ(params_.LastSync, lastSync);
}

// A Cancel that comes once the server writes began ends the run only after the pass recorded
// them: an item without the fields that pair it again (a contact with no name and no company)
// is not sent a second time by the next run, and LastSync stays.
TEST_P(ProfileRunFailures, ACancelOnceTheServerWritesBeganEndsTheRunAfterThePassRecordedThem) {
  const std::string contacts = account_->MakeAddressBook("people", "People");
  CalendarWith("calendar", "Dentist");
  MapCalendars({{"calendar", "Calendar"}});
  params_.AddrBooksSyncInfo.Add(Key("Contacts") + ",people,People");
  std::shared_ptr<mapi::IMessage> message;
  CheckMAPIResult(Folder("Contacts")->Folder()->CreateMessage(nullptr, 0, message));
  TMAPIProps props(message);
  props.SetProp(mapi::PR_MESSAGE_CLASS_W, std::string("IPM.Contact"));
  props.Save();
  const TDateTime lastSync = params_.LastSync;

  // Once the server has taken a write of the run: the pass's batch store has begun.
  CancelWhen cancel([this] { return account_->Proxy().Count("PUT") > 0; });
  const RunResult run = Run(nullptr, &cancel);
  EXPECT_FALSE(run.Completed) << run.Error;
  EXPECT_EQ(run.Error, "");
  ASSERT_EQ(account_->Texts(contacts).size(), 1u) << run.Log;
  ReloadProfile();
  EXPECT_NEAR(params_.LastSync, lastSync, kOneSecond);
  const int people = params_.AddrBooksSyncInfo.IndexOf(Key("Contacts") + ",people,People");
  ASSERT_GE(people, 0);
  const auto* states = params_.AddrBooksSyncInfo.ObjectAs<TStringList>(people);
  EXPECT_EQ(states ? states->Count() : 0, 1) << "the pair the pass wrote is recorded";

  account_->Proxy().ResetLog();
  MustComplete();
  EXPECT_EQ(account_->Proxy().Count("PUT"), 0);
  EXPECT_EQ(account_->Texts(contacts).size(), 1u);
  EXPECT_EQ(ItemCount("Contacts"), 1u);
}

// Starts another run when the first one begins its first collection.
class RunInsideARun : public TQuietSyncStatus {
 public:
  explicit RunInsideARun(TSyncParams& Other) : FOther(Other) {}
  void SetStatusText(const std::string& Text) override {
    if (!Text.starts_with("Sync ") || Tried) return;
    Tried = true;
    TQuietSyncStatus quiet;
    try {
      SyncProfile(FOther, TSyncRunUI{.Status = quiet});
    } catch (const ESyncRunning& e) {
      Refusal = e.what();
    }
  }
  bool Tried = false;
  std::string Refusal;

 private:
  TSyncParams& FOther;
};

TEST_P(ProfileRunFailures, OneRunAtATime) {
  CalendarWith("calendar", "Dentist");
  MapCalendars({{"calendar", "Calendar"}});
  TSyncParams other(nullptr);
  other.Name = "Home";
  other.FileName = params_.FileName;
  RunInsideARun status(other);
  const RunResult run = Run(nullptr, &status);
  EXPECT_TRUE(run.Completed) << run.Error;
  EXPECT_EQ(status.Refusal, "Another synchronisation is running. Please wait until it has finished.");
  EXPECT_FALSE(Contains(run.Log, "Start Sync Home")) << "the refused run wrote nothing to the run's log";
  EXPECT_FALSE(std::filesystem::exists(DataDir() + "Home.ini"));
}

// A store of an Outlook profile, named or the profile's default, is opened in a session of its
// own.
TEST_P(ProfileRunFailures, AStoreOfAnOutlookProfileByNameOrAsItsDefault) {
  CalendarWith("calendar", "Dentist");
  const std::map<std::string, std::string> env{{"QUILLBRIDGE_HOME", home_.dir()}};
  const std::string archive = home_.File("archive.qbs");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"create", archive, "--name", "Archive"}, {"profile", "create", "Outlook"},
        {"profile", "add-store", "Outlook", archive, "--default"}}) {
    const test::ProgramResult made = test::RunProgram(QB_STORE_PATH, args, env);
    ASSERT_EQ(made.Code, 0) << made.Err;
  }
  std::shared_ptr<mapi::IMsgStore> opened;
  ASSERT_EQ(mapi::OpenStoreFile(archive, opened), mapi::S_OK);
  TMsgStore archiveStore(opened);
  for (const std::string name : {"Archive", ""}) {
    SCOPED_TRACE("store \"" + name + "\"");
    params_.FileName = name;
    params_.ProfileName = "Outlook";
    params_.CalendarsSyncInfo.Clear();
    TFolderList folders;
    folders.Load(&archiveStore, true);
    params_.CalendarsSyncInfo.Add(folders[folders.IndexOfDefaultFolder(olFolderCalendar)]->FolderIDStr() + ",calendar,calendar");
    const RunResult run = MustComplete();
    EXPECT_EQ(qb::testing::Subjects(folders[folders.IndexOfDefaultFolder(olFolderCalendar)]->Folder()),
              (Titles{"Dentist"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Radicale, ProfileRunFailures, ::testing::Values(ServerKind::Radicale), test::ServerTestName);

}  // namespace
}  // namespace qb
