// Discovery, listing, parallel multiget and batch store against Radicale, Xandikos and Cyrus on
// loopback. Where they differ, the test names say how.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "caldav/caldav_client.h"
#include "dav/href_resolution.h"
#include "foundation/product.h"
#include "platform/win/registry.h"
#include "platform/rtl/text.h"
#include "tests/caldav/item_test_support.h"
#include "tests/support/ca_file_setting.h"
#include "tests/support/real_server.h"
#include "tests/support/test_certificates.h"

namespace qb {
namespace {

using test::RealServer;
using test::ServerKind;
using ::testing::HasSubstr;

// A new calendar collection made on the server by MKCALENDAR.
void MakeCalendar(TCDCalendar& client, const std::string& url, const std::string& name) {
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><C:mkcalendar xmlns:D=\"DAV:\" "
      "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop><D:displayname>" + name +
      "</D:displayname></D:prop></D:set></C:mkcalendar>";
  TCDCalendar::SendXML(client.HTTP(), "MKCALENDAR", url, body);
}

class CalDAVRealServerTest : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override {
    QB_SKIP_UNLESS_INSTALLED(GetParam());
    server_ = std::make_unique<RealServer>(GetParam());
    Connect(client_);
    collection_ = server_->DefaultCalendarURL();
    if (collection_.empty()) {  // Radicale starts without collections
      collection_ = server_->CalendarHomeURL() + "work/";
      MakeCalendar(client_, collection_, "Work");
    }
    client_.SetBaseURL(collection_);
  }

  void Connect(TCDCalendar& client) {
    client.SetBaseURL(server_->URL());
    client.SetUserName(server_->User());
    client.SetPassword(server_->Password());
    client.SetDefaultTimeZone(nullptr);
  }

  // A new event of the test client's collection, flagged for the batch store.
  TCDEvent* NewEvent(const std::string& title, int day) {
    TCDEvent* event = client_.NewEvent();
    event->SetTitle(title);
    event->SetStartTime(EncodeDateTime(2024, 3, 1 + day % 28, 9, 0, 0, 0));
    event->SetEndTime(EncodeDateTime(2024, 3, 1 + day % 28, 10, 0, 0, 0));
    event->Store(true);
    return event;
  }

  // A second client that lists the collection and fetches every resource in it.
  std::unique_ptr<TCDCalendar> Fetched(const std::string& collection = {}) {
    auto client = std::make_unique<TCDCalendar>();
    Connect(*client);
    client->SetBaseURL(collection.empty() ? collection_ : collection);
    client->LoadAllItemsETags();
    for (int i = 0; i < client->ItemsCount(); ++i) client->GetItem(i)->SetGetOnNextMultiget(true);
    client->MultiGetFromAllItemsETags(10, 50);
    return client;
  }

  std::unique_ptr<RealServer> server_;
  std::string collection_;
  TCDCalendar client_;
};

TEST_P(CalDAVRealServerTest, DiscoveryFromTheBareServerURLFindsTheCalendar) {
  TCDCalendar client;
  Connect(client);
  const auto& calendars = client.GetCalendars();
  // Radicale's address books in the same home are no calendars, nor are Cyrus's scheduling
  // Inbox and Outbox.
  ASSERT_EQ(calendars.size(), 1u);
  EXPECT_EQ(calendars[0]->URL(), collection_);
  const char* names[] = {"Work", "calendar", "personal"};  // Cyrus's comes as CDATA
  EXPECT_EQ(calendars[0]->Name(), names[static_cast<int>(GetParam())]);
  EXPECT_TRUE(calendars[0]->SupportVEVENT());
  EXPECT_TRUE(calendars[0]->SupportVTODO());
  EXPECT_FALSE(calendars[0]->CTag().empty());
  // Radicale and Xandikos name the principal at the root. Cyrus answers the root without asking
  // for credentials, as unauthenticated: the well-known address, which sends to the calendars,
  // is asked then.
  EXPECT_EQ(client.BaseURL(), server_->URL() + (GetParam() == ServerKind::Cyrus ? ".well-known/caldav" : ""));
}

TEST_P(CalDAVRealServerTest, FiveHundredEventsAreStoredAndFetchedInParallelBatches) {
  for (int i = 0; i < 500; ++i) NewEvent("Event " + std::to_string(i), i);
  client_.BatchStoreEvents(10);
  ASSERT_EQ(client_.EventCount(), 500);

  std::unique_ptr<TCDCalendar> fetched = Fetched();
  ASSERT_EQ(fetched->ItemsCount(), 500);
  ASSERT_EQ(fetched->EventCount(), 500);
  EXPECT_EQ(fetched->TaskCount(), 0);
  EXPECT_FALSE(fetched->LoadError());
  std::set<std::string> titles;
  for (int i = 0; i < 500; ++i) {
    EXPECT_TRUE(fetched->GetItem(i)->Loaded()) << i;
    titles.insert(fetched->GetEvent(i)->Title());
    EXPECT_FALSE(fetched->GetEvent(i)->ETagOnly());
  }
  EXPECT_EQ(titles.size(), 500u);
  EXPECT_EQ(titles.count("Event 499"), 1u);
}

// Radicale and Cyrus list getlastmodified, Xandikos never; all quote their entity tags.
TEST_P(CalDAVRealServerTest, TheListingCarriesQuotedEntityTagsAndLastModifiedExceptFromXandikos) {
  client_.NewTask()->Store(true);
  client_.BatchStoreTasks(10);
  client_.LoadAllItemsETags();
  ASSERT_EQ(client_.ItemsCount(), 1);
  const TCDItem* item = client_.GetItem(0);
  EXPECT_TRUE(StartsWith(item->ETag(), "\"") && EndsWith(item->ETag(), "\"")) << item->ETag();
  EXPECT_EQ(item->LastModified() != 0, GetParam() != ServerKind::Xandikos);
  EXPECT_TRUE(StartsWith(item->HRef(), collection_));  // resolved against the collection's URL
}

TEST_P(CalDAVRealServerTest, ChangedEventsAndTasksAreStoredOverTheServersVersion) {
  NewEvent("Before", 1);
  TCDTask* task = client_.NewTask();
  task->SetTitle("Task before");
  task->Store(true);
  client_.BatchStoreEvents(10);
  client_.BatchStoreTasks(10);

  std::unique_ptr<TCDCalendar> first = Fetched();
  ASSERT_EQ(first->EventCount(), 1);
  ASSERT_EQ(first->TaskCount(), 1);
  const std::string etag = first->GetEvent(0)->ETag();
  first->GetEvent(0)->SetTitle("After");
  first->GetEvent(0)->Store(true);
  first->GetTask(0)->SetTitle("Task after");
  first->GetTask(0)->SetCompleted(true);
  first->GetTask(0)->Store(true);
  first->BatchStoreEvents(10);  // no If-None-Match: they were read from the server
  first->BatchStoreTasks(10);
  EXPECT_FALSE(first->GetEvent(0)->ToStore());

  std::unique_ptr<TCDCalendar> second = Fetched();
  ASSERT_EQ(second->EventCount(), 1);
  EXPECT_EQ(second->GetEvent(0)->Title(), "After");
  EXPECT_EQ(second->GetEvent(0)->Sequence(), first->GetEvent(0)->Sequence());
  EXPECT_NE(second->GetEvent(0)->ETag(), etag);
  ASSERT_EQ(second->TaskCount(), 1);
  EXPECT_EQ(second->GetTask(0)->Title(), "Task after");
  EXPECT_TRUE(second->GetTask(0)->Completed());
}

TEST_P(CalDAVRealServerTest, DeletedResourcesLeaveTheListing) {
  for (int i = 0; i < 4; ++i) NewEvent("Event " + std::to_string(i), i);
  client_.BatchStoreEvents(10);

  std::unique_ptr<TCDCalendar> fetched = Fetched();
  ASSERT_EQ(fetched->EventCount(), 4);
  fetched->GetEvent(0)->Delete(true);
  fetched->GetEvent(2)->Delete(true);
  fetched->BatchStoreEvents(10);
  EXPECT_EQ(fetched->EventCount(), 2);
  TCDItem* listed = fetched->FindItemByHRef(fetched->GetEvent(0)->HRef());
  ASSERT_NE(listed, nullptr);
  listed->Delete(true);
  fetched->BatchDeleteItemsInAllItemsETags(10);

  fetched->LoadAllItemsETags();
  EXPECT_EQ(fetched->ItemsCount(), 1);
}

// A resource another client deletes between the listing and the fetch is missing from the
// multiget's answer (Radicale reports it 404, Xandikos too): a recorded failure, never a fetch
// that looks complete.
TEST_P(CalDAVRealServerTest, AResourceDeletedBetweenListingAndFetchFailsTheFetch) {
  for (int i = 0; i < 6; ++i) NewEvent("Event " + std::to_string(i), i);
  client_.BatchStoreEvents(10);
  TCDCalendar other;
  Connect(other);
  other.SetBaseURL(collection_);
  other.LoadAllItemsETags();
  ASSERT_EQ(other.ItemsCount(), 6);
  const std::string gone = client_.GetEvent(3)->HRef();
  client_.GetEvent(3)->Delete(true);
  client_.BatchStoreEvents(10);

  for (int i = 0; i < other.ItemsCount(); ++i) other.GetItem(i)->SetGetOnNextMultiget(true);
  EXPECT_THROW(other.MultiGetFromAllItemsETags(10, 4), Exception);
  ASSERT_EQ(other.LoadErrors().size(), 1u);
  ASSERT_EQ(other.LoadErrors()[0].HRefs.size(), 1u);
  EXPECT_EQ(ExtractLastURLSegment(other.LoadErrors()[0].HRefs[0]), ExtractLastURLSegment(gone));
  EXPECT_EQ(other.EventCount(), 5);
}

// An answer beyond the size limit of the settings fails its request with an error that names the
// limit, on the workers' connections as on the client's own, instead of being held whole.
TEST_P(CalDAVRealServerTest, AnAnswerBeyondTheSizeLimitOfTheSettingsFailsClearly) {
  // 1.2 MB in all, in lines short enough for every server.
  for (int i = 0; i < 80; ++i) NewEvent("Event " + std::to_string(i) + " " + std::string(15000, 'x'), i);
  client_.BatchStoreEvents(10);
  testing::TempHome home;
  win::TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(AddInRegistryKey, true));
  registry.WriteString("AnswerSizeLimit", "1");
  const std::string limit = "The server's answer is larger than the limit of 1048576 bytes.";

  TCDCalendar limited;
  Connect(limited);
  limited.SetBaseURL(collection_);
  limited.LoadAllItemsETags();
  ASSERT_EQ(limited.ItemsCount(), 80);
  for (int i = 0; i < limited.ItemsCount(); ++i) limited.GetItem(i)->SetGetOnNextMultiget(true);
  EXPECT_THROW(limited.MultiGetFromAllItemsETags(10, 80), Exception);
  ASSERT_EQ(limited.LoadErrors().size(), 1u);
  EXPECT_EQ(limited.LoadErrors()[0].Failure.Message(), limit);
  try {
    limited.LoadEvents(0);
    ADD_FAILURE() << "the whole calendar arrived";
  } catch (const std::exception& e) {
    EXPECT_EQ(e.what(), limit);
  }
}

// A second resource with an existing UID: Radicale refuses it with 409, Xandikos with a 207
// whose inner status is 412, Cyrus with 403. Either way the item fails and the resource is not
// there.
TEST_P(CalDAVRealServerTest, ASecondResourceWithAnExistingUIDFailsWith409OnRadicale412OnXandikosAnd403OnCyrus) {
  const std::string text = test::ItemText("VEVENT", "shared-uid",
                                          "DTSTAMP:20240101T000000Z\r\nDTSTART:20240105T100000Z\r\n"
                                          "DTEND:20240105T110000Z\r\n");
  TCDEvent* first = client_.NewEvent();
  first->SetiCal(text);
  first->SetHRef(collection_ + "first.ics");
  first->Store(false);
  TCDEvent* second = client_.NewEvent();
  second->SetiCal(text);
  second->SetHRef(collection_ + "second.ics");
  second->Store(true);
  try {
    client_.BatchStoreEvents(10);
    ADD_FAILURE() << "the server took the second resource";
  } catch (const Exception& e) {
    const char* statuses[] = {" 409 ", " 412 ", " 403 "};
    EXPECT_THAT(e.what(), HasSubstr(statuses[static_cast<int>(GetParam())]));
  }
  EXPECT_TRUE(second->ToStore());
  EXPECT_EQ(Fetched()->ItemsCount(), 1);
}

// Each item of a batch keeps the kind of its failure, so that the synchronisation can tell a
// resource that changed meanwhile from one that is gone and from content the server refuses.
// Radicale refuses a DTSTART that is no date with 400, Cyrus with 403; Xandikos stores it as it is.
TEST_P(CalDAVRealServerTest, EveryFailedItemOfABatchKeepsItsFailureWithItsKind) {
  TCDEvent* existing = NewEvent("Existing", 1);
  existing->SetHRef(collection_ + "taken.ics");
  existing->Store(false);

  TCDEvent* clash = NewEvent("Clash", 2);  // new, so sent with If-None-Match: *
  clash->SetHRef(collection_ + "taken.ics");
  TCDEvent* gone = client_.NewEvent();
  gone->SetHRef(collection_ + "gone.ics");
  gone->Delete(true);
  TCDEvent* invalid = client_.NewEvent();
  invalid->SetiCal(test::ItemText("VEVENT", "invalid", "DTSTAMP:20240101T000000Z\r\nDTSTART:yesterday\r\n"));
  invalid->SetHRef(collection_ + "invalid.ics");
  invalid->Store(true);
  TCDEvent* fine = NewEvent("Fine", 3);

  std::vector<std::string> reported;
  client_.OnBatchStoreError = [&](TCDItem*, const std::string& message) { reported.push_back(message); };
  client_.BatchStoreEvents(10);
  ASSERT_EQ(reported.size(), 1u);

  EXPECT_TRUE(clash->StoreFailure().IsConflict()) << clash->StoreError();
  EXPECT_EQ(clash->StoreFailure().Message(), clash->StoreError());
  EXPECT_TRUE(gone->StoreFailure().IsGone()) << gone->StoreError();
  if (GetParam() != ServerKind::Xandikos) {
    EXPECT_TRUE(invalid->StoreFailure().IsRefused()) << invalid->StoreError();
    EXPECT_EQ(invalid->StoreFailure().Status().Code, GetParam() == ServerKind::Radicale ? 400 : 403);
  } else {
    EXPECT_FALSE(invalid->StoreFailure().Failed()) << invalid->StoreError();
  }
  for (TCDEvent* failed : {clash, gone}) {
    EXPECT_EQ(failed->StoreFailure().Kind(), TDAVFailure::TKind::fkStatus);
    EXPECT_FALSE(failed->StoreFailure().IsConnectionFailure());
  }
  EXPECT_FALSE(fine->StoreFailure().Failed());
  EXPECT_TRUE(fine->StoreError().empty());  // written: its "OK" is cleared
}

// Names that servers escape, list relative to the collection (Xandikos lists "h:i.ics" as
// "h%3Ai.ics", which would read as a URL of the scheme "h" unescaped, and the collection "w:x"
// as "w%3Ax/") or list unescaped (Cyrus lists "q?x.ics", whose "?" would start a query): each
// collection and resource is found, fetched, written and deleted under the name the server gave.
TEST_P(CalDAVRealServerTest, CollectionsAndResourcesWithAwkwardNamesAreFetchedWrittenAndDeleted) {
  const std::string home = server_->CalendarHomeURL();
  MakeCalendar(client_, home + "w%3Ax/", "W");
  TCDCalendar discovery;
  Connect(discovery);
  std::string collection;
  for (const auto& found : discovery.GetCalendars())
    if (found->Name() == "W") collection = found->URL();
  ASSERT_EQ(HRefKey(collection), HRefKey(home + "w:x/"));
  EXPECT_TRUE(StartsWith(collection, home)) << collection;

  std::vector<std::string> names = {"h%3Ai.ics", "a%20b.ics", "c%26d.ics"};
  // Xandikos takes an escaped "?" or "#" in a multiget's href for a query or a fragment: it
  // cannot fetch those resources at all.
  if (GetParam() != ServerKind::Xandikos) names.insert(names.end(), {"q%3Fx.ics", "e%23f.ics"});
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string body = test::ItemText("VEVENT", "awkward-" + std::to_string(i),
                                            "DTSTAMP:20240301T090000Z\r\nDTSTART:20240301T090000Z\r\n"
                                            "DTEND:20240301T100000Z\r\nSUMMARY:Awkward " + std::to_string(i) + "\r\n");
    client_.HTTP().Request.ContentType = "text/calendar; charset=utf-8";
    client_.HTTP().DoRequest("PUT", collection + names[i], &body, nullptr);
  }
  client_.SetBaseURL(collection);
  client_.LoadAllItemsETags();
  ASSERT_EQ(client_.ItemsCount(), static_cast<int>(names.size()));
  for (int i = 0; i < client_.ItemsCount(); ++i) client_.GetItem(i)->SetGetOnNextMultiget(true);
  client_.MultiGetFromAllItemsETags(10, 50);
  ASSERT_EQ(client_.EventCount(), static_cast<int>(names.size()));
  std::set<std::string> titles;
  for (int i = 0; i < client_.EventCount(); ++i) {
    TCDEvent* event = client_.GetEvent(i);
    titles.insert(event->Title());
    event->SetTitle("Changed " + event->Title());
    event->Store(true);
  }
  std::set<std::string> expected;
  for (size_t i = 0; i < names.size(); ++i) expected.insert("Awkward " + std::to_string(i));
  EXPECT_EQ(titles, expected);
  client_.BatchStoreEvents(10);
  for (int i = 0; i < client_.EventCount(); ++i) EXPECT_EQ(client_.GetEvent(i)->StoreError(), "") << i;

  std::unique_ptr<TCDCalendar> fetched = Fetched(collection);
  ASSERT_EQ(fetched->EventCount(), static_cast<int>(names.size()));  // changed in place, no new resource
  for (int i = 0; i < fetched->EventCount(); ++i) {
    EXPECT_TRUE(StartsWith(fetched->GetEvent(i)->Title(), "Changed ")) << fetched->GetEvent(i)->HRef();
    fetched->GetEvent(i)->Delete(true);
  }
  fetched->BatchStoreEvents(10);
  fetched->LoadAllItemsETags();
  EXPECT_EQ(fetched->ItemsCount(), 0);
}

TEST_P(CalDAVRealServerTest, DeleteCalendarRemovesTheCollection) {
  const std::string base = server_->CalendarHomeURL();
  MakeCalendar(client_, base + "old/", "Old");
  TCDCalendar client;
  Connect(client);
  ASSERT_EQ(client.GetCalendars().size(), 2u);
  client.SetBaseURL(base + "old/");
  client.DeleteCalendar();
  EXPECT_EQ(client.Calendars().size(), 1u);
  client.GetCalendars();
  ASSERT_EQ(client.Calendars().size(), 1u);
  EXPECT_EQ(client.Calendars()[0]->URL(), collection_);
}

INSTANTIATE_TEST_SUITE_P(, CalDAVRealServerTest, ::testing::ValuesIn(test::kAllServers), test::ServerTestName);

// --- authentication over https ------------------------------------------------------------

// The requests a client sent in a run, and the challenges (401) it met, counted in its traffic.
struct TTrafficCount {
  int Requests = 0;
  int Challenges = 0;
  void Count(const std::string& text) {
    for (const char* method : {"PROPFIND ", "REPORT ", "PUT ", "DELETE ", "MKCALENDAR "})
      if (StartsWith(text, method)) ++Requests;
    if (StartsWith(text, "HTTP/1.0 401") || StartsWith(text, "HTTP/1.1 401")) ++Challenges;
  }
};

// One run as the synchronisation makes it: discovery, a batch store, the listing and the first
// fetch. Radicale closes the connection after every answer, so each request (each pass of it)
// costs a connection, and over https a TLS handshake.
TTrafficCount RunOnce(RealServer& server) {
  TTrafficCount count;
  std::mutex lock;
  TCDCalendar client;
  client.OnLog = [&](TObject*, const std::string& text) {
    std::lock_guard guard(lock);
    count.Count(text);
  };
  client.SetBaseURL(server.URL());
  client.SetUserName(server.User());
  client.SetPassword(server.Password());
  client.SetDefaultTimeZone(nullptr);
  MakeCalendar(client, server.URL() + server.User() + "/work/", "Work");
  EXPECT_EQ(client.GetCalendars().size(), 1u);
  client.SetBaseURL(client.Calendars()[0]->URL());
  for (int i = 0; i < 20; ++i) {
    TCDEvent* event = client.NewEvent();
    event->SetTitle("Event " + std::to_string(i));
    event->SetStartTime(EncodeDateTime(2024, 3, 1 + i, 9, 0, 0, 0));
    event->SetEndTime(EncodeDateTime(2024, 3, 1 + i, 10, 0, 0, 0));
    event->Store(true);
  }
  client.BatchStoreEvents(10);
  client.LoadAllItemsETags();
  for (int i = 0; i < client.ItemsCount(); ++i) client.GetItem(i)->SetGetOnNextMultiget(true);
  client.MultiGetFromAllItemsETags(10, 5);
  EXPECT_EQ(client.EventCount(), 20);
  return count;
}

// Over https, after the first challenge of a run, Basic credentials go with the first pass of
// every request, the workers' too; over plain http every request still waits for its challenge.
TEST(CalDAVRealServerAuthTest, RadicaleOverHttpsChallengesOnlyTheFirstRequestOfARun) {
  QB_SKIP_UNLESS_INSTALLED(ServerKind::Radicale);
  const auto& certs = test::LoopbackCertificates();
  test::CAFileSetting trust;
  trust.Set(certs.CAFile);
  RealServer secure(ServerKind::Radicale, true, false, &certs.Server);
  ASSERT_TRUE(StartsWith(secure.URL(), "https://localhost:"));
  const TTrafficCount overHttps = RunOnce(secure);
  EXPECT_EQ(overHttps.Challenges, 1);
  // MKCALENDAR, 3 for discovery, 20 PUTs, the listing, 4 multigets; one of them twice.
  EXPECT_EQ(overHttps.Requests, 1 + 3 + 20 + 1 + 4 + 1);

  RealServer plain(ServerKind::Radicale);
  const TTrafficCount overHttp = RunOnce(plain);
  EXPECT_EQ(overHttp.Challenges, 29);
  EXPECT_EQ(overHttp.Requests, 2 * 29);
}

// --- where the two servers answer an unknown path differently --------------------------------

TEST(CalDAVRealServerDiscoveryTest, XandikosAnswersAnUnknownPathWithoutPrincipalSoTheWellKnownAddressIsAsked) {
  QB_SKIP_UNLESS_INSTALLED(ServerKind::Xandikos);
  RealServer server(ServerKind::Xandikos);
  TCDCalendar client;
  client.SetBaseURL(server.URL() + "no/such/place/");
  EXPECT_EQ(client.UserPrincipalURL(), server.URL() + "user/");
  EXPECT_EQ(client.BaseURL(), server.URL() + ".well-known/caldav");
  ASSERT_EQ(client.GetCalendars().size(), 1u);
}

TEST(CalDAVRealServerDiscoveryTest, RadicaleRefusesAnotherUsersPathWith403SoNothingElseIsAsked) {
  QB_SKIP_UNLESS_INSTALLED(ServerKind::Radicale);
  RealServer server(ServerKind::Radicale);
  TCDCalendar client;
  client.SetBaseURL(server.URL() + "someone-else/");
  client.SetUserName(server.User());
  client.SetPassword(server.Password());
  try {
    client.UserPrincipalURL();
    ADD_FAILURE() << "no failure";
  } catch (const http::EIdHTTPProtocolException& e) {
    EXPECT_EQ(e.Status().Code, 403);
  }
  EXPECT_EQ(client.BaseURL(), server.URL() + "someone-else/");
}

}  // namespace
}  // namespace qb
