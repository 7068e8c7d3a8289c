// The contact pass: what differs from the calendar pass (one kind of item, names as key fields,
// the state's item type) on the same engine, against an in-process address book.

#include <gtest/gtest.h>

#include "platform/rtl/text.h"
#include "tests/sync/pass_fixture.h"

namespace qb {
namespace {

using namespace std::chrono_literals;
using test::ContactText;
using test::Contains;
using test::DavKind;
using test::FakeRequest;

class AddrBookPassTest : public test::PassFixture {
 protected:
  AddrBookPassTest() : PassFixture(DavKind::AddressBook) {}

  // The state line of a resource.
  std::string StateLine(const std::string& name) {
    for (const std::string& line : state_.ToVector())
      if (Contains(line, "," + name)) return line;
    return "";
  }
};

TEST_F(AddrBookPassTest, FirstRunPairsEqualContactsAndRecordsWhichSideAddedWhat) {
  server_.Put("ann.vcf", ContactText("ann", "Ann", "Smith", "Acme"));
  server_.Put("bob.vcf", ContactText("bob", "Bob", "Jones", ""));
  AddContact("Ann", "Smith", "Acme");
  AddContact("Ann", "Smith", "Acme");  // a second one with the same names: added, not paired
  AddContact("Cy", "Young", "");

  const test::PassRun run = Sync();
  EXPECT_TRUE(Contains(run.Log, "AddrBook.ContactCount 2")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "MultiGet OK")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "CopyContact4 ann.vcf  ")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "AddContact2 bob.vcf")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "SyncAddrBook OK")) << run.Log;
  const std::vector<std::string> all = {"Ann Smith", "Ann Smith", "Bob Jones", "Cy Young"};
  EXPECT_EQ(OutlookTitles(), all);
  EXPECT_EQ(ServerTitles(), all);
  // Paired by matching or added to the server: item type 0 (written only because the entity tag
  // follows); added to Outlook: 1.
  EXPECT_TRUE(Contains(StateLine("ann.vcf"), ",0,\"")) << state_.Text();
  EXPECT_TRUE(Contains(StateLine("bob.vcf"), ",1,\"")) << state_.Text();
  ExpectQuiet();
}

TEST_F(AddrBookPassTest, ContactsWithoutNamesOrCompanyAreNeverTheSame) {
  server_.Put("blank.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:blank\r\nFN:\r\nN:;;;;\r\nTEL:+1 555 0100\r\nEND:VCARD\r\n");
  AddContact("", "", "");
  const test::PassRun run = Sync();
  EXPECT_TRUE(Contains(run.Log, "AddContact1 ")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "AddContact2 blank.vcf")) << run.Log;
  EXPECT_EQ(OutlookTitles().size(), 2u);
  EXPECT_EQ(server_.Resources().size(), 2u);
  EXPECT_TRUE(Contains(server_.Get("blank.vcf")->Body, "TEL:+1 555 0100"));
}

TEST_F(AddrBookPassTest, ChangesAndDeletionsCrossEitherWayKeepingTheServersOtherLines) {
  const std::string more = "BDAY:1980-04-15\r\nIMPP:xmpp:ann@example.com\r\nX-OTHER:kept\r\n";
  server_.Put("ann.vcf", ContactText("uid-ann", "Ann", "Smith", "Acme", more));
  server_.Put("bob.vcf", ContactText("uid-bob", "Bob", "Jones", ""));
  server_.Put("cy.vcf", ContactText("uid-cy", "Cy", "Young", ""));
  Sync();
  Wait(1min);

  Rename(OutlookID("Ann Smith"), "Anne");
  DeleteOutlookItem(OutlookID("Bob Jones"));
  server_.Remove("cy.vcf");
  server_.Put("dee.vcf", ContactText("uid-dee", "Dee", "Lane", ""));
  Wait(1min);

  const test::PassRun run = Sync();
  EXPECT_TRUE(Contains(run.Log, "CopyContact2 ")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "Delete2 bob.vcf")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "Delete1 ")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "AddContact2 dee.vcf")) << run.Log;
  EXPECT_EQ(OutlookTitles(), (std::vector<std::string>{"Anne Smith", "Dee Lane"}));
  const FakeRequest put = server_.Requests("PUT").back();
  EXPECT_NE(put.Header("If-Match"), "");
  const std::string body = server_.Get("ann.vcf")->Body;
  for (const char* line : {"UID:uid-ann\r\n", "VERSION:3.0\r\n", "BDAY:1980-04-15\r\n",
                           "IMPP:xmpp:ann@example.com\r\n", "X-OTHER:kept\r\n"})
    EXPECT_TRUE(Contains(body, line)) << line << " in\n" << body;
  EXPECT_TRUE(Contains(body, "N:Smith;Anne;")) << body;

  Wait(1min);
  server_.Put("dee.vcf", ContactText("uid-dee", "Deirdre", "Lane", ""));
  Wait(30s);
  const test::PassRun changed = Sync();
  EXPECT_TRUE(Contains(changed.Log, "Changed dee.vcf")) << changed.Log;
  EXPECT_TRUE(Contains(changed.Log, "CopyContact5 dee.vcf")) << changed.Log;
  EXPECT_EQ(OutlookTitles(), (std::vector<std::string>{"Anne Smith", "Deirdre Lane"}));
  ExpectQuiet();
}

// The address book's listing and both of its fetches: a failed request ends the pass with
// nothing copied, written or deleted and the state as it was; the next run does the work.
TEST_F(AddrBookPassTest, AFailedListingOrFetchChangesNothingAndTheNextRunHeals) {
  server_.Put("ann.vcf", ContactText("ann", "Ann", "Smith", ""));
  server_.Put("bob.vcf", ContactText("bob", "Bob", "Jones", ""));
  Sync();
  Wait(1min);
  Rename(OutlookID("Ann Smith"), "Anne");                       // its text comes in the second fetch
  server_.Put("bob.vcf", ContactText("bob", "Robert", "Jones", ""));  // so does this one's
  server_.Put("dee.vcf", ContactText("dee", "Dee", "Lane", ""));      // new: the first fetch
  Wait(1min);
  const std::pair<const char*, int> faults[] = {{"PROPFIND", 1}, {"REPORT", 1}, {"REPORT", 2}};
  for (const auto& [method, nth] : faults) {
    SCOPED_TRACE(std::string(method) + " " + std::to_string(nth));
    const std::string before = state_.Text();
    server_.FailNth(method, nth, 500);
    const test::PassRun failed = RunPass();
    server_.ClearFaults();
    EXPECT_NE(failed.Error, "") << failed.Log;
    EXPECT_EQ(state_.Text(), before);
    EXPECT_EQ(OutlookTitles(), (std::vector<std::string>{"Anne Smith", "Bob Jones"}));
    EXPECT_EQ(server_.Count("PUT") + server_.Count("DELETE"), 0) << failed.Log;
  }
  Sync();
  const std::vector<std::string> all = {"Anne Smith", "Dee Lane", "Robert Jones"};
  EXPECT_EQ(OutlookTitles(), all);
  EXPECT_EQ(ServerTitles(), all);
  ExpectQuiet();
}

TEST_F(AddrBookPassTest, AnEmptyAddressBookAndAnEmptyFolderStoreAnEmptyState) {
  const test::PassRun run = Sync();
  EXPECT_TRUE(Contains(run.Log, "AddrBook.ContactCount 0")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "OutlCount 0")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "SyncAddrBook OK")) << run.Log;
  EXPECT_FALSE(Contains(run.Log, "Copy")) << run.Log;
  EXPECT_EQ(state_.Count(), 0);
}

}  // namespace
}  // namespace qb
