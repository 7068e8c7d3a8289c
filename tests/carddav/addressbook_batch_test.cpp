// The address book's parallel multiget and batch store against a scripted server that serves
// every connection on its own thread and counts the requests it holds at once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "carddav/addressbook.h"
#include "carddav/carddav_client.h"
#include "carddav/contact.h"
#include "foundation/xml_entities.h"
#include "platform/rtl/text.h"
#include "tests/carddav/client_test_support.h"
#include "tests/support/batch_server.h"

namespace qb {
namespace {

using test::FakeHttpServer;
using test::FakeReply;
using test::FakeRequest;
using test::MultigetHRefs;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The vCard of the contact at an href: its UID and name are the href's last segment.
std::string CardAt(const std::string& href) {
  // URLLastSegment gives the segment as it appears in the XML href, so "&amp;" is turned back into
  // "&". For "/jo/book/a&amp;b.vcf", the UID and FN become "a&b.vcf".
  const std::string name = StringReplace(URLLastSegment(href), "&amp;", "&");
  return "BEGIN:VCARD\nVERSION:3.0\nUID:" + name + "\nFN:" + name + "\nN:" + name + ";;;;\nEND:VCARD\n";
}

// An address book served concurrently: a REPORT gets every href asked for with its contact, a
// write gets what Write says. Requests wait Delay before their answer.
class BookServer : public test::HeldRequests {
 public:
  using Handler = std::function<FakeReply(const FakeRequest&)>;

  // With a zero delay, the default, answers are sent at once.
  explicit BookServer(std::chrono::milliseconds delay = {}) : delay_(delay) {}

  std::string URL(std::string_view path) const { return server_.URL(path); }
  std::vector<FakeRequest> Requests(std::string_view method) const { return server_.Requests(method); }
  // Server threads read the handlers, so they are replaced under the mutex.
  void SetWrite(Handler write) {
    std::lock_guard lock(mutex_);
    write_ = std::move(write);
  }
  // The answer to a REPORT; nullopt for the normal one.
  using ReportHandler = std::function<std::optional<FakeReply>(const FakeRequest&)>;
  void SetReport(ReportHandler report) {
    std::lock_guard lock(mutex_);
    report_ = std::move(report);
  }

 private:
  // Enter and Leave bracket the whole answer, including the delay, so the held count covers every
  // request still being served.
  FakeReply Answer(const FakeRequest& r) {
    Enter();
    std::this_thread::sleep_for(delay_);
    Handler write;
    ReportHandler report;
    {
      std::lock_guard lock(mutex_);
      // The handlers are copied under the lock and called outside it, so a slow handler does not
      // block other connections. A Set call made during a request also does not swap the function
      // that request is running.
      write = write_;
      report = report_;
    }
    // Anything that is not a REPORT goes to write. A REPORT goes to report when one is set, and
    // nullopt from it means the normal answer.
    std::optional<FakeReply> reply = r.Method != "REPORT" ? write(r) : report ? report(r) : std::nullopt;
    if (!reply) {
      // The normal answer lists every href asked for, with ETag "2" and its XML-encoded vCard.
      std::string body;
      for (const auto& href : MultigetHRefs(r.Body))
        body += "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:getetag>\"2\"</D:getetag>"
                "<C:address-data>" + XMLEncode(CardAt(href)) + "</C:address-data></D:prop>"
                "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
      reply = FakeReply::MultiStatus(test::MultiStatusOf(body));
    }
    Leave();
    return *reply;
  }

  std::chrono::milliseconds delay_;
  std::mutex mutex_;
  // By default a PUT gets 201 with ETag "new", and any other write, such as a DELETE, gets 204.
  Handler write_ = [](const FakeRequest& r) {
    return r.Method == "PUT" ? FakeReply::Answer(201, "Created", {"ETag: \"new\""}) : FakeReply::Answer(204, "No Content");
  };
  ReportHandler report_;
  // Members are destroyed in reverse order, so the server, whose threads call Answer, goes first.
  // It goes before delay_, mutex_ and the handlers that Answer uses.
  FakeHttpServer server_{[this](const FakeRequest& r) { return Answer(r); }, nullptr, true};  // last
};

class AddressbookBatchTest : public ::testing::Test {
 protected:
  explicit AddressbookBatchTest(std::chrono::milliseconds delay = {}) : server_(delay) {
    book_.SetBaseURL(server_.URL("/jo/book/"));
  }

  // Contacts at "/jo/book/c<i>.vcf", listed and flagged for the next multiget.
  void AddListedContacts(int count) {
    for (int i = 0; i < count; ++i) {
      TCDContact* contact = book_.NewContact();
      contact->SetHRef("/jo/book/c" + std::to_string(i) + ".vcf");
      contact->SetStored(true);
      contact->SetETagOnly(true);
      contact->SetGetOnNextMultiget(true);
    }
  }

  // New contacts named n<i>, flagged for the next batch store.
  void AddNewContacts(int count) {
    for (int i = 0; i < count; ++i) {
      TCDContact* contact = book_.NewContact();
      contact->SetFormattedName("n" + std::to_string(i));
      // Store(true) flags the contact for the next BatchStore.
      contact->Store(true);
    }
  }

  BookServer server_;
  TCDAddressbook book_;
};

class SlowAddressbookBatchTest : public AddressbookBatchTest {
 protected:
  // A delay of 200 ms keeps requests open long enough to overlap, so the peak reflects real
  // concurrency.
  SlowAddressbookBatchTest() : AddressbookBatchTest(std::chrono::milliseconds(200)) {}
};

// --- multiget ---------------------------------------------------------------------------------

TEST_F(SlowAddressbookBatchTest, AMultigetOf120ContactsIsThreeRequestsOf50_50_20RunningAtOnce) {
  server_.MeetAtOnce(3);
  AddListedContacts(120);
  book_.GetContact(7)->SetHRef("/jo/book/a&b.vcf");
  // Unflagging contact 8 leaves 119 contacts, so with 50 hrefs per request the multiget sends 50,
  // 50 and 19.
  book_.GetContact(8)->SetGetOnNextMultiget(false);
  book_.MultiGet(10, 50);

  const auto reports = server_.Requests("REPORT");
  ASSERT_EQ(reports.size(), 3u);
  std::vector<size_t> sizes;
  for (const auto& r : reports) sizes.push_back(MultigetHRefs(r.Body).size());
  std::sort(sizes.begin(), sizes.end());
  EXPECT_THAT(sizes, ElementsAre(19, 50, 50));
  EXPECT_EQ(server_.Peak(), 3);
  for (const auto& r : reports) {
    EXPECT_EQ(r.Target, "/jo/book/");
    // The multiget is sent without a Depth header.
    EXPECT_FALSE(r.HasHeader("Depth"));
    EXPECT_EQ(r.Header("Content-Type"), "application/xml; charset=\"utf-8\"");
    EXPECT_THAT(r.Body, ::testing::StartsWith(
                            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<C:addressbook-multiget xmlns:D=\"DAV:\" "
                            "xmlns:C=\"urn:ietf:params:xml:ns:carddav\">\r\n  <D:prop>\r\n    <D:getetag/>\r\n"
                            "    <D:getlastmodified/>\r\n    <D:getcontenttype/>\r\n    <C:address-data/>\r\n"
                            "  </D:prop>\r\n    <D:href xmlns:D=\"DAV:\">"));
    EXPECT_THAT(r.Body, ::testing::EndsWith("</D:href>\r\n</C:addressbook-multiget>"));
  }
  // The hrefs go in list order, escaped.
  std::vector<std::string> first;
  for (const auto& r : reports)
    if (MultigetHRefs(r.Body)[0] == "/jo/book/c0.vcf") first = MultigetHRefs(r.Body);
  ASSERT_EQ(first.size(), 50u);
  // Index 7 holds the escaped a&b href. Index 8 is c9, because c8 was not flagged and is skipped.
  EXPECT_EQ(first[7], "/jo/book/a&amp;b.vcf");
  EXPECT_EQ(first[8], "/jo/book/c9.vcf");

  ASSERT_EQ(book_.ContactCount(), 120);
  for (int i = 0; i < 120; ++i) {
    const TCDContact* contact = book_.GetContact(i);
    EXPECT_FALSE(contact->GetOnNextMultiget());
    // Contact 8 was never asked for, so it stays unloaded and ETag-only.
    EXPECT_EQ(contact->Loaded(), i != 8) << i;
    EXPECT_EQ(contact->ETagOnly(), i == 8) << i;
  }
  EXPECT_EQ(book_.GetContact(7)->FormattedName(), "a&b.vcf");
  EXPECT_EQ(book_.GetContact(119)->UID(), "c119.vcf");
}

TEST_F(SlowAddressbookBatchTest, NeverMoreThanTenRequestsRunAtOnce) {
  server_.MeetAtOnce(10);
  AddListedContacts(40);
  // Forty contacts at two per request make 20 requests. Even though 100 are asked for at once, no
  // more than 10 run together.
  book_.MultiGet(100, 2);
  EXPECT_EQ(server_.Requests("REPORT").size(), 20u);
  EXPECT_EQ(server_.Peak(), 10);
}

TEST_F(AddressbookBatchTest, AFailedMultigetRequestRaisesOnceEveryRequestHasEnded) {
  struct Case {
    const char* what;
    FakeReply failure;
  } cases[] = {
      {"refused", FakeReply::Answer(500, "Internal Server Error")},
      {"unreadable", FakeReply::MultiStatus("<D:multistatus xmlns:D=\"DAV:\"><D:response>")},
      {"closed", FakeReply::CloseWithoutAnswer()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own server and book, so requests and loaded contacts do not carry over
    // between cases.
    BookServer server(std::chrono::milliseconds(100));
    TCDAddressbook book;
    book.SetBaseURL(server.URL("/jo/book/"));
    // 75 contacts in requests of 50 make one request of 50 and one of 25. Only the request of 25
    // gets the failure.
    for (int i = 0; i < 75; ++i) {
      TCDContact* contact = book.NewContact();
      contact->SetHRef("/jo/book/c" + std::to_string(i) + ".vcf");
      contact->SetGetOnNextMultiget(true);
    }
    server.SetReport([&](const FakeRequest& r) -> std::optional<FakeReply> {
      if (MultigetHRefs(r.Body).size() == 25) return c.failure;
      return std::nullopt;
    });
    try {
      book.MultiGet(10, 50);
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Error loading items");
    }
    EXPECT_EQ(server.Requests("REPORT").size(), 2u);
    // The other request had ended and was read before the failure left.
    int loaded = 0;
    for (int i = 0; i < book.ContactCount(); ++i) loaded += book.GetContact(i)->Loaded();
    // The 50 contacts from the request that succeeded are loaded even though MultiGet threw.
    EXPECT_EQ(loaded, 50);
  }
}

TEST_F(AddressbookBatchTest, AMultigetWithNothingFlaggedSendsNothing) {
  AddListedContacts(3);
  for (int i = 0; i < 3; ++i) book_.GetContact(i)->SetGetOnNextMultiget(false);
  book_.MultiGet(10, 50);
  // With nothing flagged, not a single request goes out.
  EXPECT_TRUE(server_.Requests("REPORT").empty());
}

// The answer must bring every contact asked for: one it leaves out (here it names another href
// instead) fails the multiget, which would otherwise pass for complete.
TEST_F(AddressbookBatchTest, AContactTheAnswerLeavesOutFailsTheMultigetAndOneItNamesInsteadIsAdded) {
  AddListedContacts(1);
  server_.SetReport([](const FakeRequest&) -> std::optional<FakeReply> {
    return FakeReply::MultiStatus(test::MultiStatusOf(
        "<D:response><D:href>/jo/book/other.vcf</D:href><D:propstat><D:prop><D:getetag>\"9\"</D:getetag>"
        "<C:address-data>" + CardAt("other.vcf") + "</C:address-data></D:prop></D:propstat></D:response>"));
  });
  EXPECT_THROW(book_.MultiGet(10, 50), Exception);
  ASSERT_EQ(book_.LoadErrors().size(), 1u);
  // The load error names the href that was asked for and left out.
  EXPECT_EQ(book_.LoadErrors()[0].HRefs, std::vector<std::string>{book_.GetContact(0)->HRef()});
  EXPECT_EQ(book_.LoadErrors()[0].Failure.Message(), "The server's answer left out 1 of the 1 resources asked for");
  ASSERT_EQ(book_.ContactCount(), 2);
  EXPECT_FALSE(book_.GetContact(0)->Loaded());
  EXPECT_TRUE(book_.GetContact(1)->Loaded());
  // The added contact's href is resolved against the server's URL, and the contact counts as
  // stored.
  EXPECT_EQ(book_.GetContact(1)->HRef(), server_.URL("/jo/book/other.vcf"));
  EXPECT_TRUE(book_.GetContact(1)->Stored());
}

TEST_F(AddressbookBatchTest, AStoppedAddressBookReadsNoAnswer) {
  AddListedContacts(2);
  book_.StopAllThreads();
  std::string hrefs = "none";
  // After StopAllThreads, the fixture answer is not read: the count stays at 2 and contact 0 stays
  // unloaded.
  book_.ProcessMultigetResponse(false, test::ClientFixture("radicale_multiget.xml"), 0, hrefs);
  EXPECT_EQ(book_.ContactCount(), 2);
  EXPECT_FALSE(book_.GetContact(0)->Loaded());
}

TEST_F(AddressbookBatchTest, StoppingEndsARunningMultigetWithoutWaitingForTheServer) {
  AddListedContacts(30);
  std::atomic<bool> release{false};
  // Each REPORT is held until release, so no answer arrives before the stop.
  server_.SetReport([&](const FakeRequest&) -> std::optional<FakeReply> {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::nullopt;
  });
  std::thread stopper([&] {
    // 30 contacts at 5 per request make 6 requests. Stopping once all six are held shows that
    // MultiGet ends without waiting for them.
    server_.WaitUntilHeld(6);
    book_.StopAllThreads();
  });
  EXPECT_THROW(book_.MultiGet(10, 5), Exception);
  EXPECT_EQ(server_.Held(), 6);  // every request is still held: none was waited for
  release = true;
  stopper.join();
  while (server_.Held() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // done with release
  EXPECT_EQ(server_.Requests("REPORT").size(), 6u);
}

// --- batch store ------------------------------------------------------------------------------

TEST_F(AddressbookBatchTest, NewContactsArePutWithIfNoneMatchAndChangedOnesWithout) {
  AddNewContacts(2);
  TCDContact* listed = book_.NewContact();
  listed->SetvCard(CardAt("known.vcf"));
  listed->SetHRef("/jo/book/known.vcf");
  listed->Store(true);
  const std::string newHRef = book_.GetContact(0)->HRef();
  // The MIME type is sent as the Content-Type, with "; charset=UTF-8" appended.
  book_.SetUsedMIMEType("text/vcard");
  book_.BatchStore(10);

  const auto puts = server_.Requests("PUT");
  ASSERT_EQ(puts.size(), 3u);
  for (const auto& put : puts) {
    const bool known = put.Target == "/jo/book/known.vcf";
    // New contacts are sent with If-None-Match: *, which lets the PUT create the resource but not
    // overwrite an existing one. The known contact gets no such header.
    EXPECT_EQ(put.Header("If-None-Match"), known ? "" : "*") << put.Target;
    EXPECT_EQ(put.Header("Content-Type"), "text/vcard; charset=UTF-8");
    EXPECT_THAT(put.Body, HasSubstr("BEGIN:VCARD\r\n"));
  }
  // A new contact's href becomes the full server URL and keeps its last segment.
  EXPECT_EQ(book_.GetContact(0)->HRef(), server_.URL("/jo/book/") + URLLastSegment(newHRef));
  for (int i = 0; i < 3; ++i) {
    const TCDContact* contact = book_.GetContact(i);
    EXPECT_EQ(contact->ETag(), "\"new\"");
    EXPECT_FALSE(contact->ToStore());
    EXPECT_EQ(contact->StoreError(), "");
    EXPECT_EQ(contact->StoreThread(), nullptr);
  }
  // Every PUT answer carried an ETag, so no GET follows.
  EXPECT_TRUE(server_.Requests("GET").empty());
  // The header must not stay behind on the book's shared request.
  EXPECT_FALSE(book_.HTTP().Request.HasCustomHeader("If-None-Match"));
}

TEST_F(AddressbookBatchTest, AContactWithoutHrefIsPutUnderItsUIDOrANewName) {
  TCDContact* withUID = book_.NewContact();
  withUID->SetHRef("");
  withUID->SetUID("uid-7");
  withUID->Store(true);
  TCDContact* bare = book_.NewContact();
  bare->SetHRef("");
  bare->SetUID("");
  bare->Store(true);
  book_.BatchStore(10);
  // Without an href, a contact with a UID is stored at "<UID>.vcf". One without a UID gets a
  // generated name that matches the pattern below.
  EXPECT_EQ(withUID->HRef(), server_.URL("/jo/book/uid-7.vcf"));
  EXPECT_THAT(bare->HRef(), ::testing::MatchesRegex(".*/jo/book/[0-9]{8}(T[0-9]{6}Z?)?[0-9]+\\.vcf"));
}

TEST_F(AddressbookBatchTest, APutAnsweredWithoutETagIsFollowedByAGet) {
  // The PUT answer carries no ETag, so the contact's ETag and content must come from the GET that
  // follows.
  server_.SetWrite([](const FakeRequest& r) {
    if (r.Method == "PUT") return FakeReply::Answer(201, "Created");
    return FakeReply::Answer(200, "OK", {"ETag: \"from-get\"", "Content-Type: text/vcard"},
                             "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:x\r\nFN:As The Server Keeps It\r\nEND:VCARD\r\n");
  });
  AddNewContacts(1);
  book_.BatchStore(10);
  TCDContact* contact = book_.GetContact(0);
  EXPECT_EQ(contact->StoreError(), "");
  EXPECT_EQ(contact->ETag(), "\"from-get\"");
  // The server's copy replaces the local name.
  EXPECT_EQ(contact->FormattedName(), "As The Server Keeps It");
  const auto gets = server_.Requests("GET");
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(server_.URL(gets[0].Target), contact->HRef());
  EXPECT_FALSE(gets[0].HasHeader("Content-Type"));
  EXPECT_FALSE(gets[0].HasHeader("If-None-Match"));
}

TEST_F(AddressbookBatchTest, DeletedContactsLeaveTheList) {
  AddListedContacts(3);
  // The contact has no href and was never stored, so it is dropped without a DELETE.
  TCDContact* never = book_.NewContact();  // never stored: nothing to send
  never->SetHRef("");
  never->Delete(true);
  book_.GetContact(1)->Delete(true);
  book_.BatchStore(10);
  const auto deletes = server_.Requests("DELETE");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].Target, "/jo/book/c1.vcf");
  std::vector<std::string> hrefs;
  for (int i = 0; i < book_.ContactCount(); ++i) hrefs.push_back(book_.GetContact(i)->HRef());
  // Both deleted contacts leave the list, but only c1 needed a request.
  EXPECT_THAT(hrefs, ElementsAre("/jo/book/c0.vcf", "/jo/book/c2.vcf"));
}

TEST_F(SlowAddressbookBatchTest, TwentyFivePendingContactsRunTenAtATimeUntilAllAreWritten) {
  server_.MeetAtOnce(10);
  AddNewContacts(25);
  std::vector<uint32_t> done;
  // The progress counts must rise and end at 25 of 25.
  book_.OnBatchStoreProgress = [&](TObject* sender, uint32_t current, uint32_t total, bool&) {
    EXPECT_EQ(sender, &book_);
    EXPECT_EQ(total, 25u);
    done.push_back(current);
  };
  book_.BatchStore(10);
  EXPECT_EQ(server_.Requests("PUT").size(), 25u);
  // Twenty-five PUTs with at most 10 at once reach a peak of exactly 10.
  EXPECT_EQ(server_.Peak(), 10);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done.back(), 25u);
  for (int i = 0; i < 25; ++i) EXPECT_FALSE(book_.GetContact(i)->ToStore());
}

TEST_F(AddressbookBatchTest, TheLastFailedContactOfTheListIsRaised) {
  AddNewContacts(10);
  const std::string third = URLLastSegment(book_.GetContact(3)->HRef());
  const std::string seventh = URLLastSegment(book_.GetContact(7)->HRef());
  server_.SetWrite([&](const FakeRequest& r) {
    if (EndsWith(r.Target, third)) return FakeReply::Answer(412, "Precondition Failed");
    if (EndsWith(r.Target, seventh)) return FakeReply::Answer(409, "Conflict");
    return FakeReply::Answer(201, "Created", {"ETag: \"new\""});
  });
  try {
    book_.BatchStore(10);
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    // Contacts 3 and 7 both fail. The exception carries 7's status, the later one in list order,
    // while 3's failure is kept on the contact.
    EXPECT_STREQ(e.what(), "HTTP/1.1 409 Conflict");
  }
  EXPECT_EQ(book_.GetContact(3)->StoreError(), "HTTP/1.1 412 Precondition Failed");
  EXPECT_TRUE(book_.GetContact(3)->ToStore());
  EXPECT_TRUE(book_.GetContact(7)->ToStore());
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9}) {
    EXPECT_FALSE(book_.GetContact(i)->ToStore()) << i;
    EXPECT_EQ(book_.GetContact(i)->StoreError(), "") << i;
  }

  // A second batch leaves the failed contacts alone; a handler takes the failure instead.
  std::vector<std::string> reported;
  book_.OnBatchStoreError = [&](TCDContact* contact, const std::string& message) {
    EXPECT_EQ(contact, book_.GetContact(7));
    reported.push_back(message);
  };
  book_.BatchStore(10);
  // The total is still the first batch's 10 PUTs: the second batch sends no request for the
  // contacts that failed.
  EXPECT_EQ(server_.Requests("PUT").size(), 10u);
  // With a handler set, contact 7's failure goes to it instead of being thrown, and it is reported
  // once.
  EXPECT_THAT(reported, ElementsAre("HTTP/1.1 409 Conflict"));
}

TEST_F(AddressbookBatchTest, ACancelFromTheProgressEventStartsNothingMore) {
  AddNewContacts(30);
  // The first call comes before any start, the next once a worker has ended.
  book_.OnBatchStoreProgress = [](TObject*, uint32_t done, uint32_t, bool& cancel) { cancel = done > 0; };
  // Five workers start before the first completion sets cancel, so exactly 5 PUTs go out and the
  // other 25 contacts stay flagged.
  book_.BatchStore(5);
  EXPECT_EQ(server_.Requests("PUT").size(), 5u);
  int pending = 0;
  for (int i = 0; i < book_.ContactCount(); ++i) pending += book_.GetContact(i)->ToStore();
  EXPECT_EQ(pending, 25);
}

}  // namespace
}  // namespace qb
