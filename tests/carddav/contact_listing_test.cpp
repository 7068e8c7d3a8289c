// The contact listing and the reader of multiget answers, against answers kept from Radicale
// and Xandikos and scripted ones.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "carddav/addressbook.h"
#include "carddav/contact.h"
#include "dav/href_resolution.h"
#include "foundation/xml_document.h"
#include "tests/carddav/client_test_support.h"

namespace qb {
namespace {

using test::ClientFixture;
using test::FakeHttpServer;
using test::FakeReply;
using test::FakeRequest;
using test::MultiStatusOf;

const std::string kListingBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\">\r\n  <D:prop>\r\n"
    "    <D:getcontenttype/>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n  </D:prop>\r\n</D:propfind>";

// A response with one successful propstat of the given properties.
std::string Response(const std::string& href, const std::string& props) {
  return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props +
         "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

std::string Type(const std::string& type) { return "<D:getcontenttype>" + type + "</D:getcontenttype>"; }
std::string ETag(const std::string& etag) { return "<D:getetag>" + etag + "</D:getetag>"; }
std::string Card(const std::string& uid) {
  return "<C:address-data>BEGIN:VCARD\nVERSION:3.0\nUID:" + uid + "\nFN:" + uid + "\nEND:VCARD\n</C:address-data>";
}

// The address book of the answers below that no server serves.
constexpr char kBook[] = "http://127.0.0.1/jo/book/";

// The contacts' hrefs, resolved against the address book's URL, by their paths.
std::vector<std::string> HRefs(const TCDAddressbook& book) {
  std::vector<std::string> hrefs;
  for (int i = 0; i < book.ContactCount(); ++i) hrefs.push_back(HRefPath(book.GetContact(i)->HRef()));
  return hrefs;
}

// Lists the address book at the fake's path (/jo/book unless told) with the given answer.
void List(TCDAddressbook& book, const FakeHttpServer& dav, std::string_view path = "/jo/book") {
  book.SetBaseURL(dav.URL(path));
  book.LoadContactsETags();
}

// The address book of the reference servers' answers.
std::string CollectionOf(std::string_view server) {
  return server == "radicale" ? "/qbtest/family" : "/user/contacts/addressbook";
}

TEST(ContactListingTest, ListsTheContactsOfRadicaleAndXandikos) {
  struct Case {
    const char* server;
    std::vector<std::string> hrefs, etags;
    TDateTime lastModified;
    const char* mimeType;
  } cases[] = {
      {"radicale",
       {"/qbtest/family/ben-2.vcf", "/qbtest/family/anna-1.vcf"},
       {"\"237d0b6d42c714fb99928bb27b064ce9d50fea169d0e91c081551c5efa949b62\"",
        "\"650a0dc7a857ffa7b7e8bfb5dcc66dbcf65fa096af60973a8e7e54d1ada74830\""},
       EncodeDateTime(2026, 12, 13, 15, 42, 49, 0),
       "text/vcard"},  // listed as "text/vcard;charset=utf-8": the write adds its own charset
      {"xandikos",
       {"/user/contacts/addressbook/anna-1.vcf", "/user/contacts/addressbook/ben-2.vcf"},
       {"\"a28a6cceb16b813e4963b454819e634803cdc5b5\"", "\"f38a8b9316079f8c2b38598782f58993bdf66f12\""},
       0,  // never reports getlastmodified
       "text/vcard"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    const std::string answer = ClientFixture(std::string(c.server) + "_contact_etags.xml");
    FakeHttpServer dav([&](const FakeRequest&) { return FakeReply::MultiStatus(answer); });
    TCDAddressbook book;
    List(book, dav, CollectionOf(c.server));
    EXPECT_EQ(book.BaseURL(), dav.URL(CollectionOf(c.server) + "/"));
    EXPECT_EQ(HRefs(book), c.hrefs);
    for (int i = 0; i < book.ContactCount(); ++i) {
      const TCDContact* contact = book.GetContact(i);
      EXPECT_EQ(contact->ETag(), c.etags[static_cast<size_t>(i)]);
      EXPECT_EQ(contact->LastModified(), c.lastModified);
      EXPECT_TRUE(contact->ETagOnly());
      EXPECT_TRUE(contact->Stored());
      EXPECT_FALSE(contact->GetOnNextMultiget());
    }
    EXPECT_EQ(book.UsedMIMEType(), c.mimeType);

    const auto r = dav.Requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Method, "PROPFIND");
    EXPECT_EQ(r[0].Target, CollectionOf(c.server) + "/");
    EXPECT_EQ(r[0].Header("Depth"), "1");
    EXPECT_EQ(r[0].Header("Content-Type"), "application/xml; charset=\"utf-8\"");
    EXPECT_EQ(r[0].Body, kListingBody);
  }
}

TEST(ContactListingTest, AResponseIsAContactByItsOlderTypeOrItsName) {
  const std::string answer = MultiStatusOf(
      Response("/jo/book/", Type("httpd/unix-directory")) +          // the book itself
      Response("/jo/book/a.vcf", Type("text/vcard") + ETag("\"a\"")) +  // by name
      Response("/jo/book/b", Type("text/x-vcard") + ETag("\"b\"")) +    // by type
      Response("/jo/book/c", Type("text/vcard")) +                      // neither
      Response("/jo/book/e.ics", Type("text/calendar")) +               //
      Response("/jo/book/f.EML", Type("message/rfc822")) +              // letter case counts
      Response("./a.vcf", ETag("\"a2\"")) +                             // listed twice: one contact
      Response("/jo/book/g.eml", "") +                                  // nothing but the name
      Response("/jo/book/..", Type("text/x-vcard")) +                   // would name the parent
      Response("/jo/book/./", Type("text/x-vcard")) +
      "<D:response><D:href>/jo/book/h.vcf</D:href><D:propstat><D:prop><D:getetag/></D:prop>"
      "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response>" +  // no property found
      "<D:response><D:href>/jo/book/i.vcf</D:href><D:status>HTTP/1.1 404 Not Found</D:status></D:response>");
  FakeHttpServer dav([&](const FakeRequest&) { return FakeReply::MultiStatus(answer); });
  TCDAddressbook book;
  std::vector<std::string> log;
  book.OnLog = [&](TObject*, const std::string& text) {
    if (text.starts_with("Skipped ")) log.push_back(text.substr(0, text.find(':')));
  };
  List(book, dav);
  EXPECT_THAT(HRefs(book), ::testing::ElementsAre("/jo/book/a.vcf", "/jo/book/b", "/jo/book/g.eml", "/jo/book/h.vcf"));
  EXPECT_THAT(log, ::testing::IsEmpty());  // the collections need no word
  EXPECT_EQ(book.GetContact(0)->ETag(), "\"a\"");
  EXPECT_EQ(book.GetContact(2)->ETag(), "");
  EXPECT_EQ(book.GetContact(3)->ETag(), "");
  // The type of the last contact that names one.
  EXPECT_EQ(book.UsedMIMEType(), "text/x-vcard");
}

// Contacts are judged on their resolved URLs against the address book URL that answered, after
// its redirects, and a server may name itself by another of its names; a contact that still
// lies outside fails the listing, naming its href, and the contacts stay as they were: a listing
// that left its contacts out would send every paired Outlook contact to Deleted Items.
TEST(ContactListingTest, ContactsAreJudgedAgainstTheURLThatAnsweredAndOneOutsideFailsTheListing) {
  std::string anna;     // how the listing names anna.vcf
  std::string outside;  // a contact it names elsewhere; '' for none
  FakeHttpServer dav([&](const FakeRequest& r) {
    if (r.Target == "/old/book/") return FakeReply::Redirect(301, "/new/book/");
    return FakeReply::MultiStatus(MultiStatusOf(Response("/new/book/", "") + Response(anna, ETag("\"a\"")) +
                                                Response("ben.vcf", ETag("\"b\"")) +
                                                (outside.empty() ? "" : Response(outside, ETag("\"x\"")))));
  });
  const std::string port = std::to_string(dav.Port());
  struct Case {
    std::string anna;
    std::string outside;
  } cases[] = {
      {"/new/book/anna.vcf", ""},
      {"./anna.vcf", ""},
      {"http://localhost:" + port + "/new/book/anna.vcf", ""},  // the server by another name
      {"/new/book/anna.vcf", "/old/book/carl.vcf"},
      {"/new/book/anna.vcf", "/new/book/sub/carl.vcf"},
      {"/new/book/anna.vcf", "https://127.0.0.1:" + port + "/new/book/carl.vcf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.anna + " " + c.outside);
    anna = c.anna;
    outside = c.outside;
    TCDAddressbook book;
    book.NewContact();
    if (!c.outside.empty()) {
      try {
        List(book, dav, "/old/book/");
        ADD_FAILURE() << "a contact outside the address book was left out";
      } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(c.outside), std::string::npos) << e.what();
      }
      EXPECT_EQ(book.ContactCount(), 1);  // as it was
      continue;
    }
    List(book, dav, "/old/book/");
    ASSERT_EQ(book.ContactCount(), 2);
    EXPECT_EQ(book.GetContact(0)->HRef(), dav.URL("/new/book/anna.vcf"));
    EXPECT_EQ(book.GetContact(0)->ETag(), "\"a\"");
    EXPECT_EQ(book.GetContact(1)->HRef(), dav.URL("/new/book/ben.vcf"));
  }
}

TEST(ContactListingTest, AListingThatDoesNotCompleteRaisesAndKeepsTheContacts) {
  struct Case {
    const char* what;
    FakeReply answer;
  } cases[] = {
      {"closed", FakeReply::CloseWithoutAnswer()},
      {"a login page", FakeReply::Answer(200, "OK", {"Content-Type: text/html"}, "<html>Log in</html>")},
      {"empty", FakeReply::Answer(200, "OK")},
      {"cut short", FakeReply::MultiStatus(MultiStatusOf(Response("/jo/book/a.vcf", "")).substr(0, 160))},
      {"refused", FakeReply::Answer(503, "Service Unavailable")},
      {"cut off", FakeReply{"HTTP/1.1 207 Multi-Status\r\nContent-Length: 5000\r\n\r\n<D:multistatus xmlns:D=\"DAV:\">"}},
      {"said to be cut short",
       FakeReply::MultiStatus(MultiStatusOf(Response("/jo/book/a.vcf", "") +
                                            "<D:response><D:href>/jo/book/</D:href><D:status>HTTP/1.1 507 "
                                            "Insufficient Storage</D:status></D:response>"))},
      // how Xandikos answers for an address book that is not there
      {"not there", FakeReply::MultiStatus("<ns0:multistatus xmlns:ns0=\"DAV:\"><ns0:response><ns0:href>"
                                           "http%3A//127.0.0.1%3A5232/jo/book/</ns0:href><ns0:status>HTTP/1.1 "
                                           "404 Not Found</ns0:status></ns0:response></ns0:multistatus>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string first = MultiStatusOf(Response("/jo/book/a.vcf", ETag("1")) + Response("/jo/book/b.vcf", ETag("2")));
    int requests = 0;
    FakeHttpServer dav([&](const FakeRequest&) { return ++requests == 1 ? FakeReply::MultiStatus(first) : c.answer; });
    TCDAddressbook book;
    List(book, dav);
    ASSERT_EQ(book.ContactCount(), 2);
    EXPECT_ANY_THROW(book.LoadContactsETags());
    EXPECT_EQ(HRefs(book), (std::vector<std::string>{"/jo/book/a.vcf", "/jo/book/b.vcf"}));
  }
}

TEST(ContactListingTest, ABlankBaseURLIsRefusedBeforeAnyRequest) {
  TCDAddressbook book;
  for (const char* url : {"", " \t "}) {
    book.SetBaseURL(url);
    try {
      book.LoadContactsETags();
      ADD_FAILURE() << "accepted '" << url << "'";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Base URL can not be empty");
    }
  }
}

// The workers' reading of multiget answers kept from both servers, after a listing.
TEST(ContactListingTest, AMultigetAnswerFillsTheListedContactsAndKeepsWhatItLacks) {
  for (const char* server : {"radicale", "xandikos"}) {
    SCOPED_TRACE(server);
    const std::string listing = ClientFixture(std::string(server) + "_contact_etags.xml");
    FakeHttpServer dav([&](const FakeRequest&) { return FakeReply::MultiStatus(listing); });
    TCDAddressbook book;
    List(book, dav, CollectionOf(server));
    book.GetContact(0)->SetETag("\"stale\"");
    std::vector<TDateTime> listed;
    for (int i = 0; i < book.ContactCount(); ++i) listed.push_back(book.GetContact(i)->LastModified());

    std::string hrefs = "none";
    book.ProcessMultigetResponse(false, ClientFixture(std::string(server) + "_multiget.xml"), 0, hrefs);
    ASSERT_EQ(book.ContactCount(), 2);  // nothing for the href the server did not find
    for (int i = 0; i < 2; ++i) {
      const TCDContact* contact = book.GetContact(i);
      SCOPED_TRACE(contact->HRef());
      EXPECT_TRUE(contact->Loaded());
      EXPECT_FALSE(contact->ETagOnly());
      EXPECT_TRUE(contact->Stored());
      EXPECT_EQ(contact->LastModified(), listed[static_cast<size_t>(i)]);  // the REPORT reports none
      EXPECT_EQ(contact->UID() + ".vcf", contact->ID());
      EXPECT_FALSE(contact->FormattedName().empty());
    }
    EXPECT_NE(book.GetContact(0)->ETag(), "\"stale\"");
    EXPECT_EQ(hrefs, "none");
  }
}

TEST(ContactListingTest, WhatTheReaderDoesWithResponsesWithoutData) {
  const std::string answer = MultiStatusOf(Response("/jo/book/a.vcf", ETag("\"a\"") + Card("a")) +
                                           Response("/jo/book/b&c.vcf", ETag("\"b\"")));
  struct Case {
    const char* hrefsBefore;
    bool collect;
    int contacts;  // made from the two responses
    const char* hrefsAfter;
  } cases[] = {
      {"none", false, 2, "none"},
      {"", true, 1, "    <D:href>/jo/book/b&amp;c.vcf</D:href>\r\n"},
      {"", false, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hrefsBefore + std::string(c.collect ? " collecting" : ""));
    TCDAddressbook book;
    book.SetBaseURL(kBook);
    std::string hrefs = c.hrefsBefore;
    book.ProcessMultigetResponse(c.collect, answer, 0, hrefs);
    EXPECT_EQ(hrefs, c.hrefsAfter);
    ASSERT_EQ(book.ContactCount(), c.contacts);
    EXPECT_EQ(book.GetContact(0)->UID(), "a");
    EXPECT_FALSE(book.GetContact(0)->ETagOnly());
    EXPECT_TRUE(book.GetContact(0)->Loaded());
    if (c.contacts == 2) {
      const TCDContact* etagOnly = book.GetContact(1);
      EXPECT_EQ(etagOnly->HRef(), "http://127.0.0.1/jo/book/b&c.vcf");
      EXPECT_EQ(etagOnly->ETag(), "\"b\"");
      EXPECT_TRUE(etagOnly->ETagOnly());
      EXPECT_TRUE(etagOnly->Loaded());
      EXPECT_FALSE(etagOnly->Stored());  // made here, never read
    }
  }
}

TEST(ContactListingTest, ResponsesOlderThanTheSinceTimeAreSkipped) {
  const auto modified = [](const char* date) { return "<D:getlastmodified>" + std::string(date) + "</D:getlastmodified>"; };
  const std::string answer = MultiStatusOf(
      Response("/jo/book/old.vcf", modified("Mon, 01 Jan 2024 10:00:00 GMT") + Card("old")) +
      Response("/jo/book/same.vcf", modified("Mon, 01 Jan 2024 12:00:00 GMT") + Card("same")) +
      Response("/jo/book/new.vcf", modified("Tue, 02 Jan 2024 08:00:00 GMT") + Card("new")) +
      Response("/jo/book/undated.vcf", modified("soon") + Card("undated")));
  struct Case {
    TDateTime since;
    std::vector<std::string> uids;
  } cases[] = {
      {0, {"old", "same", "new", "undated"}},
      {EncodeDateTime(2024, 1, 1, 12, 0, 0, 0), {"same", "new", "undated"}},
  };
  for (const auto& c : cases) {
    TCDAddressbook book;
    book.SetBaseURL(kBook);
    std::string hrefs = "none";
    book.ProcessMultigetResponse(false, answer, c.since, hrefs);
    std::vector<std::string> uids;
    for (int i = 0; i < book.ContactCount(); ++i) uids.push_back(book.GetContact(i)->UID());
    EXPECT_EQ(uids, c.uids);
  }
}

TEST(ContactListingTest, AnAnswerThatDoesNotParseRaises) {
  TCDAddressbook book;
  std::string hrefs = "none";
  EXPECT_THROW(book.ProcessMultigetResponse(false, "<D:multistatus xmlns:D=\"DAV:\"><D:response>", 0, hrefs),
               EXMLException);
  EXPECT_EQ(book.ContactCount(), 0);
}

TEST(ContactListingTest, TheContactListByPositionHrefAndID) {
  TCDAddressbook book;
  book.SetBaseURL("http://dav.example.com/jo/book/");
  TCDContact* a = book.NewContact();
  TCDContact* b = book.NewContact();
  b->SetHRef("/jo/book/x.vcf");
  TCDContact* c = book.NewContact();
  c->SetHRef("/other/x.vcf");
  EXPECT_EQ(book.ContactCount(), 3);
  EXPECT_EQ(book.GetContact(0), a);
  EXPECT_THROW(book.GetContact(3), EListError);
  EXPECT_THROW(book.GetContact(-1), EListError);
  EXPECT_EQ(book.ContactWithHRef("/jo/book/x.vcf"), b);
  EXPECT_EQ(book.ContactWithHRef("/jo/book/X.vcf"), nullptr);
  EXPECT_EQ(book.IndexOfContact("x.vcf"), 2);  // the last one
  EXPECT_EQ(book.IndexOfContact("y.vcf"), -1);
  EXPECT_EQ(book.IndexOfContact(a->ID()), 0);

  a->Store(true);
  c->Delete(true);
  book.ResetBatchStoring();
  EXPECT_FALSE(a->ToStore());
  EXPECT_FALSE(c->ToDelete());
}

}  // namespace
}  // namespace qb
