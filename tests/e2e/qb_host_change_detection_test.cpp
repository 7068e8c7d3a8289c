// qb-host run as a user runs it against Radicale, Xandikos and Cyrus on loopback: how the runs
// tell what changed since the last one. A server edit made right after a run is seen by the
// next run; the tags the runs record for their own writes are those the server lists; and a
// profile file an earlier version wrote, with local wall-clock times, is read in the machine's
// zone and written back in UTC.

#include <chrono>
#include <sstream>

#include "platform/rtl/text.h"
#include "sync/outl_item_info.h"
#include "tests/e2e/entity_tags.h"
#include "tests/e2e/host_fixture.h"
#include "tests/sync/support/resource_text.h"

namespace qb {
namespace {

using namespace std::chrono_literals;
using test::Contains;
using test::ContactText;
using test::EventText;

using Titles = std::vector<std::string>;

class QbHostChanges : public test::HostFixture {
 protected:
  // A run that must complete, with the machine in that zone ('' for the machine's own).
  test::ProgramResult Sync(const std::string& Zone = "") {
    std::map<std::string, std::string> env = Env();
    if (!Zone.empty()) env["TZ"] = Zone;
    test::ProgramResult run = test::RunProgram(QB_HOST_PATH, {"--headless", "--sync"}, env);
    EXPECT_EQ(run.Code, 0) << run.Out << run.Err;
    return run;
  }
  // The item state lines the profile file holds under Key ("CalSyncInfoItems0").
  TStringList StateLines(const std::string& Key) const {
    TStringList lines;
    lines.Delimiter = '|';
    std::istringstream profile(ReadProfile());
    for (std::string line; std::getline(profile, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (StartsWith(line, Key + "=")) lines.SetDelimitedText(line.substr(Key.size() + 1));
    }
    return lines;
  }
  // The server's name of the pair of that Outlook item.
  std::string ResourceOf(const std::string& Key, const std::string& EntryID) const {
    const TStringList lines = StateLines(Key);
    for (int i = 0; i < lines.Count(); ++i)
      if (StartsWith(lines.Strings(i), OutlookItemKey(EntryID) + ",")) return SplitString(lines.Strings(i), ',')[1];
    return "";
  }
  // The collection's text whose title is Title, that title replaced by Edited.
  std::string EditedText(const std::string& Collection, const std::string& Title, const std::string& Edited) {
    for (const std::string& text : account_->Texts(Collection))
      if (test::ServerTitle(text) == Title) return StringReplace(text, "SUMMARY:" + Title, "SUMMARY:" + Edited);
    ADD_FAILURE() << "no resource titled " << Title;
    return "";
  }
  void ExpectTagsAsListed() {
    EXPECT_EQ(test::RecordedETags(StateLines("CalSyncInfoItems0")), account_->ETags(calendar_));
    EXPECT_EQ(test::RecordedETags(StateLines("ABSyncInfoItems0")), account_->ETags(contacts_));
  }
};

// A user's run writes to the server, and right after it another client edits the server's
// copies (the resource the run wrote among them): the next run copies the edits to Outlook,
// and the run after that writes nothing. The first round has the server's own answers to PUT,
// the second has their tags taken away, as a server's that changed what it was sent.
TEST_P(QbHostChanges, AServerEditRightAfterARunIsCopiedToOutlookByTheNextRun) {
  account_->Put(calendar_, "dentist.ics", EventText("dentist-uid", "Dentist", "20240105T100000Z", "20240105T110000Z"));
  const std::string lunch = AddAppointment("Calendar", "Lunch", "2024-01-09T12:00:00Z", "2024-01-09T13:00:00Z");
  account_->Put(contacts_, "ann.vcf", ContactText("ann-uid", "Ann", "Lee", "Acme"));
  AddContact("Bo", "Berg", "Initech");
  WriteStandardProfile();
  struct Round {
    const char* name;
    bool tagless;
    std::string lunch;    // Lunch's title in Outlook before the run ('' as it is)
    std::string dentist;  // the title of the server's edit
  } rounds[] = {{"PUT answers name the tag", false, "", "Dentist moved"},
                {"PUT answers name no tag", true, "Lunch at noon", "Dentist moved again"}};
  std::string lunchTitle = "Lunch", dentistTitle = "Dentist";
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.name);
    if (round.tagless) account_->Proxy().DropAnswerHeader("PUT", "ETag");
    if (!round.lunch.empty()) {
      Store({"set", lunch, "PR_SUBJECT_W=" + round.lunch});
      lunchTitle = round.lunch;
    }
    account_->Proxy().ResetLog();
    Sync();
    EXPECT_GE(account_->Proxy().Count("PUT"), 1) << "the run writes Lunch";
    ExpectTagsAsListed();

    // Right after the run, within the margin allowed to the server's clock.
    account_->Put(calendar_, "dentist.ics", EditedText(calendar_, dentistTitle, round.dentist));
    const std::string lunchResource = ResourceOf("CalSyncInfoItems0", lunch);
    ASSERT_NE(lunchResource, "");
    account_->Put(calendar_, lunchResource, EditedText(calendar_, lunchTitle, lunchTitle + " with Bo"));
    lunchTitle += " with Bo";
    dentistTitle = round.dentist;
    Sync();
    EXPECT_EQ(OutlookTitles("Calendar"), (Titles{dentistTitle, lunchTitle}));

    account_->Proxy().ResetLog();
    Sync();
    EXPECT_EQ(account_->Proxy().Count("PUT"), 0) << "nothing changed";
    EXPECT_EQ(account_->Proxy().Count("DELETE"), 0);
    ExpectTagsAsListed();
    account_->Proxy().ClearFaults();
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, QbHostChanges, ::testing::ValuesIn(test::kAllServers), test::ServerTestName);

// The test dates the server's resources itself: Radicale by their file times; Xandikos lists
// no times. Cyrus dates them by its own clock.
class QbHostEarlierProfile : public QbHostChanges {};

// Both pairs of the fixture agreed at 2024-07-01 12:00 Berlin summer time, 10:00 UTC, written
// as an earlier version wrote it: a local time without a marker. Read in the machine's zone,
// the appointment saved at 11:00 UTC is an edit to write to the server; the one saved at 09:30
// UTC is not. Both pairs are written back in UTC, and the next run writes nothing.
TEST_P(QbHostEarlierProfile, LocalTimesOfAnEarlierVersionAreReadInTheMachinesZone) {
  const auto agreed = std::chrono::sys_days{std::chrono::year{2024} / 7 / 1} + 10h;
  for (const char* name : {"edited", "untouched"}) {
    account_->Put(calendar_, std::string(name) + ".ics",
                  EventText(std::string(name) + "-uid", name, "20240705T100000Z", "20240705T110000Z"));
    account_->DateAt(calendar_, std::string(name) + ".ics", agreed - 1h);
  }
  const auto appointment = [this](const std::string& Title, const std::string& Saved) {
    return AddOutlookItem("Calendar", "IPM.Appointment",
                          {"PR_SUBJECT_W=" + Title, "npAppointmentStart=2024-07-05T10:00:00Z",
                           "npAppointmentEnd=2024-07-05T11:00:00Z", "PR_LAST_MODIFICATION_TIME=" + Saved});
  };
  const std::string edited = appointment("edited in Outlook", "2024-07-01T11:00:00Z");
  const std::string untouched = appointment("untouched", "2024-07-01T09:30:00Z");
  std::string state = test::ReadFixture("e2e/data/local_time_state.ini");
  state = StringReplace(StringReplace(state, "@EDITED@", OutlookItemKey(edited)), "@UNTOUCHED@",
                        OutlookItemKey(untouched));
  WriteStandardProfile(state);

  const test::ProgramResult run = Sync("Europe/Berlin");
  EXPECT_EQ(account_->Proxy().Count("PUT"), 1) << run.Out;
  EXPECT_EQ(account_->Titles(calendar_), (Titles{"edited in Outlook", "untouched"}));
  EXPECT_EQ(OutlookTitles("Calendar"), (Titles{"edited in Outlook", "untouched"}));
  const TStringList lines = StateLines("CalSyncInfoItems0");
  ASSERT_EQ(lines.Count(), 2) << ReadProfile();
  for (int i = 0; i < lines.Count(); ++i) {
    const std::vector<std::string> fields = SplitString(lines.Strings(i), ',');
    ASSERT_GE(fields.size(), 3u) << lines.Strings(i);
    EXPECT_TRUE(EndsWith(fields[2], "Z")) << lines.Strings(i);
    if (fields[1] == "untouched.ics") EXPECT_EQ(fields[2], "3928989600000Z") << "10:00 UTC";
  }

  account_->Proxy().ResetLog();
  Sync("Europe/Berlin");
  EXPECT_EQ(account_->Proxy().Count("PUT"), 0);
  EXPECT_EQ(account_->Proxy().Count("DELETE"), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, QbHostEarlierProfile,
                         ::testing::Values(test::ServerKind::Radicale, test::ServerKind::Xandikos),
                         test::ServerTestName);

}  // namespace
}  // namespace qb
