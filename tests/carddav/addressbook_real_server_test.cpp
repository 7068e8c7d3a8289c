// The CardDAV client against Radicale and Xandikos on loopback: discovery from the bare server
// URL, the contact listing, parallel multiget, batch store of new, changed and deleted
// contacts, and the deletion of the address book.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "carddav/addressbook.h"
#include "carddav/carddav_client.h"
#include "carddav/contact.h"
#include "dav/href_resolution.h"
#include "tests/support/real_server.h"

namespace qb {
namespace {

using test::RealServer;
using test::ServerKind;

class AddressbookRealServerTest : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override {
    QB_SKIP_UNLESS_INSTALLED(GetParam());
    server_ = std::make_unique<RealServer>(GetParam());
    book_.SetUserName(server_->User());
    book_.SetPassword(server_->Password());
    if (server_->DefaultAddressbookURL().empty()) {
      // Radicale starts without address books.
      const std::string body =
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><D:mkcol xmlns:D=\"DAV:\" "
          "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop><D:resourcetype><D:collection/>"
          "<C:addressbook/></D:resourcetype><D:displayname>Family</D:displayname></D:prop></D:set></D:mkcol>";
      book_.HTTP().Request.ContentType = kCardDAVXMLContentType;
      book_.HTTP().DoRequest("MKCOL", server_->AddressbookHomeURL() + "family/", &body, nullptr);
    }
  }

  // Discovery from the server URL without its "/"; the one address book of the account.
  std::string DiscoverTheAddressBook() {
    std::string url = server_->URL();
    url.pop_back();
    book_.SetBaseURL(url);
    TStringList& books = book_.GetAddressbooks();
    EXPECT_EQ(books.Count(), 1);
    return books.Count() == 1 ? books.ValueFromIndex(0) : std::string();
  }

  // The listed contacts by href, after a fresh listing.
  std::map<std::string, std::string> ListedETags() {
    book_.LoadContactsETags();
    std::map<std::string, std::string> etags;
    for (int i = 0; i < book_.ContactCount(); ++i)
      etags[book_.GetContact(i)->HRef()] = book_.GetContact(i)->ETag();
    return etags;
  }

  std::unique_ptr<RealServer> server_;
  TCDAddressbook book_;
};

TEST_P(AddressbookRealServerTest, DiscoversTheAddressBookFromTheServerURL) {
  const std::string expected = GetParam() == ServerKind::Radicale ? server_->AddressbookHomeURL() + "family/"
                                                                   : server_->DefaultAddressbookURL();
  EXPECT_EQ(DiscoverTheAddressBook(), expected);
  const char* names[] = {"Family", "addressbook", "personal"};  // Cyrus's comes as CDATA
  EXPECT_EQ(book_.Addressbooks().Names(0), names[static_cast<int>(GetParam())]);
  EXPECT_FALSE(book_.AddressbooksCTags().Strings(0).empty());
}

TEST_P(AddressbookRealServerTest, ContactsAreStoredListedFetchedChangedAndDeleted) {
  book_.SetBaseURL(DiscoverTheAddressBook());
  const char* names[] = {"Anna", "Ben", "Carla", "Dieter & Söhne", "Eva"};
  for (const char* name : names) {
    TCDContact* contact = book_.NewContact();
    contact->SetFirstName(name);
    contact->SetLastName("Tester");
    contact->SetFormattedName(std::string(name) + " Tester");
    contact->Store(true);
  }
  book_.BatchStore(10);
  std::map<std::string, std::string> stored;
  for (int i = 0; i < book_.ContactCount(); ++i) {
    const TCDContact* contact = book_.GetContact(i);
    EXPECT_TRUE(contact->StoreError().empty());
    EXPECT_FALSE(contact->ToStore());
    EXPECT_FALSE(contact->ETag().empty()) << contact->HRef();
    stored[URLLastSegment(contact->HRef())] = contact->ETag();
  }
  ASSERT_EQ(stored.size(), 5u);

  // The listing shows what the PUTs reported.
  std::map<std::string, std::string> listed;
  for (const auto& [href, etag] : ListedETags()) listed[URLLastSegment(href)] = etag;
  EXPECT_EQ(listed, stored);
  // Whatever parameters the listing gave the type, a write names one charset only.
  EXPECT_EQ(book_.UsedMIMEType(), "text/vcard");
  for (int i = 0; i < book_.ContactCount(); ++i) {
    EXPECT_TRUE(book_.GetContact(i)->ETagOnly());
    EXPECT_EQ(book_.GetContact(i)->LastModified() != 0, GetParam() != ServerKind::Xandikos);
  }

  // Fetched in several requests; the listed times stay where the REPORT reports none.
  std::vector<TDateTime> listedTimes;
  for (int i = 0; i < book_.ContactCount(); ++i) {
    book_.GetContact(i)->SetGetOnNextMultiget(true);
    listedTimes.push_back(book_.GetContact(i)->LastModified());
  }
  book_.MultiGet(10, 2);
  std::map<std::string, TCDContact*> byName;
  for (int i = 0; i < book_.ContactCount(); ++i) {
    TCDContact* contact = book_.GetContact(i);
    EXPECT_TRUE(contact->Loaded());
    EXPECT_FALSE(contact->ETagOnly());
    EXPECT_FALSE(contact->GetOnNextMultiget());
    EXPECT_EQ(contact->LastModified(), listedTimes[static_cast<size_t>(i)]);
    byName[contact->FirstName()] = contact;
  }
  ASSERT_EQ(byName.size(), 5u);
  EXPECT_EQ(byName["Dieter & Söhne"]->FormattedName(), "Dieter & Söhne Tester");

  // A changed contact and a deleted one.
  TCDContact* changed = byName["Ben"];
  const std::string changedHRef = changed->HRef();
  const std::string oldETag = changed->ETag();
  changed->SetOrganization("Example GmbH");
  changed->Store(true);
  const std::string deletedHRef = byName["Carla"]->HRef();
  byName["Carla"]->Delete(true);
  book_.BatchStore(10);
  EXPECT_EQ(book_.ContactCount(), 4);
  EXPECT_EQ(book_.ContactWithHRef(deletedHRef), nullptr);
  EXPECT_NE(changed->ETag(), oldETag);

  const auto after = ListedETags();
  EXPECT_EQ(after.size(), 4u);
  EXPECT_EQ(after.count(deletedHRef), 0u);
  ASSERT_EQ(after.count(changedHRef), 1u);
  EXPECT_NE(after.at(changedHRef), oldETag);
  book_.ContactWithHRef(changedHRef)->SetGetOnNextMultiget(true);
  book_.MultiGet(10, 50);
  EXPECT_EQ(book_.ContactWithHRef(changedHRef)->Organization(), "Example GmbH");
}

// A contact another client deletes between the listing and the fetch is missing from the
// multiget's answer: the multiget fails and records it, never looks complete.
TEST_P(AddressbookRealServerTest, AContactDeletedBetweenListingAndFetchFailsTheMultiget) {
  book_.SetBaseURL(DiscoverTheAddressBook());
  for (const char* name : {"Anna", "Ben", "Carla"}) {
    TCDContact* contact = book_.NewContact();
    contact->SetFirstName(name);
    contact->SetFormattedName(name);
    contact->Store(true);
  }
  book_.BatchStore(10);
  ASSERT_EQ(ListedETags().size(), 3u);
  TCDAddressbook other;
  other.SetUserName(server_->User());
  other.SetPassword(server_->Password());
  other.SetBaseURL(book_.BaseURL());
  other.LoadContactsETags();
  ASSERT_EQ(other.ContactCount(), 3);
  const std::string gone = URLLastSegment(book_.GetContact(1)->HRef());
  book_.GetContact(1)->Delete(true);
  book_.BatchStore(10);

  for (int i = 0; i < other.ContactCount(); ++i) other.GetContact(i)->SetGetOnNextMultiget(true);
  EXPECT_THROW(other.MultiGet(10, 2), Exception);
  ASSERT_EQ(other.LoadErrors().size(), 1u);
  ASSERT_EQ(other.LoadErrors()[0].HRefs.size(), 1u);
  EXPECT_EQ(URLLastSegment(other.LoadErrors()[0].HRefs[0]), gone);
}

// Each contact of a batch keeps the kind of its failure: a name taken meanwhile (412), a contact
// gone (404), content refused (Radicale answers 400 to a line without ":", Cyrus 403; Xandikos
// stores it).
TEST_P(AddressbookRealServerTest, EveryFailedContactOfABatchKeepsItsFailureWithItsKind) {
  const std::string url = DiscoverTheAddressBook();
  book_.SetBaseURL(url);
  const auto newContact = [&](const std::string& name) {
    TCDContact* contact = book_.NewContact();
    contact->SetFirstName(name);
    contact->SetFormattedName(name);
    contact->Store(true);
    return contact;
  };
  TCDContact* existing = newContact("Existing");
  existing->SetHRef(url + "taken.vcf");
  existing->Store(false);

  TCDContact* clash = newContact("Clash");
  clash->SetHRef(url + "taken.vcf");
  TCDContact* gone = book_.NewContact();
  gone->SetHRef(url + "gone.vcf");
  gone->Delete(true);
  TCDContact* invalid = book_.NewContact();
  invalid->SetvCard("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:invalid\r\nFN:Invalid\r\nN:Invalid;;;;\r\n"
                    "NO COLON HERE\r\nEND:VCARD\r\n");
  invalid->SetHRef(url + "invalid.vcf");
  invalid->Store(true);
  TCDContact* fine = newContact("Fine");

  std::vector<std::string> reported;
  book_.OnBatchStoreError = [&](TCDContact*, const std::string& message) { reported.push_back(message); };
  book_.BatchStore(10);
  ASSERT_EQ(reported.size(), 1u);

  EXPECT_TRUE(clash->StoreFailure().IsConflict()) << clash->StoreError();
  EXPECT_EQ(clash->StoreFailure().Message(), clash->StoreError());
  EXPECT_TRUE(gone->StoreFailure().IsGone()) << gone->StoreError();
  if (GetParam() != ServerKind::Xandikos)
    EXPECT_TRUE(invalid->StoreFailure().IsRefused()) << invalid->StoreError();
  else
    EXPECT_FALSE(invalid->StoreFailure().Failed()) << invalid->StoreError();
  EXPECT_FALSE(fine->StoreFailure().Failed());
  EXPECT_TRUE(fine->StoreError().empty());
}

TEST_P(AddressbookRealServerTest, AnAddressBookIsDeletedAndLeavesTheList) {
  std::string url = DiscoverTheAddressBook();
  if (GetParam() == ServerKind::Cyrus) {
    // Cyrus makes its default address book anew at the next login: a second one is deleted.
    url = server_->AddressbookHomeURL() + "old/";
    book_.HTTP().DoRequest("MKCOL", url, nullptr, nullptr);
    ASSERT_EQ(book_.GetAddressbooks().Count(), 2);
  }
  book_.SetBaseURL(url);
  book_.DeleteAddressbook();
  const int left = GetParam() == ServerKind::Cyrus ? 1 : 0;
  EXPECT_EQ(book_.Addressbooks().Count(), left);
  // Its listing is gone too, which must never read as an empty address book.
  EXPECT_ANY_THROW(book_.LoadContactsETags());
  book_.SetBaseURL(server_->URL());
  EXPECT_EQ(book_.GetAddressbooks().Count(), left);
}

// A contact whose name and text read like the attribute the prefix repair is for ("c:dt="), and
// names the servers escape or list unescaped (Cyrus lists ":" as it is): the listing, both
// fetches and a write keep every name and every character of the text.
TEST_P(AddressbookRealServerTest, NamesAndTextThatLookLikeAPrefixedAttributeStayAsTheyAre) {
  const std::string book = DiscoverTheAddressBook();
  book_.SetBaseURL(book);
  std::vector<std::string> names = {"abc%3Adt%3D1.vcf", "h%3Ai.vcf"};
  // Xandikos takes an escaped "?" in a multiget's href for a query: it cannot fetch that one.
  if (GetParam() != ServerKind::Xandikos) names.push_back("q%3Fx.vcf");
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:prefix-" + std::to_string(i) +
                             "\r\nFN:Card " + std::to_string(i) + "\r\nN:" + std::to_string(i) +
                             ";Card;;;\r\nNOTE:Topic:dt=5 <c:dt=x>\r\nEND:VCARD\r\n";
    book_.HTTP().Request.ContentType = "text/vcard; charset=utf-8";
    book_.HTTP().DoRequest("PUT", book + names[i], &card, nullptr);
  }
  std::set<std::string> expected;
  for (const std::string& name : names) expected.insert(HRefKey(book + name));

  book_.LoadContactsETags();
  std::set<std::string> listed;
  for (int i = 0; i < book_.ContactCount(); ++i) listed.insert(HRefKey(book_.GetContact(i)->HRef()));
  EXPECT_EQ(listed, expected);
  for (int i = 0; i < book_.ContactCount(); ++i) book_.GetContact(i)->SetGetOnNextMultiget(true);
  book_.MultiGet(10, 50);
  for (int i = 0; i < book_.ContactCount(); ++i) {
    TCDContact* contact = book_.GetContact(i);
    EXPECT_EQ(contact->Notes(), "Topic:dt=5 <c:dt=x>") << contact->HRef();
    contact->SetNotes("Topic:dt=6");
    contact->Store(true);
  }
  book_.BatchStore(10);
  for (int i = 0; i < book_.ContactCount(); ++i) EXPECT_EQ(book_.GetContact(i)->StoreError(), "") << i;

  // The query listing reads its answer through the repair.
  book_.LoadAllContacts();
  ASSERT_EQ(book_.ContactCount(), static_cast<int>(names.size()));  // written in place
  listed.clear();
  for (int i = 0; i < book_.ContactCount(); ++i) {
    listed.insert(HRefKey(book_.GetContact(i)->HRef()));
    EXPECT_EQ(book_.GetContact(i)->Notes(), "Topic:dt=6");
  }
  EXPECT_EQ(listed, expected);
}

INSTANTIATE_TEST_SUITE_P(, AddressbookRealServerTest, ::testing::ValuesIn(test::kAllServers), test::ServerTestName);

}  // namespace
}  // namespace qb
