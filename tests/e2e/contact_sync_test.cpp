// Address books synchronised end to end with Radicale, Xandikos and Cyrus on loopback, with
// contacts written the way other clients write them.

#include <gtest/gtest.h>

#include "platform/rtl/text.h"
#include "tests/e2e/end_to_end_fixture.h"
#include "tests/e2e/text_lines.h"

namespace qb {
namespace {

using namespace std::chrono_literals;
using test::ContactText;
using test::Contains;
using test::ReadFixture;
using test::ServerKind;

class ContactEndToEnd : public test::EndToEndFixture {
 protected:
  ContactEndToEnd() : EndToEndFixture(test::DavKind::AddressBook) {}
};

// Ann Smith is on both sides before the first run. The expected lists hold three titles and the
// state three entries, not four, so the two Ann Smiths must end up as one pair rather than be
// copied each way.
TEST_P(ContactEndToEnd, FirstSyncBothWaysThenAQuietRun) {
  remote_->Put("ann.vcf", ContactText("ann-uid", "Ann", "Smith", "Acme"));
  remote_->Put("bob.vcf", ContactText("bob-uid", "Bob", "Jones", ""));
  AddContact("Ann", "Smith", "Acme");
  AddContact("Cy", "Young", "");
  // Moves the virtual clock past both sides' writes, so the run comes after them.
  Wait(1min);
  Sync();
  const std::vector<std::string> all = {"Ann Smith", "Bob Jones", "Cy Young"};
  EXPECT_EQ(OutlookTitles(), all);
  EXPECT_EQ(ServerTitles(), all);
  EXPECT_EQ(State().Count(), 3);
  ExpectQuiet();
}

// A contact another client wrote keeps its UID, its version and every line that the Outlook
// edit (the given name, so N and FN) did not touch.
TEST_P(ContactEndToEnd, AnOutlookEditOfAnotherClientsContactKeepsEveryLineItDidNotEdit) {
  // Several EMAIL types, a grouped item1 pair, IMPP, BDAY and an X- property with a parameter. If
  // the edit drops any one of them, it shows up below as a lost line.
  const std::string fourMails =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:four-mails\r\nN:Brook;Dana;;;\r\nFN:Dana Brook\r\n"
      "ORG:Brook & Co\r\nEMAIL;TYPE=INTERNET,WORK:dana@brook.example\r\n"
      "EMAIL;TYPE=INTERNET,HOME:dana@home.example\r\nEMAIL;TYPE=INTERNET:dana@old.example\r\n"
      "item1.EMAIL;TYPE=INTERNET:dana@club.example\r\nitem1.X-ABLabel:club\r\n"
      "IMPP;X-SERVICE-TYPE=Jabber:xmpp:dana@brook.example\r\nBDAY:1979-02-03\r\n"
      "X-CUSTOM-FIELD;X-PARAM=1:kept\r\nEND:VCARD\r\n";
  remote_->Put("four-mails.vcf", fourMails);
  remote_->Put("apple.vcf", ReadFixture("carddav/data/apple.vcf"));
  remote_->Put("google.vcf", ReadFixture("carddav/data/google.vcf"));
  remote_->Put("thunderbird-4.vcf", ReadFixture("carddav/data/thunderbird.vcf"));
  // Radicale refuses vCard 2.1 with quoted-printable soft line breaks, Cyrus every vCard 2.1;
  // Xandikos keeps it.
  if (GetParam() == ServerKind::Xandikos) remote_->Put("outlook-21.vcf", ReadFixture("carddav/data/outlook21.vcf"));
  Wait(1min);
  Sync();
  // The bodies as the first run left them: the baseline that each edited body is checked against.
  const auto before = remote_->Bodies();

  Wait(1min);
  for (const auto& [title, id] : OutlookItems()) Rename(id, "Edited");
  Wait(1min);
  const test::PassRun run = Sync();
  // Every contact was renamed, so the run must write each resource back once: as many PUTs as
  // there were resources.
  EXPECT_EQ(remote_->Count("PUT"), static_cast<int>(before.size())) << run.Log;
  const auto after = remote_->Bodies();
  for (const auto& [name, text] : before) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(after.contains(name));
    const std::string& edited = after.at(name);
    EXPECT_EQ(test::UIDOf(edited), test::UIDOf(text));
    // The second unfolded line, right after BEGIN:VCARD, is where these cards keep VERSION; for
    // fourMails that is VERSION:3.0.
    const std::vector<std::string> version = {test::UnfoldedLines(text).at(1)};
    EXPECT_TRUE(Contains(edited, version[0])) << edited;
    // N, FN and REV are the lines the rename may change. Every other line of the original must
    // still be in the edited body.
    const std::vector<std::string> lost = test::LostLines(text, edited, {"N", "FN", "REV"});
    EXPECT_TRUE(lost.empty()) << JoinStrings(lost, "\n") << "\n---\n" << edited;
  }
  ExpectQuiet();
}

// Between the runs, each side deletes a different contact. The second run must carry both
// deletions across, leaving only Kept Contact on both sides.
TEST_P(ContactEndToEnd, DeletionsCrossBothWays) {
  remote_->Put("kept.vcf", ContactText("kept", "Kept", "Contact", ""));
  remote_->Put("server-gone.vcf", ContactText("server-gone", "Gone", "Server", ""));
  remote_->Put("outlook-gone.vcf", ContactText("outlook-gone", "Gone", "Outlook", ""));
  Wait(1min);
  Sync();
  Wait(1min);
  remote_->Remove("server-gone.vcf");
  DeleteOutlookItem(OutlookID("Gone Outlook"));
  Wait(1min);
  const test::PassRun run = Sync();
  // The deletion made in Outlook must appear in the run's log as a delete of that server resource.
  EXPECT_TRUE(Contains(run.Log, "Delete2 outlook-gone.vcf")) << run.Log;
  EXPECT_EQ(OutlookTitles(), std::vector<std::string>{"Kept Contact"});
  EXPECT_EQ(ServerTitles(), std::vector<std::string>{"Kept Contact"});
  ExpectQuiet();
}

// Each test runs once for each server in kAllServers; the fixture's SetUp skips servers that are
// not installed.
INSTANTIATE_TEST_SUITE_P(Servers, ContactEndToEnd, ::testing::ValuesIn(test::kAllServers),
                         test::ServerTestName);

}  // namespace
}  // namespace qb
