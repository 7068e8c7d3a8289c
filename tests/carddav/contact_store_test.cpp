#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "carddav/addressbook.h"
#include "carddav/contact.h"
#include "platform/http/web_dav.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "tests/carddav/contact_test_support.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/real_server.h"

namespace qb {
namespace {

using test::Card;
using test::FakeHttpServer;
using test::FakeReply;
using test::FakeRequest;
using test::ReadFixture;
using test::RealServer;
using test::ServerKind;
using ::testing::HasSubstr;

const std::string kServerText = Card({"BEGIN:VCARD", "VERSION:3.0", "PRODID:-//Server//EN", "UID:srv", "FN:As Stored",
                                      "N:;;;;", "END:VCARD"});

// A server that stores one resource: PUT answers with or without an entity tag, GET gives the
// server's own text.
struct FakeBook {
  bool etagOnPut = true;
  int putStatus = 201;
  int deleteStatus = 204;
  FakeHttpServer server{[this](const FakeRequest& r) {
    if (r.Method == "PUT") {
      if (putStatus != 201) return FakeReply::Answer(putStatus, "Precondition Failed");
      if (etagOnPut) return FakeReply::Answer(201, "Created", {"ETag: \"put-1\""});
      return FakeReply::Answer(201, "Created");
    }
    if (r.Method == "GET") return FakeReply::Answer(200, "OK", {"ETag: \"get-2\""}, kServerText);
    if (r.Method == "DELETE") return FakeReply::Answer(deleteStatus, deleteStatus == 204 ? "No Content" : "Not Found");
    return FakeReply::Answer(405, "Method Not Allowed");
  }};
};

TEST(ContactStoreTest, ANewContactIsPutOnlyWhereNothingIs) {
  FakeBook book;
  TCDAddressbook addressbook;
  addressbook.SetBaseURL(book.server.URL("/books/jo/"));
  TCDContact* contact = addressbook.NewContact();
  contact->SetFormattedName("Jo");
  const std::string url = addressbook.BaseURL() + contact->UID() + ".vcf";
  contact->Store(false);

  auto requests = book.server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "PUT");
  EXPECT_EQ(requests[0].Target, "/books/jo/" + contact->UID() + ".vcf");
  EXPECT_EQ(requests[0].Header("If-None-Match"), "*");
  EXPECT_EQ(requests[0].Header("Content-Type"), "text/vcard; charset=UTF-8");
  EXPECT_EQ(requests[0].Body, contact->vCard());
  EXPECT_EQ(contact->ETag(), "\"put-1\"");
  EXPECT_EQ(contact->HRef(), url);
  EXPECT_TRUE(contact->Stored());
  EXPECT_FALSE(addressbook.HTTP().Request.HasCustomHeader("If-None-Match"));

  // Stored now: the next PUT replaces it, and goes with the address book's content type, whose
  // listed parameters give way to the one charset of the write.
  addressbook.SetUsedMIMEType("text/directory;charset=utf-8");
  contact->Store(false);
  requests = book.server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[1].HasHeader("If-None-Match"));
  EXPECT_EQ(requests[1].Header("Content-Type"), "text/directory; charset=UTF-8");
}

TEST(ContactStoreTest, AnAnswerWithoutAnEntityTagIsFollowedByAGet) {
  FakeBook book;
  book.etagOnPut = false;
  TCDAddressbook addressbook;
  addressbook.SetBaseURL(book.server.URL("/books/jo/"));
  TCDContact* contact = addressbook.NewContact();
  contact->Store(false);
  const auto requests = book.server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Method, "GET");
  EXPECT_EQ(requests[1].Target, requests[0].Target);
  EXPECT_FALSE(requests[1].HasHeader("If-None-Match"));
  EXPECT_FALSE(requests[1].HasHeader("Content-Type"));
  EXPECT_EQ(contact->ETag(), "\"get-2\"");
  EXPECT_EQ(contact->FormattedName(), "As Stored");
  EXPECT_EQ(contact->vCard(), kServerText);
  EXPECT_TRUE(contact->Stored());
}

TEST(ContactStoreTest, ARefusedPutRaisesAndLeavesNoHeaderBehind) {
  FakeBook book;
  book.putStatus = 412;
  TCDAddressbook addressbook;
  addressbook.SetBaseURL(book.server.URL("/books/jo/"));
  TCDContact* contact = addressbook.NewContact();
  const std::string href = contact->HRef();
  try {
    contact->Store(false);
    ADD_FAILURE() << "stored";
  } catch (const http::EIdHTTPProtocolException& e) {
    EXPECT_TRUE(e.Status().IsPreconditionFailed());
    EXPECT_THAT(e.what(), HasSubstr("412"));
  }
  EXPECT_FALSE(addressbook.HTTP().Request.HasCustomHeader("If-None-Match"));
  EXPECT_FALSE(contact->Stored());
  EXPECT_EQ(contact->HRef(), href);
}

// A server may refuse a write inside a 207 answer (Xandikos does so for an invalid PUT): the write
// failed although the answer's own status is 2xx.
TEST(ContactStoreTest, WritesAnsweredWithARefusalInsideA207Fail) {
  const std::string refused =
      "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/books/jo/x.vcf</D:href>"
      "<D:status>HTTP/1.1 412 Precondition Failed</D:status></D:response></D:multistatus>";
  FakeHttpServer server([&](const FakeRequest&) { return FakeReply::MultiStatus(refused); });
  TCDAddressbook addressbook;
  addressbook.SetBaseURL(server.URL("/books/jo/"));
  TCDContact* contact = addressbook.NewContact();
  EXPECT_THROW(contact->Store(false), http::EIdHTTPProtocolException);
  EXPECT_FALSE(contact->Stored());
  contact->SetHRef("/books/jo/x.vcf");
  EXPECT_THROW(contact->Delete(false), http::EIdHTTPProtocolException);
  EXPECT_EQ(addressbook.ContactCount(), 1);
}

TEST(ContactStoreTest, DeleteRemovesTheResourceAndTheContact) {
  FakeBook book;
  TCDAddressbook addressbook;
  addressbook.SetBaseURL(book.server.URL("/books/jo/"));
  TCDContact* contact = addressbook.NewContact();
  TCDContact* other = addressbook.NewContact();
  contact->SetHRef("/books/jo/listed.vcf");
  contact->Delete(false);
  ASSERT_EQ(book.server.Requests().size(), 1u);
  EXPECT_EQ(book.server.Requests()[0].Method, "DELETE");
  EXPECT_EQ(book.server.Requests()[0].Target, "/books/jo/listed.vcf");
  ASSERT_EQ(addressbook.ContactCount(), 1);
  EXPECT_EQ(addressbook.GetContact(0), other);

  // A failed DELETE leaves the contact where it is; one without an href sends nothing.
  book.deleteStatus = 404;
  EXPECT_THROW(other->Delete(false), http::EIdHTTPProtocolException);
  EXPECT_EQ(addressbook.ContactCount(), 1);
  other->SetHRef("");
  other->Delete(false);
  EXPECT_EQ(addressbook.ContactCount(), 0);
  EXPECT_EQ(book.server.Requests().size(), 2u);
}

TEST(ContactStoreTest, AnHrefThatNamesNoResourceIsRefused) {
  FakeBook book;
  TCDAddressbook addressbook;
  addressbook.SetBaseURL(book.server.URL("/books/jo/"));
  TCDContact* contact = addressbook.NewContact();
  for (const char* href : {"/books/jo/", "/books/jo/.", "/books/jo/..", "/"}) {
    contact->SetHRef(href);
    EXPECT_THROW(contact->Store(false), Exception) << href;
    EXPECT_THROW(contact->Delete(false), Exception) << href;
  }
  EXPECT_TRUE(book.server.Requests().empty());  // the address book itself is never touched
  EXPECT_EQ(addressbook.ContactCount(), 1);

  // Without an href the UID names the resource, its unsafe characters encoded.
  contact->SetHRef("");
  contact->SetUID("a/../b c?d");
  contact->Store(false);
  ASSERT_EQ(book.server.Requests().size(), 1u);
  EXPECT_EQ(book.server.Requests()[0].Target, "/books/jo/a%2F..%2Fb%20c%3Fd.vcf");
}

// --- real servers -------------------------------------------------------------------------

const char kMakeAddressbook[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<D:mkcol xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop>"
    "<D:resourcetype><D:collection/><C:addressbook/></D:resourcetype>"
    "</D:prop></D:set></D:mkcol>";

class ContactStoreRealServerTest : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override {
    QB_SKIP_UNLESS_INSTALLED(GetParam());
    server_ = std::make_unique<RealServer>(GetParam());
    addressbook_.SetUserName(server_->User());
    addressbook_.SetPassword(server_->Password());
    addressbook_.SetBaseURL(server_->DefaultAddressbookURL());
    if (addressbook_.BaseURL().empty()) {  // Radicale starts without address books
      addressbook_.SetBaseURL(server_->AddressbookHomeURL() + "contacts/");
      const std::string body = kMakeAddressbook;
      addressbook_.HTTP().Request.ContentType = "application/xml; charset=utf-8";
      addressbook_.HTTP().DoRequest("MKCOL", addressbook_.BaseURL(), &body, nullptr);
    }
  }

  // The stored text, as another client would fetch it.
  std::unique_ptr<TCDContact> Fetch(const TCDContact& contact) {
    std::string text;
    addressbook_.HTTP().DoRequest("GET", contact.HRef(), nullptr, &text);
    return test::ContactFrom(text);
  }

  std::unique_ptr<RealServer> server_;
  TCDAddressbook addressbook_;
};

TEST_P(ContactStoreRealServerTest, NewAndEditedContactsAreStoredAndRead) {
  TCDContact* created = addressbook_.NewContact();
  created->SetFormattedName("Ana Souza");
  created->SetFirstName("Ana");
  created->SetLastName("Souza");
  created->SetNotes("Line one\r\nLine two; with, punctuation \\ and \xE2\x82\xAC " + std::string(120, 'x'));
  created->NewPhoneNumber()->PhoneAttributes = {tpaCellular, tpaVoice};
  created->PhoneNumbers(0)->Number = "+55 11 5555 0100";
  TVCardAddress* adr = created->NewAddress();
  adr->AddressAttributes = {tatWork};
  adr->StreetAddress = "Rua Augusta, 1500\r\nConjunto 42";
  adr->City = "S\xC3\xA3o Paulo";
  auto picture = std::make_unique<TVCardEmbeddedObject>();
  picture->SetEncoding("");
  picture->DataStream() = ReadFixture("apple.vcf");  // any bytes will do
  created->SetPhoto(std::move(picture));
  created->Store(false);
  EXPECT_TRUE(created->Stored());
  EXPECT_FALSE(created->ETag().empty());

  auto stored = Fetch(*created);
  EXPECT_EQ(stored->FormattedName(), "Ana Souza");
  EXPECT_EQ(stored->Notes(), created->Notes());
  ASSERT_EQ(stored->AddressesCount(), 1);
  EXPECT_EQ(stored->Addresses(0)->StreetAddress, "Rua Augusta, 1500\r\nConjunto 42");
  EXPECT_EQ(stored->Addresses(0)->City, "S\xC3\xA3o Paulo");
  ASSERT_NE(stored->Photo(), nullptr);
  EXPECT_EQ(stored->Photo()->Data(), ReadFixture("apple.vcf"));

  // A change replaces it; storing it as new again is refused by the server.
  const std::string etag = created->ETag();
  created->SetTitle("Engineer");
  created->Store(false);
  EXPECT_NE(created->ETag(), etag);
  EXPECT_EQ(Fetch(*created)->Title(), "Engineer");
  created->SetStored(false);
  EXPECT_THROW(created->Store(false), http::EIdHTTPProtocolException);
  EXPECT_FALSE(addressbook_.HTTP().Request.HasCustomHeader("If-None-Match"));

  const std::string href = created->HRef();
  created->Delete(false);
  EXPECT_EQ(addressbook_.ContactCount(), 0);
  std::string answer;
  try {
    addressbook_.HTTP().DoRequest("GET", href, nullptr, &answer);
    ADD_FAILURE() << "still there";
  } catch (const http::EIdHTTPProtocolException& e) {
    EXPECT_TRUE(e.Status().IsGone());
  }
}

// What a contact says, but for the fields the test below edits.
std::string Summary(TCDContact& c) {
  std::string s = c.UID() + "|" + c.FormattedName() + "|" + c.LastName() + "|" + c.FirstName() + "|" + c.OtherNames() +
                  "|" + c.Prefix() + "|" + c.Suffix() + "|" + c.Notes() + "|" + c.Organization() + "|" +
                  c.Divisions() + "|" + c.Title() + "|" + c.Categories() + "|" + std::to_string(c.BirthDay()) + "|";
  for (int i = 0; i < c.EMailAddressesCount(); ++i) s += c.EMailAddresses(i)->Address + ";";
  for (int i = 1; i < c.PhoneNumbersCount(); ++i) s += c.PhoneNumbers(i)->Number + ";";
  for (int i = 0; i < c.AddressesCount(); ++i) s += c.Addresses(i)->StreetAddress + ";" + c.Addresses(i)->Country + ";";
  for (int i = 0; i < c.URLsCount(); ++i) s += c.URLs(i)->URL + ";";
  for (int i = 0; i < c.IMsCount(); ++i) s += c.IMs(i)->Value + ";";
  if (c.Photo()) s += c.Photo()->ObjectURL() + std::to_string(c.Photo()->Data().size());
  return s;
}

TEST_P(ContactStoreRealServerTest, ContactsOfOtherClientsAreStoredAfterAnEdit) {
  for (const char* file : {"apple.vcf", "apple_group.vcf", "google.vcf", "thunderbird.vcf", "nextcloud.vcf",
                           "android.vcf", "evolution.vcf", "org.vcf", "nokia21.vcf", "outlook21.vcf"}) {
    SCOPED_TRACE(file);
    // The writer's text of the contact, as read and after an edit, is accepted.
    TCDContact* ours = addressbook_.NewContact();
    const std::string uid = ours->UID();
    ours->SetvCard(ReadFixture(file));
    ours->SetStored(false);
    // An address book resource has a UID (Outlook's exports have none): an import gives one.
    if (ours->UID().empty()) ours->SetUID(uid);
    try {
      ours->Store(false);
    } catch (const http::EIdHTTPProtocolException& e) {
      if (GetParam() == ServerKind::Cyrus) {
        // Cyrus takes vCard 3.0 and 4.0 only: its refusal is one the synchronisation reports.
        EXPECT_EQ(ours->VCardVersion(), "2.1") << e.what();
        EXPECT_EQ(e.Status().Code, 403);
      } else {
        // The lines nobody edited go as they came: Radicale refuses Outlook's own (its
        // quoted-printable soft line breaks and BASE64), as it refuses them from Outlook.
        EXPECT_EQ(GetParam(), ServerKind::Radicale) << e.what();
        EXPECT_STREQ(file, "outlook21.vcf");
      }
      continue;
    }
    EXPECT_FALSE(GetParam() == ServerKind::Cyrus && ours->VCardVersion() == "2.1") << "Cyrus took a vCard 2.1";
    ours->SetNotes("Edited; once, \xE2\x82\xAC");
    ours->SetFormattedName("Doe, Jo");
    ASSERT_NO_THROW(ours->Store(false));
    // vCard 2.1 has no escape for a comma, and none is written; Radicale reads the version by the
    // later versions' rules and keeps only what stands before an unescaped comma.
    const bool cutAtComma = GetParam() == ServerKind::Radicale && ours->VCardVersion() == "2.1";
    EXPECT_EQ(Fetch(*ours)->Notes(), cutAtComma ? "Edited; once" : "Edited; once, \xE2\x82\xAC");
    EXPECT_EQ(Fetch(*ours)->FormattedName(), cutAtComma ? "Doe" : "Doe, Jo");

    // The other client stores its text; this client reads what the server keeps of it, edits
    // three fields and stores it: the server then has the edits and nothing else changed, every
    // physical line of the other properties byte for byte.
    std::string text = ReadFixture(file);
    if (text.find("\nUID:") == std::string::npos) text.insert(text.find("END:VCARD"), "UID:" + uid + "-other\r\n");
    const std::string href = addressbook_.BaseURL() + "other-" + uid + ".vcf";
    try {
      addressbook_.HTTP().Request.ContentType = "text/vcard; charset=utf-8";
      addressbook_.HTTP().DoRequest("PUT", href, &text, nullptr);
    } catch (const http::EIdHTTPProtocolException& e) {
      // Radicale refuses Outlook's own export (its quoted-printable soft line breaks).
      EXPECT_EQ(GetParam(), ServerKind::Radicale) << e.what();
      continue;
    }
    TCDContact* contact = addressbook_.NewContact();
    contact->SetHRef(href);
    std::string served;
    addressbook_.HTTP().DoRequest("GET", href, nullptr, &served);
    contact->SetvCard(served);
    const std::string before = Summary(*contact);
    contact->SetNickNames("Edited, once");
    if (contact->PhoneNumbersCount() > 0) contact->PhoneNumbers(0)->Number = "+1 555 0199";
    if (contact->AddressesCount() > 0) contact->Addresses(0)->City = "New City";
    ASSERT_NO_THROW(contact->Store(false));

    std::string storedText;
    addressbook_.HTTP().DoRequest("GET", href, nullptr, &storedText);
    storedText = "\n" + StringReplace(storedText, "\r\n", "\n");
    for (const TVCardLine& line : SplitVCardLines(served)) {
      const TVCardField field(line.Text);
      if (field.FieldName() == "NICKNAME" || field.FieldName() == "TEL" || field.FieldName() == "ADR") continue;
      const std::string physical = line.Physical + (field.IsBase64Of21() ? line.BlankLines : "");
      EXPECT_NE(storedText.find("\n" + StringReplace(physical, "\r\n", "\n")), std::string::npos)
          << physical << "--- not in:" << storedText;
    }
    auto stored = Fetch(*contact);
    EXPECT_EQ(Summary(*stored), before);
    EXPECT_EQ(stored->NickNames(), cutAtComma ? "Edited" : "Edited, once");
    if (contact->PhoneNumbersCount() > 0) EXPECT_EQ(stored->PhoneNumbers(0)->Number, "+1 555 0199");
    if (contact->AddressesCount() > 0) EXPECT_EQ(stored->Addresses(0)->City, "New City");
  }
}

INSTANTIATE_TEST_SUITE_P(, ContactStoreRealServerTest, ::testing::ValuesIn(test::kAllServers), test::ServerTestName);

}  // namespace
}  // namespace qb
