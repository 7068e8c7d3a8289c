// The listing of an address book's contacts with their text by addressbook-query, and the
// multiget of flagged contacts in one request, against a scripted server.

#include <gtest/gtest.h>

#include "carddav/addressbook.h"
#include "carddav/contact.h"
#include "dav/multistatus.h"
#include "tests/carddav/client_test_support.h"

namespace qb {
namespace {

using test::FakeHttpServer;
using test::FakeReply;
using test::FakeRequest;
using test::MultiStatusOf;

// One response for href whose single propstat has status 200 and holds the given properties.
std::string Response(const std::string& href, const std::string& props) {
  return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props +
         "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

std::string Type(const std::string& type) { return "<D:getcontenttype>" + type + "</D:getcontenttype>"; }
// The value is put in quotes, and the contact keeps the quotes, as the "\"2\"" check shows.
std::string ETag(const std::string& etag) { return "<D:getetag>\"" + etag + "\"</D:getetag>"; }
// A minimal vCard 3.0 whose UID and FN are both the given name.
std::string Card(const std::string& name) {
  return "<C:address-data>BEGIN:VCARD\nVERSION:3.0\nUID:" + name + "\nFN:" + name + "\nEND:VCARD\n</C:address-data>";
}

// An address book at /jo/book/ whose server answers every request with one reply.
class AddressbookQueryTest : public ::testing::Test {
 protected:
  void Serve(FakeReply reply) {
    server_.reset();
    // The handler captures this and returns reply_, so every request of this server gets the same
    // reply.
    reply_ = std::move(reply);
    server_ = std::make_unique<FakeHttpServer>([this](const FakeRequest&) { return reply_; });
    // Given without a trailing "/"; the listing adds it, as the BaseURL check after the load
    // shows.
    book_.SetBaseURL(server_->URL("/jo/book"));
  }

  FakeReply reply_;
  std::unique_ptr<FakeHttpServer> server_;
  TCDAddressbook book_;
};

TEST_F(AddressbookQueryTest, TheQueryListsEveryContactWithItsTextInAnswerOrder) {
  // The answer holds the collection itself, a text/vcard, a text/x-vcard without ".vcf", a
  // calendar file and an entry with neither type nor text. Only the two cards and the typeless
  // entry become contacts.
  Serve(FakeReply::MultiStatus(MultiStatusOf(
      Response("/jo/book/", Type("httpd/unix-directory") + ETag("c")) +
      Response("/jo/book/ben.vcf", Type("text/vcard") + ETag("2") + Card("Ben") +
                                       "<D:getlastmodified>Wed, 01 May 2024 10:00:00 GMT</D:getlastmodified>") +
      Response("/jo/book/anna", Type("text/x-vcard") + ETag("1") + Card("Anna")) +
      Response("/jo/book/event.ics", Type("text/calendar") + ETag("3")) +
      Response("/jo/book/textless.vcf", ETag("4")))));
  // This contact is dropped by the load: the count afterwards is exactly the three listed ones.
  book_.NewContact();
  book_.LoadAllContacts();
  EXPECT_EQ(book_.BaseURL(), server_->URL("/jo/book/"));
  ASSERT_EQ(book_.ContactCount(), 3);
  const TCDContact* ben = book_.GetContact(0);
  EXPECT_EQ(ben->HRef(), server_->URL("/jo/book/ben.vcf"));
  EXPECT_EQ(ben->FormattedName(), "Ben");
  EXPECT_EQ(ben->ETag(), "\"2\"");
  // The getlastmodified HTTP date is turned into a TDateTime.
  EXPECT_EQ(ben->LastModified(), EncodeDateTime(2024, 5, 1, 10, 0, 0, 0));
  EXPECT_FALSE(ben->ETagOnly());
  EXPECT_TRUE(ben->Stored());
  EXPECT_FALSE(ben->GetOnNextMultiget());
  EXPECT_EQ(book_.GetContact(1)->FormattedName(), "Anna");
  // The type kept is Anna's text/x-vcard, the last one the answer named, since the textless entry
  // names none.
  EXPECT_EQ(book_.UsedMIMEType(), "text/x-vcard");
  // Listed without its text, a contact is there all the same, to be fetched.
  const TCDContact* textless = book_.GetContact(2);
  EXPECT_TRUE(textless->ETagOnly());
  EXPECT_TRUE(textless->Stored());
  EXPECT_EQ(textless->ETag(), "\"4\"");

  const auto request = server_->Requests().at(0);
  EXPECT_EQ(request.Method, "REPORT");
  EXPECT_EQ(request.Target, "/jo/book/");
  // Without Depth a server may look at the address book alone.
  EXPECT_EQ(request.Header("Depth"), "1");
  EXPECT_EQ(request.Header("Content-Type"), "application/xml; charset=\"utf-8\"");
  // The query asks for type, ETag, modification time and vCard text, and its empty filter matches
  // every card.
  EXPECT_EQ(request.Body,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<C:addressbook-query xmlns:C=\"urn:ietf:params:xml:ns:carddav\" xmlns:D=\"DAV:\">\r\n"
            "  <D:prop>\r\n    <D:getcontenttype/>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n"
            "    <C:address-data/>\r\n  </D:prop>\r\n  <C:filter/>\r\n</C:addressbook-query>");
}

TEST_F(AddressbookQueryTest, AQueryThatDidNotArriveWholeLeavesTheContactsAsTheyWere) {
  FakeReply cutShort = FakeReply::MultiStatus(MultiStatusOf(Response("/jo/book/a.vcf", ETag("1") + Card("A"))));
  // Dropping the last 30 bytes cuts the XML before its closing tags.
  cutShort.Bytes.resize(cutShort.Bytes.size() - 30);
  // A 507 on the collection's own href marks the answer as incomplete even though a contact came
  // before it.
  const FakeReply truncated = FakeReply::MultiStatus(MultiStatusOf(
      Response("/jo/book/a.vcf", ETag("1") + Card("A")) +
      "<D:response><D:href>/jo/book/</D:href><D:status>HTTP/1.1 507 Insufficient Storage</D:status></D:response>"));
  // A 404 on the collection itself means there is no listing to read.
  const FakeReply missing = FakeReply::MultiStatus(
      MultiStatusOf("<D:response><D:href>/jo/book/</D:href><D:status>HTTP/1.1 404 Not Found</D:status></D:response>"));
  for (const FakeReply& reply :
       {FakeReply::CloseWithoutAnswer(), cutShort, truncated, missing, FakeReply::Answer(200, "OK")}) {
    Serve(reply);
    // One more contact each round, so the count that must survive a failed load is never zero.
    book_.NewContact();
    const int before = book_.ContactCount();
    EXPECT_ANY_THROW(book_.LoadAllContacts());
    EXPECT_EQ(book_.ContactCount(), before);
  }
  Serve(FakeReply::CloseWithoutAnswer());
  // A connection closed without an answer is reported specifically as EIncompleteListing.
  EXPECT_THROW(book_.LoadAllContacts(), EIncompleteListing);
}

TEST_F(AddressbookQueryTest, MultiGetFetchesTheFlaggedContactsThatTheAnswerCarries) {
  // Among the answers are a stranger nobody asked for, a textless entry and a 404, besides the two
  // fetched contacts.
  Serve(FakeReply::MultiStatus(MultiStatusOf(
      Response("/jo/book/a&b.vcf", ETag("2") + Card("AB")) + Response("/jo/book/c.vcf", ETag("3") + Card("C")) +
      Response("/jo/book/stranger.vcf", ETag("9") + Card("Stranger")) +
      Response("/jo/book/textless.vcf", ETag("5")) +
      "<D:response><D:href>/jo/book/gone.vcf</D:href><D:status>HTTP/1.1 404 Not Found</D:status></D:response>")));
  book_.MultiGet();
  // With no contact flagged, the multiget sends no request at all.
  EXPECT_TRUE(server_->Requests().empty());  // nothing flagged

  std::map<std::string, TCDContact*> contacts;
  for (const char* href : {"/jo/book/a&b.vcf", "/jo/book/c.vcf", "/jo/book/gone.vcf", "/jo/book/textless.vcf",
                           "/jo/book/unflagged.vcf"}) {
    TCDContact* contact = book_.NewContact();
    contact->SetHRef(href);
    contact->SetETag("\"old\"");
    contact->SetGetOnNextMultiget(std::string(href) != "/jo/book/unflagged.vcf");
    contacts[href] = contact;
  }
  book_.MultiGet();
  const auto request = server_->Requests("REPORT").at(0);
  // A multiget names its hrefs itself, so it sends no Depth header.
  EXPECT_FALSE(request.HasHeader("Depth"));
  // Each href is XML-escaped and carries its own DAV namespace declaration.
  EXPECT_NE(request.Body.find("<D:href xmlns:D=\"DAV:\">/jo/book/a&amp;b.vcf</D:href>"), std::string::npos);
  EXPECT_EQ(request.Body.find("unflagged"), std::string::npos);
  EXPECT_TRUE(request.Body.ends_with("</D:href>\r\n</C:addressbook-multiget>"));

  for (const char* href : {"/jo/book/a&b.vcf", "/jo/book/c.vcf"}) {
    SCOPED_TRACE(href);
    EXPECT_FALSE(contacts[href]->GetOnNextMultiget());
    EXPECT_FALSE(contacts[href]->ETagOnly());
    EXPECT_NE(contacts[href]->ETag(), "\"old\"");
  }
  EXPECT_EQ(contacts["/jo/book/a&b.vcf"]->FormattedName(), "AB");
  // A 404 and an answer without text both leave the flag set and the old ETag in place, so the
  // next multiget asks again.
  for (const char* href : {"/jo/book/gone.vcf", "/jo/book/textless.vcf"}) {
    SCOPED_TRACE(href);
    EXPECT_TRUE(contacts[href]->GetOnNextMultiget());
    EXPECT_EQ(contacts[href]->ETag(), "\"old\"");
  }
  EXPECT_EQ(book_.ContactCount(), 5);  // the stranger is no contact of the list
}

TEST_F(AddressbookQueryTest, AMultiGetOfAnHRefThatNamesNoContactIsRefusedBeforeAnything) {
  Serve(FakeReply::MultiStatus(MultiStatusOf("")));
  TCDContact* contact = book_.NewContact();
  contact->SetGetOnNextMultiget(true);
  // The collection itself, its parent, and "." escaped as %2E are each refused before anything is
  // sent.
  for (const char* href : {"/jo/book/", "/jo/book/..", "/jo/book/%2E"}) {
    SCOPED_TRACE(href);
    contact->SetHRef(href);
    EXPECT_THROW(book_.MultiGet(), Exception);
  }
  contact->SetHRef("/jo/book/a.vcf");
  // A blank base URL is refused too.
  book_.SetBaseURL("  ");
  EXPECT_THROW(book_.MultiGet(), Exception);
  // Refusals leave the flag set and send nothing.
  EXPECT_TRUE(contact->GetOnNextMultiget());
  EXPECT_TRUE(server_->Requests().empty());

  Serve(FakeReply::CloseWithoutAnswer());
  // A connection closed mid-fetch throws EIncompleteListing and keeps the flag, so the contact is
  // asked for again later.
  EXPECT_THROW(book_.MultiGet(), EIncompleteListing);
  EXPECT_TRUE(contact->GetOnNextMultiget());
}

}  // namespace
}  // namespace qb
