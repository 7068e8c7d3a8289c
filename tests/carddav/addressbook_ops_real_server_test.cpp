// The further address-book operations against Radicale, Xandikos and Cyrus on loopback: an
// address book made, renamed, its tag and name read before and after, its contacts listed by
// query and fetched by one multiget, and deleted. Where they differ, the test names say how.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "carddav/addressbook.h"
#include "carddav/carddav_client.h"
#include "carddav/contact.h"
#include "platform/http/errors.h"
#include "tests/support/real_server.h"

namespace qb {
namespace {

using test::RealServer;
using test::ServerKind;

class AddressbookOpsRealServerTest : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override {
    QB_SKIP_UNLESS_INSTALLED(GetParam());
    server_ = std::make_unique<RealServer>(GetParam());
    book_.SetBaseURL(server_->URL());
    book_.SetUserName(server_->User());
    book_.SetPassword(server_->Password());
  }

  bool Radicale() const { return GetParam() == ServerKind::Radicale; }
  bool Xandikos() const { return GetParam() == ServerKind::Xandikos; }

  // A new address book. Xandikos answers the MKCOL, whose display name is empty until the
  // PROPPATCH, with 500 yet makes the address book; the listing then shows it.
  std::string MakeAddressbook(const std::string& name) {
    if (!Xandikos()) {
      book_.CreateAddressbook(name);
      EXPECT_EQ(book_.Addressbooks().Count(), 1);
      return book_.Addressbooks().ValueFromIndex(0);
    }
    try {
      book_.CreateAddressbook(name);
      ADD_FAILURE() << "Xandikos took the MKCOL";
    } catch (const http::EIdHTTPProtocolException& e) {
      EXPECT_STREQ(e.what(), "HTTP/1.1 500 Internal Server Error");
    }
    EXPECT_EQ(book_.Addressbooks().Count(), 0);
    TStringList& books = book_.GetAddressbooks();
    for (int i = 0; i < books.Count(); ++i)
      if (books.ValueFromIndex(i) != server_->DefaultAddressbookURL()) return books.ValueFromIndex(i);
    ADD_FAILURE() << "the address book is not there";
    return {};
  }

  TCDContact* Store(const std::string& name) {
    TCDContact* contact = book_.NewContact();
    contact->SetFirstName(name);
    contact->SetFormattedName(name);
    contact->Store(false);
    return contact;
  }

  std::unique_ptr<RealServer> server_;
  TCDAddressbook book_;
};

TEST_P(AddressbookOpsRealServerTest, AnAddressBookIsMadeRenamedAndDeletedAndItsTagFollowsEachChange) {
  const std::string url = MakeAddressbook("Family & <Friends> Ö");
  ASSERT_FALSE(url.empty());
  book_.SetBaseURL(url);
  EXPECT_TRUE(book_.BaseURLIsAddressbook());
  // Xandikos never got the PROPPATCH: it names the address book by its path.
  EXPECT_EQ(book_.AddressbookDisplayName(),
            !Xandikos() ? "Family & <Friends> Ö" : URLLastSegment(url.substr(0, url.size() - 1)));
  const std::string made = book_.GetAddressbookCTag();
  EXPECT_FALSE(made.empty());

  book_.RenameAddressbook("Renamed = Co");
  EXPECT_EQ(book_.AddressbookDisplayName(), "Renamed = Co");
  const std::string renamed = book_.GetAddressbookCTag();
  EXPECT_NE(renamed, made);
  Store("Anna");
  EXPECT_NE(book_.GetAddressbookCTag(), renamed);

  book_.SetBaseURL(server_->URL());
  bool listed = false;
  TStringList& books = book_.GetAddressbooks();
  for (int i = 0; i < books.Count(); ++i) listed |= books.ValueFromIndex(i) == url;
  EXPECT_TRUE(listed);

  book_.SetBaseURL(url);
  book_.DeleteAddressbook();
  EXPECT_FALSE(book_.BaseURLIsAddressbook());
  EXPECT_THROW(book_.GetAddressbookCTag(), Exception);
  // Xandikos reports the missing address book inside a 207 answer, the others with 404 itself.
  try {
    book_.RenameAddressbook("Gone");
    ADD_FAILURE() << "a missing address book was renamed";
  } catch (const http::EIdHTTPProtocolException& e) {
    EXPECT_EQ(e.Status().Code, 404) << e.what();
  }
}

// Xandikos lists nothing for an addressbook-query without Depth; the query goes with Depth 1.
TEST_P(AddressbookOpsRealServerTest, TheQueryListsEveryContactWithItsTextAndOneMultigetFetchesTheFlaggedOnes) {
  book_.SetBaseURL(Radicale() ? MakeAddressbook("Family") : server_->DefaultAddressbookURL());
  std::map<std::string, std::string> stored;
  for (const char* name : {"Anna", "Ben", "Carla & Co"}) stored[Store(name)->HRef()] = name;

  book_.LoadAllContacts();
  ASSERT_EQ(book_.ContactCount(), 3);
  std::map<std::string, std::string> listed;
  std::map<std::string, std::string> etags;
  for (int i = 0; i < book_.ContactCount(); ++i) {
    TCDContact* contact = book_.GetContact(i);
    EXPECT_FALSE(contact->ETagOnly());
    EXPECT_FALSE(contact->ETag().empty());
    listed[contact->HRef()] = contact->FormattedName();
    etags[contact->HRef()] = contact->ETag();
  }
  EXPECT_EQ(listed, stored);

  // Two of them flagged after a change on the server: one request brings both.
  for (int i = 0; i < 2; ++i) {
    TCDContact* contact = book_.GetContact(i);
    contact->SetOrganization("Example GmbH");
    contact->Store(false);
  }
  book_.LoadAllContacts();
  for (int i = 0; i < book_.ContactCount(); ++i) {
    book_.GetContact(i)->SetOrganization("stale");
    book_.GetContact(i)->SetGetOnNextMultiget(i < 2);
  }
  book_.MultiGet();
  for (int i = 0; i < book_.ContactCount(); ++i) {
    const TCDContact* contact = book_.GetContact(i);
    SCOPED_TRACE(contact->FormattedName());
    EXPECT_FALSE(contact->GetOnNextMultiget());
    EXPECT_EQ(contact->Organization(), i < 2 ? "Example GmbH" : "stale");
    EXPECT_EQ(contact->ETag() != etags[contact->HRef()], i < 2);
  }
}

INSTANTIATE_TEST_SUITE_P(, AddressbookOpsRealServerTest, ::testing::ValuesIn(test::kAllServers), test::ServerTestName);

}  // namespace
}  // namespace qb
