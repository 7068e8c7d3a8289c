// How a pass tells what changed since the last run, end to end with Radicale, Xandikos and Cyrus
// on loopback: by the entity tag the server lists, even for an edit made within the margin its
// clock is allowed after a run, and by moments, not wall-clock times, across the hour repeated
// when summer time ends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "platform/rtl/text.h"
#include "tests/e2e/end_to_end_fixture.h"
#include "tests/e2e/entity_tags.h"

namespace qb {
namespace {

using namespace std::chrono_literals;
using test::ContactText;
using test::EventText;
using test::kEleven;
using test::kTen;

using Titles = std::vector<std::string>;

// The machine's zone (TZ) for the lifetime of the object.
class MachineZone {
 public:
  explicit MachineZone(const char* zone) {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", zone, 1);
  }
  ~MachineZone() {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
  }

 private:
  std::optional<std::string> saved_;
};

// The name of the collection's resource of that title; '' when none.
std::string NameOf(const test::RealCollection& Remote, const std::string& Title) {
  for (const auto& [name, text] : Remote.Bodies())
    if (test::ServerTitle(text) == Title) return name;
  return "";
}

// Another client edits, 3 seconds after a run or within its last second, a resource of its own
// and the one the run wrote for an Outlook item: the server's times lie within the margin (a
// server that lists whole seconds dates an edit of the run's second before the run's own write
// to Outlook), but the tags differ from those recorded, so the next run copies both edits to
// Outlook; then a run is quiet. Each round runs with the server's answers to PUT as they are,
// and without their entity tags, as from a server that changed the text it was sent.
struct EditsAfterARun {
  std::string theirs, theirText, theirEdit;  // another client's resource, its text and its edit
  std::function<void(test::PassHarness&)> addOurs;  // the Outlook item that the run writes
  std::string ours;                                 // its title on the server
  std::string oursText, oursEdited;                 // a part of its text, and what the edit makes of it
  Titles edited;                                    // Outlook's titles after the edits
};

class ChangeDetection : public test::EndToEndFixture {
 protected:
  using EndToEndFixture::EndToEndFixture;

  void ExpectEditsJustAfterARunCopied(const EditsAfterARun& c) {
    for (const auto& [tagless, after] : {std::pair{false, 3000ms}, std::pair{true, 3000ms}, std::pair{false, 0ms},
                                         std::pair{true, 0ms}}) {
      SCOPED_TRACE((tagless ? "PUT answers name no tag, edits " : "PUT answers name the tag, edits ") +
                   std::to_string(after.count()) + " ms after the run");
      ResetBothSides();
      if (tagless) remote_->DropAnswerHeader("PUT", "ETag");
      remote_->Put(c.theirs, c.theirText);
      c.addOurs(*this);
      Wait(1min + 500ms);  // the run's moment lies within a second
      const test::PassRun first = Sync();
      ASSERT_EQ(remote_->Count("PUT"), 1) << first.Log;
      // The run recorded the tag of its own write as the server lists it.
      EXPECT_EQ(test::RecordedETags(State()), remote_->ETags());

      Wait(after);
      const std::string ours = NameOf(*remote_, c.ours);
      ASSERT_NE(ours, "");
      remote_->Put(c.theirs, c.theirEdit);
      remote_->Put(ours, StringReplace(remote_->Bodies().at(ours), c.oursText, c.oursEdited));
      Wait(1min);
      const test::PassRun second = Sync();
      EXPECT_EQ(OutlookTitles(), c.edited) << second.Log;
      EXPECT_EQ(remote_->Count("PUT"), 0) << second.Log;
      ExpectQuiet();
      remote_->ClearFaults();
    }
  }
};

class CalendarChanges : public ChangeDetection {
 protected:
  CalendarChanges() : ChangeDetection(test::DavKind::Calendar) {}
};

TEST_P(CalendarChanges, AServerEditJustAfterARunIsCopiedToOutlook) {
  ExpectEditsJustAfterARunCopied(
      {"theirs.ics", EventText("theirs-uid", "Theirs", "20240105T100000Z", "20240105T110000Z"),
       EventText("theirs-uid", "Theirs moved", "20240105T120000Z", "20240105T130000Z"),
       [](test::PassHarness& h) { h.AddAppointment("Ours", kTen + 1, kEleven + 1); }, "Ours", "SUMMARY:Ours",
       "SUMMARY:Ours edited", Titles{"Ours edited", "Theirs moved"}});
}

// At 00:40 UTC on 27 October 2024 Berlin's clocks show 02:40 summer time; 40 minutes later
// they show 02:20 winter time. Pairs that agreed at the first moment and were edited at the
// second, one in Outlook and one on the server, are copied each its way.
TEST_P(CalendarChanges, EditsInTheHourRepeatedWhenSummerTimeEndsAreCopiedBothWays) {
  const MachineZone berlin("Europe/Berlin");
  const auto stamped = std::chrono::sys_days{std::chrono::year{2024} / 10 / 27} + 40min;
  Wait(std::chrono::duration_cast<std::chrono::milliseconds>(stamped - 1min - clock_.Now()));
  remote_->Put("server-side.ics", EventText("server-side-uid", "Server side", "20241028T100000Z", "20241028T110000Z"));
  AddAppointment("Outlook side", kTen, kEleven);
  Wait(1min);
  Sync();
  ASSERT_EQ(OutlookTitles(), (Titles{"Outlook side", "Server side"}));

  Wait(40min);
  remote_->Put("server-side.ics",
               EventText("server-side-uid", "Server side edited", "20241028T100000Z", "20241028T110000Z"));
  Rename(OutlookID("Outlook side"), "Outlook side edited");
  Wait(1min);
  const test::PassRun run = Sync();
  const Titles edited = {"Outlook side edited", "Server side edited"};
  EXPECT_EQ(OutlookTitles(), edited) << run.Log;
  EXPECT_EQ(ServerTitles(), edited) << run.Log;
  ExpectQuiet();
}

INSTANTIATE_TEST_SUITE_P(Servers, CalendarChanges, ::testing::ValuesIn(test::kAllServers), test::ServerTestName);

class ContactChanges : public ChangeDetection {
 protected:
  ContactChanges() : ChangeDetection(test::DavKind::AddressBook) {}
};

TEST_P(ContactChanges, AServerEditJustAfterARunIsCopiedToOutlook) {
  ExpectEditsJustAfterARunCopied({"ann.vcf", ContactText("ann-uid", "Ann", "Lee", "Acme"),
                                  ContactText("ann-uid", "Anna", "Lee", "Acme"),
                                  [](test::PassHarness& h) { h.AddContact("Bo", "Berg", "Initech"); }, "Bo Berg",
                                  "Berg", "Borg", Titles{"Anna Lee", "Bo Borg"}});
}

INSTANTIATE_TEST_SUITE_P(Servers, ContactChanges, ::testing::ValuesIn(test::kAllServers), test::ServerTestName);

}  // namespace
}  // namespace qb
