// qb-host run as a user runs it, headless, against Radicale, Xandikos and Cyrus on loopback: a
// whole profile from a fresh file to a second run that changes nothing, collections and folders
// deleted on either side, a missing store, Ctrl-C, SIGTERM, and runs killed at random points.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "foundation/product.h"
#include "platform/win/registry.h"
#include "tests/e2e/host_fixture.h"
#include "tests/sync/support/resource_text.h"

namespace qb {
namespace {

using namespace std::chrono_literals;
using test::Contains;
using test::ContactText;
using test::EventText;
using test::ServerKind;
using test::TaskText;

using Titles = std::vector<std::string>;

class QbHost : public test::HostFixture {
 protected:
  // Another client's calendar, task list and address book, and Outlook items of the user's own:
  // one appointment that the server has too, and one of each kind that it lacks.
  void FillBothSides() {
    account_->Put(calendar_, "dentist.ics", EventText("dentist-uid", "Dentist", "20240105T100000Z", "20240105T110000Z"));
    account_->Put(calendar_, "standup.ics", EventText("standup-uid", "Standup", "20240108T090000Z", "20240108T091500Z",
                                                      "RRULE:FREQ=WEEKLY;BYDAY=MO\r\n"));
    account_->Put(tasks_, "taxes.ics", TaskText("taxes-uid", "Taxes", "20240430T120000Z"));
    account_->Put(contacts_, "ann.vcf", ContactText("ann-uid", "Ann", "Lee", "Acme"));
    AddAppointment("Calendar", "Dentist", "2024-01-05T10:00:00Z", "2024-01-05T11:00:00Z");
    AddAppointment("Calendar", "Lunch with Bo", "2024-01-09T12:00:00Z", "2024-01-09T13:00:00Z");
    AddContact("Bo", "Berg", "Initech");
  }
  void ExpectBothSidesFilled() {
    EXPECT_EQ(OutlookTitles("Calendar"), (Titles{"Dentist", "Lunch with Bo", "Standup"}));
    EXPECT_EQ(account_->Titles(calendar_), (Titles{"Dentist", "Lunch with Bo", "Standup"}));
    EXPECT_EQ(OutlookTitles("Tasks"), (Titles{"Taxes"}));
    EXPECT_EQ(account_->Titles(tasks_), (Titles{"Taxes"}));
    EXPECT_EQ(OutlookTitles("Contacts"), (Titles{"Ann Lee", "Bo Berg"}));
    EXPECT_EQ(account_->Titles(contacts_), (Titles{"Ann Lee", "Bo Berg"}));
  }
  // A run that must complete.
  test::ProgramResult Sync() {
    test::ProgramResult run = Host({"--headless", "--sync"});
    EXPECT_EQ(run.Code, 0) << run.Out << run.Err;
    return run;
  }
  // The names of the add-in's Start logs.
  std::set<std::string> StartLogs() const {
    std::set<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(Home() + "/Logs", ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().starts_with("Start_")) names.insert(it->path().filename().string());
    return names;
  }
  // Every answer to a PROPFIND of the calendar trickles, a byte each Interval; its path.
  std::string TrickleCalendarListing(std::chrono::milliseconds Interval) {
    const std::string path = calendar_.substr(calendar_.find('/', calendar_.find("://") + 3));
    account_->Proxy().Trickle("PROPFIND", path, Interval);
    return path;
  }
  void ExpectNoWrites(const std::string& why) {
    EXPECT_EQ(account_->Proxy().Count("PUT"), 0) << why;
    EXPECT_EQ(account_->Proxy().Count("DELETE"), 0) << why;
  }
};

TEST_P(QbHost, AFreshProfileSynchronisesBothWaysAndASecondRunChangesNothing) {
  FillBothSides();
  account_->MakeCalendar("holidays", "Holidays");  // a collection the profile does not know
  WriteStandardProfile();

  const test::ProgramResult listed = Host({"--headless", "--list"});
  EXPECT_EQ(listed.Code, 0);
  EXPECT_TRUE(Contains(listed.Out, "Work\n  store: " + StorePath())) << listed.Out;

  const test::ProgramResult first = Sync();
  const std::vector<std::string> lines{"Profile Work\n", "Opening the Outlook folders...\n", "Sync " + CalendarKey() + "\n",
                                       "Sync tasks\n", "The synchronisation has finished.\n"};
  for (const std::string& line : lines)
    EXPECT_TRUE(Contains(first.Out, line)) << line << " in\n" << first.Out;
  ExpectBothSidesFilled();
  // The folders dialog took its own proposal for the new collection: not synchronised, and
  // never asked about again.
  EXPECT_TRUE(Contains(ReadProfile(), ",holidays,Holidays")) << ReadProfile();
  EXPECT_TRUE(Contains(ReadProfile(), "LastSync="));

  account_->Proxy().ResetLog();
  Sync();
  ExpectNoWrites("a second run has nothing to write");
  ExpectBothSidesFilled();
}

// Xandikos lists a resource named "h:i.ics" as the relative href "h%3Ai.ics", Cyrus one named
// "q?x.ics" unescaped: both reach Outlook, and a second run finds nothing to do.
TEST_P(QbHost, ResourcesListedRelativeOrUnescapedAreSynchronised) {
  account_->Put(calendar_, "h%3Ai.ics", EventText("colon-uid", "Colon", "20240105T100000Z", "20240105T110000Z"));
  // Xandikos takes an escaped "?" in a multiget's href for a query: it cannot fetch that one.
  const bool question = GetParam() != ServerKind::Xandikos;
  if (question)
    account_->Put(calendar_, "q%3Fx.ics", EventText("question-uid", "Question", "20240106T100000Z", "20240106T110000Z"));
  WriteStandardProfile();
  Sync();
  EXPECT_EQ(OutlookTitles("Calendar"), question ? (Titles{"Colon", "Question"}) : (Titles{"Colon"}));
  account_->Proxy().ResetLog();
  Sync();
  ExpectNoWrites("a second run has nothing to write");
}

TEST_P(QbHost, ACollectionDeletedOnTheServerTakesItsFolderToDeletedItems) {
  Store({"mkfolder", "Calendar", "Trip", "--class", "IPF.Appointment"});
  const std::string trip = account_->MakeCalendar("trip", "Trip");
  account_->Put(trip, "flight.ics", EventText("flight-uid", "Flight", "20240301T060000Z", "20240301T090000Z"));
  WriteProfile({{CalendarKey(), "Calendar"}, {"trip", "Calendar/Trip"}}, {});
  Sync();
  EXPECT_EQ(OutlookTitles("Calendar/Trip"), (Titles{"Flight"}));

  account_->Remove(trip);
  Sync();
  const std::vector<std::string> paths = FolderPaths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "\\Deleted Items\\Trip\\"), 1) << ::testing::PrintToString(paths);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "\\Calendar\\Trip\\"), 0);
  EXPECT_EQ(OutlookTitles("Deleted Items/Trip"), (Titles{"Flight"})) << "the items go with their folder";
  EXPECT_FALSE(Contains(ReadProfile(), ",trip,")) << "the mapping is gone";
}

TEST_P(QbHost, AFolderDeletedInOutlookDeletesItsCollection) {
  Store({"mkfolder", "Calendar", "Trip", "--class", "IPF.Appointment"});
  const std::string trip = account_->MakeCalendar("trip", "Trip");
  account_->Put(trip, "flight.ics", EventText("flight-uid", "Flight", "20240301T060000Z", "20240301T090000Z"));
  account_->Put(calendar_, "dentist.ics", EventText("dentist-uid", "Dentist", "20240105T100000Z", "20240105T110000Z"));
  WriteProfile({{CalendarKey(), "Calendar"}, {"trip", "Calendar/Trip"}}, {});
  Sync();

  Store({"rmfolder", "Calendar/Trip", "--permanent"});
  Sync();
  EXPECT_FALSE(account_->Exists(trip));
  EXPECT_EQ(account_->Titles(calendar_), (Titles{"Dentist"})) << "the other collection stays";
  EXPECT_EQ(OutlookTitles("Calendar"), (Titles{"Dentist"}));
  EXPECT_FALSE(Contains(ReadProfile(), ",trip,"));
}

TEST_P(QbHost, AMissingStoreFileFailsAndDeletesNothing) {
  FillBothSides();
  WriteStandardProfile();
  Sync();
  std::filesystem::remove(StorePath());
  const std::string profile = ReadProfile();
  account_->Proxy().ResetLog();

  const test::ProgramResult run = Host({"--headless", "--sync", "work"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_TRUE(Contains(run.Err, "The personal folders file " + StorePath() + " does not exist.")) << run.Err;
  EXPECT_FALSE(std::filesystem::exists(StorePath())) << "the file is not made again for a profile with mappings";
  EXPECT_EQ(account_->Proxy().Log().size(), 0u) << "the server is not even asked";
  EXPECT_EQ(ReadProfile(), profile);
  EXPECT_EQ(account_->Titles(calendar_), (Titles{"Dentist", "Lunch with Bo", "Standup"}));
}

TEST_P(QbHost, AnItemTheServerRefusesIsReportedAndTriedAgainByTheNextRun) {
  WriteStandardProfile();
  AddAppointment("Calendar", "Lunch with Bo", "2024-01-09T12:00:00Z", "2024-01-09T13:00:00Z");
  account_->Proxy().FailNth("PUT", 1, 400);
  const test::ProgramResult refused = Sync();
  EXPECT_TRUE(Contains(refused.Out, "The server refused these items.")) << refused.Out;
  EXPECT_TRUE(Contains(refused.Out, CalendarKey() + "/")) << refused.Out;
  EXPECT_TRUE(Contains(refused.Out, "\"Lunch with Bo\": HTTP/1.1 400 ")) << refused.Out;
  EXPECT_EQ(account_->Titles(calendar_), Titles{});

  const test::ProgramResult again = Sync();
  EXPECT_FALSE(Contains(again.Out, "refused")) << again.Out;
  EXPECT_EQ(account_->Titles(calendar_), (Titles{"Lunch with Bo"}));
}

// A login portal in front of the server answers every write with "200" and its own page, and
// lets the rest through. No such write counts as done: the run fails, records nothing, and a
// later run through a clear way completes each change: the new appointment is not taken for one
// deleted on the server, the edit arrives, the deletion is not undone.
TEST_P(QbHost, WritesAnsweredByALoginPageFailTheRunAndTheNextRunCompletesThem) {
  account_->Put(calendar_, "dentist.ics", EventText("dentist-uid", "Dentist", "20240105T100000Z", "20240105T110000Z"));
  account_->Put(calendar_, "review.ics", EventText("review-uid", "Review", "20240106T100000Z", "20240106T110000Z"));
  WriteStandardProfile();
  Sync();
  std::map<std::string, std::string> ids = OutlookIDs("Calendar");
  ASSERT_TRUE(ids.contains("Dentist") && ids.contains("Review"));
  const std::string profile = ReadProfile();

  std::this_thread::sleep_for(1100ms);  // the edit is later than the run that paired the items
  AddAppointment("Calendar", "Lunch with Bo", "2024-01-09T12:00:00Z", "2024-01-09T13:00:00Z");
  Store({"set", ids["Dentist"], "PR_SUBJECT_W=Dentist at 11"});
  Store({"rm", ids["Review"]});
  account_->Proxy().AnswerWithLoginPage("PUT");
  account_->Proxy().AnswerWithLoginPage("DELETE");
  const test::ProgramResult portal = Host({"--headless", "--sync"});
  EXPECT_NE(portal.Code, 0) << portal.Out << portal.Err;
  EXPECT_TRUE(Contains(portal.Err, "The server did not confirm the ")) << portal.Err;
  // Nothing is recorded as synchronised: the profile is as it was, but for the new
  // appointment's pair, pending under the name it was sent by (the portal's answer confirmed
  // nothing, so whether the server has it only its listing can tell).
  const std::regex pendingPair(R"(\|[0-9A-F]{8},[^,|\r]+,[0-9]+Z,1,,1)");
  const std::string recorded = ReadProfile();
  EXPECT_TRUE(std::regex_search(recorded, pendingPair)) << recorded;
  EXPECT_EQ(std::regex_replace(recorded, pendingPair, ""), profile) << "nothing is recorded as synchronised";
  EXPECT_EQ(account_->Titles(calendar_), (Titles{"Dentist", "Review"}));

  account_->Proxy().ClearFaults();
  Sync();
  EXPECT_EQ(account_->Titles(calendar_), (Titles{"Dentist at 11", "Lunch with Bo"}));
  EXPECT_EQ(OutlookTitles("Calendar"), (Titles{"Dentist at 11", "Lunch with Bo"}));
  EXPECT_EQ(OutlookTitles("Deleted Items"), (Titles{"Review"}));
  account_->Proxy().ResetLog();
  Sync();
  ExpectNoWrites("both sides are equal");
}

TEST_P(QbHost, AnUnknownProfileOrAWrongCommandLineIsAClearFailure) {
  WriteStandardProfile();
  const test::ProgramResult unknown = Host({"--headless", "--sync", "Home"});
  EXPECT_EQ(unknown.Code, 1);
  EXPECT_TRUE(Contains(unknown.Err, "there is no profile named Home")) << unknown.Err;
  const test::ProgramResult wrong = Host({"--headless", "--sync", "Work", "extra"});
  EXPECT_EQ(wrong.Code, 2);
  EXPECT_TRUE(Contains(wrong.Err, "Usage: qb-host")) << wrong.Err;
}

// The wizard and the options window are windows a user fills in: refused without windows, and
// closed as Cancel by SIGTERM, leaving the profiles as they were.
TEST_P(QbHost, TheDialogsOpenOnlyWithWindowsAndSIGTERMClosesThemAsCancel) {
  WriteStandardProfile();
  const std::string profile = ReadProfile();
  EXPECT_EQ(Host({"--headless", "--wizard"}).Code, 2);
  const test::ProgramResult unknown = Host({"--options", "Home"});
  EXPECT_EQ(unknown.Code, 1);
  EXPECT_TRUE(Contains(unknown.Err, "there is no profile named Home")) << unknown.Err;
  for (const std::vector<std::string>& dialog : {std::vector<std::string>{"--wizard"}, {"--options", "work"}}) {
    SCOPED_TRACE(dialog[0]);
    // Signalled once the add-in has started (its Start log is there), so that the host has
    // taken the stop signals: on a busy machine a start may take longer than a second.
    const std::set<std::string> before = StartLogs();
    auto host = StartHost(dialog);
    for (int i = 0; i < 300 && StartLogs() == before; ++i) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1s);
    host->Signal(SIGTERM);
    EXPECT_EQ(host->Wait(30s), 1) << host->Out() << host->Err();
  }
  EXPECT_EQ(ReadProfile(), profile);
  const test::ProgramResult listed = Host({"--headless", "--list"});
  EXPECT_TRUE(Contains(listed.Out, "Work\n")) << listed.Out;
}

// A server that trickles its listing (a byte every 2 s) would hold the run for as long as the
// listing lasts; Ctrl-C ends it at once, mid-listing, and the run records only the collections
// it completed before.
TEST_P(QbHost, CtrlCEndsARunWhoseListingTricklesAtOnce) {
  FillBothSides();
  WriteStandardProfile();
  const std::string path = TrickleCalendarListing(2s);
  auto host = StartHost({"--headless", "--sync"});
  ASSERT_TRUE(host->WaitForOutput("Sync " + CalendarKey())) << host->Out() << host->Err();
  const auto listing = [&] {
    for (const auto& exchange : account_->Proxy().Log())
      if (exchange.Method == "PROPFIND" && exchange.Target == path) return true;
    return false;
  };
  for (int i = 0; i < 500 && !listing(); ++i) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(listing()) << host->Out() << host->Err();
  std::this_thread::sleep_for(3s);  // a byte or two of the listing have come
  const auto stopping = std::chrono::steady_clock::now();
  host->Signal(SIGINT);
  EXPECT_EQ(host->Wait(20s), 1) << host->Out() << host->Err();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 10s);
  EXPECT_TRUE(Contains(host->Err(), "Work: User Cancel")) << host->Err();
  EXPECT_FALSE(Contains(ReadProfile(), "LastSync=")) << "a cancelled run does not record its time";
  EXPECT_FALSE(Contains(ReadProfile(), "CalSyncInfoItems0=")) << "the calendar's pass did not complete";

  account_->Proxy().ClearFaults();
  Sync();
  ExpectBothSidesFilled();
}

// The same listing on a run nobody watches is bounded by the request time limit of the settings:
// the run fails soon with a message that names the limit, and records neither its time nor the
// collection it did not complete.
TEST_P(QbHost, ATricklingListingEndsAtTheRequestTimeLimitOfTheSettings) {
  FillBothSides();
  WriteStandardProfile();
  win::TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(AddInRegistryKey, true));
  registry.WriteString("RequestTimeLimit", "3");
  TrickleCalendarListing(1s);
  const auto started = std::chrono::steady_clock::now();
  const test::ProgramResult run = Host({"--headless", "--sync"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
  EXPECT_EQ(run.Code, 1) << run.Out << run.Err;
  EXPECT_TRUE(Contains(run.Err, "The request took longer than its time limit of 3 seconds.")) << run.Err;
  EXPECT_FALSE(Contains(ReadProfile(), "LastSync=")) << "a failed run does not record its time";
  EXPECT_FALSE(Contains(ReadProfile(), "CalSyncInfoItems0=")) << "the calendar's pass did not complete";
}

// The automatic runs read the profile from its file every time: one that fails on a later
// collection (a server's internal error on its listing) has recorded there what it did in the
// earlier ones, so that the next run takes an edit for an edit and a deletion for a deletion.
TEST_P(QbHost, AnAutomaticRunThatFailsLaterRecordsTheCollectionsItCompleted) {
  Store({"mkfolder", "Calendar", "Trip", "--class", "IPF.Appointment"});
  const std::string trip = account_->MakeCalendar("trip", "Trip");
  account_->Put(trip, "flight.ics", EventText("flight-uid", "Flight", "20240301T060000Z", "20240301T090000Z"));
  const std::string packing = AddAppointment("Calendar/Trip", "Packing", "2024-02-28T18:00:00Z", "2024-02-28T19:00:00Z");
  // Worked from the last line to the first: the trip first, then the failing calendar.
  WriteProfile({{CalendarKey(), "Calendar"}, {"trip", "Calendar/Trip"}}, {}, "Interval=2\r\nLastSync=0\r\n");
  account_->Proxy().FailEvery("PROPFIND", "/" + CalendarKey() + "/", 500);
  {
    auto host = StartHost({"--headless"});
    // The run tells of the server's failure when it ends; the failed listing itself may have been
    // read ahead while the trip's pass still worked.
    const auto failed = [&] { return Contains(host->Out() + host->Err(), "500 Internal Server Error"); };
    for (int i = 0; i < 1500 && !failed(); ++i) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(failed()) << "no automatic run reached the calendar\n" << host->Out() << host->Err();
    host->Signal(SIGTERM);
    EXPECT_EQ(host->Wait(30s), 0) << host->Out() << host->Err();
  }
  EXPECT_EQ(OutlookTitles("Calendar/Trip"), (Titles{"Flight", "Packing"}));
  EXPECT_TRUE(Contains(ReadProfile(), "LastSync=0\r\n")) << "the failed run did not record its time";

  account_->Remove(trip + "flight.ics");
  Store({"set", packing, "PR_SUBJECT_W=Packing list"});
  account_->Proxy().ClearFaults();
  Sync();
  EXPECT_EQ(OutlookTitles("Calendar/Trip"), Titles{"Packing list"});
  EXPECT_EQ(account_->Titles(trip), Titles{"Packing list"});
}

// One run of a profile at a time on the machine: while a run started from a terminal is under
// way, a second one started from another terminal says so and fails, and the automatic runs of
// another qb-host wait; the profile ends with every item once.
TEST_P(QbHost, AProfileRunsInOneProcessAtATime) {
  FillBothSides();
  WriteStandardProfile("Interval=2\r\nLastSync=0\r\n");
  // Every write takes a while, so that the first run is still under way.
  account_->Proxy().Delay("PUT", 3s);
  auto first = StartHost({"--headless", "--sync", "Work"});
  ASSERT_TRUE(first->WaitForOutput("Sync " + CalendarKey())) << first->Out() << first->Err();

  const test::ProgramResult second = Host({"--headless", "--sync", "Work"});
  EXPECT_EQ(second.Code, 1) << second.Out;
  EXPECT_TRUE(Contains(second.Err, "Work: Another synchronisation is running. Please wait until it has finished."))
      << second.Err;
  auto automatic = StartHost({"--headless"});
  const auto waited = [&] {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(Home()) / "Logs", ec)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (Contains(text, "Automatic synchronisation of Work waits for the run in progress")) return true;
    }
    return false;
  };
  for (int i = 0; i < 500 && !waited() && first->Running(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(waited()) << "the automatic run did not wait\n" << automatic->Out() << automatic->Err();
  EXPECT_EQ(first->Wait(), 0) << first->Out() << first->Err();
  automatic->Signal(SIGTERM);
  EXPECT_EQ(automatic->Wait(30s), 0) << automatic->Out() << automatic->Err();

  account_->Proxy().ClearFaults();
  account_->Proxy().ResetLog();
  Sync();
  ExpectNoWrites("the one run wrote everything once");
  ExpectBothSidesFilled();
}

// Many events, so that a run lasts long enough to be interrupted.
class QbHostLongRun : public QbHost {
 protected:
  void FillManyEvents(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      account_->Put(calendar_, "event-" + n + ".ics",
                    EventText("event-" + n, "Event " + n, "20240105T100000Z", "20240105T110000Z"));
    }
  }
};

TEST_P(QbHostLongRun, CtrlCCancelsTheRunWhichKeepsLastSyncAndDoublesNothing) {
  FillManyEvents(120);
  WriteStandardProfile();
  auto host = StartHost({"--headless", "--sync"});
  ASSERT_TRUE(host->WaitForOutput("Sync " + CalendarKey())) << host->Out() << host->Err();
  host->Signal(SIGINT);
  EXPECT_EQ(host->Wait(30s), 1) << host->Out() << host->Err();
  EXPECT_TRUE(Contains(host->Err(), "Work: User Cancel")) << host->Err();
  EXPECT_FALSE(Contains(host->Out(), "The synchronisation has finished.")) << host->Out();
  EXPECT_FALSE(Contains(ReadProfile(), "LastSync=")) << "a cancelled run does not record its time";

  Sync();
  EXPECT_EQ(OutlookTitles("Calendar").size(), 120u);
}

TEST_P(QbHostLongRun, AutomaticRunsGoOnUntilSIGTERMWhichCancelsTheRunInProgress) {
  FillManyEvents(120);
  // Due long ago: the first run starts a second after the host.
  WriteStandardProfile("Interval=2\r\nLastSync=0\r\n");
  auto host = StartHost({"--headless"});
  const auto logs = std::filesystem::path(Home()) / "Logs";
  const auto running = [&] {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(logs, ec))
      if (entry.path().filename().string().starts_with("Sync_")) return true;
    return false;
  };
  for (int i = 0; i < 300 && !running(); ++i) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(running()) << "no automatic run started\n" << host->Out() << host->Err();
  const auto stopping = std::chrono::steady_clock::now();
  host->Signal(SIGTERM);
  EXPECT_EQ(host->Wait(60s), 0) << host->Out() << host->Err();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 10s) << "the run in progress was cancelled, not waited for";
  EXPECT_TRUE(Contains(ReadProfile(), "LastSync=0\r\n")) << "the cancelled run did not record its time";

  // Once more, left to complete: the profile records its run, and SIGTERM ends the waiting host.
  host = StartHost({"--headless"});
  for (int i = 0; i < 1500 && Contains(ReadProfile(), "LastSync=0\r\n"); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(Contains(ReadProfile(), "LastSync=0\r\n")) << "the automatic run did not complete\n" << host->Err();
  host->Signal(SIGTERM);
  EXPECT_EQ(host->Wait(30s), 0) << host->Out() << host->Err();
  EXPECT_EQ(OutlookTitles("Calendar").size(), 120u);
}

// Runs killed (SIGKILL) at random moments, several times, then a clean run: both sides end with
// every item once, none lost and none doubled, and a further run writes nothing.
TEST_P(QbHostLongRun, RunsKilledAtRandomPointsAreFollowedByACleanRunThatLosesAndDoublesNothing) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  Titles expected;
  for (int i = 0; i < 60; ++i) {
    const std::string n = std::to_string(i);
    account_->Put(calendar_, "server-" + n + ".ics",
                  EventText("server-" + n, "Server event " + n, "20240105T100000Z", "20240105T110000Z"));
    expected.push_back("Server event " + n);
  }
  for (int i = 0; i < 30; ++i) {
    const std::string n = std::to_string(i);
    AddAppointment("Calendar", "Outlook event " + n, "2024-01-06T10:00:00Z", "2024-01-06T11:00:00Z");
    expected.push_back("Outlook event " + n);
  }
  for (int i = 0; i < 20; ++i) account_->Put(contacts_, "c" + std::to_string(i) + ".vcf",
                                             ContactText("c" + std::to_string(i), "Server", "Person " + std::to_string(i), "Acme"));
  for (int i = 0; i < 10; ++i) AddContact("Outlook", "Person " + std::to_string(i), "Initech");
  std::sort(expected.begin(), expected.end());
  WriteStandardProfile();

  // A whole run's length, to choose the moments from.
  const auto started = std::chrono::steady_clock::now();
  {
    auto measured = StartHost({"--headless", "--sync"});
    measured->WaitForOutput("Sync " + CalendarKey());
    measured->Signal(SIGKILL);
    measured->Wait();
  }
  const auto unit = std::max<std::chrono::steady_clock::duration>(std::chrono::steady_clock::now() - started, 200ms);
  for (int round = 0; round < 4; ++round) {
    auto host = StartHost({"--headless", "--sync"});
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(unit * std::uniform_real_distribution<>(0.2, 3.0)(random));
    std::this_thread::sleep_for(delay);
    host->Signal(SIGKILL);
    host->Wait();
    // What a killed run had sent reaches the server before the next run lists it: a new
    // resource that lands after the next run's listing meets that run's second sending of it
    // under the same name, which the server refuses (412) and which ends that run.
    account_->Proxy().WaitUntilIdle();
  }
  Sync();
  EXPECT_EQ(OutlookTitles("Calendar"), expected);
  EXPECT_EQ(account_->Titles(calendar_), expected);
  const Titles contacts = OutlookTitles("Contacts");
  EXPECT_EQ(contacts.size(), 30u);
  EXPECT_EQ(std::set<std::string>(contacts.begin(), contacts.end()).size(), 30u);
  EXPECT_EQ(account_->Titles(contacts_), contacts);

  account_->Proxy().ResetLog();
  Sync();
  ExpectNoWrites("both sides were equal");
}

// Contacts with neither a name nor a company are never paired by their fields: only the record
// of what a run wrote keeps them single. Runs killed part-way through the batch while the server
// holds their writes (after none and a few of them were confirmed), or while it holds only its
// answers to writes it has made (the run never learns they landed); the Outlook copies of the
// server's contacts committed before. Then a clean run: every contact is once on each side, and
// a further run writes nothing.
TEST_P(QbHostLongRun, RunsKilledPartWayThroughTheirWritesLeaveNoNamelessContactDoubled) {
  constexpr int kEach = 20;
  for (int i = 0; i < kEach; ++i) {
    const std::string n = std::to_string(i);
    account_->Put(contacts_, "nameless-" + n + ".vcf",
                  ContactText("nameless-" + n, "", "", "", "EMAIL:server-" + n + "@example.com\r\n"));
    AddOutlookItem("Contacts", "IPM.Contact", {"PR_HOME_TELEPHONE_NUMBER_W=+1 503 555 01" + n});
  }
  WriteStandardProfile();

  const struct {
    int confirmed;      // writes answered before the proxy holds the rest
    bool answersOnly;   // the held writes reach the server; only its answers are held
  } rounds[] = {{0, false}, {0, true}, {4, false}, {2, true}};
  for (const auto& round : rounds) {
    SCOPED_TRACE("killed after " + std::to_string(round.confirmed) + " PUTs" +
                 (round.answersOnly ? ", the next ones landed unanswered" : ""));
    test::FaultProxy& proxy = account_->Proxy();
    proxy.ResetLog();
    if (round.answersOnly)
      proxy.HoldAnswersAfter("PUT", round.confirmed);
    else
      proxy.HoldAfter("PUT", round.confirmed);
    auto host = StartHost({"--headless", "--sync"});
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while ((proxy.Held("PUT") == 0 || proxy.Count("PUT") < round.confirmed) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    ASSERT_GT(proxy.Held("PUT"), 0) << "the run never waited on a held write\n" << host->Out() << host->Err();
    // Killed at once: answers the proxy passed on may not have been read yet, like the held ones.
    host->Signal(SIGKILL);
    host->Wait();
    proxy.ClearFaults();
    proxy.WaitUntilIdle();
  }

  Sync();
  EXPECT_EQ(OutlookItemCount("Contacts"), 2u * kEach);
  const std::vector<std::string> texts = account_->Texts(contacts_);
  std::set<std::string> keys;  // the one line that tells each contact apart
  for (const std::string& text : texts) {
    for (const std::string field : {"EMAIL", "TEL"}) {
      const size_t at = text.find("\n" + field);
      if (at != std::string::npos) keys.insert(text.substr(text.find(':', at), text.find('\r', at) - text.find(':', at)));
    }
  }
  EXPECT_EQ(texts.size(), 2u * kEach);
  EXPECT_EQ(keys.size(), 2u * kEach) << "every contact once";

  account_->Proxy().ResetLog();
  Sync();
  ExpectNoWrites("both sides were equal");
}

INSTANTIATE_TEST_SUITE_P(Servers, QbHost, ::testing::ValuesIn(test::kAllServers), test::ServerTestName);
INSTANTIATE_TEST_SUITE_P(Servers, QbHostLongRun, ::testing::ValuesIn(test::kAllServers), test::ServerTestName);

}  // namespace
}  // namespace qb
