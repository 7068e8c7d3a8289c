// The calendar's parallel multiget and batch store against a scripted server that serves every
// connection on its own thread and measures how many requests it holds at once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "caldav/caldav_client.h"
#include "caldav/ical_text.h"
#include "platform/rtl/text.h"
#include "tests/caldav/dav_test_support.h"
#include "tests/caldav/item_test_support.h"
#include "tests/support/batch_server.h"
#include "tests/support/fake_http_server.h"

namespace qb {
namespace {

using test::FakeHttpServer;
using test::FakeReply;
using test::FakeRequest;
using test::MultigetHRefs;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string XMLUnescape(std::string text) { return StringReplace(text, "&amp;", "&"); }

// An event resource whose title is its href.
std::string EventAt(const std::string& href) { return test::ItemText("VEVENT", "u", "SUMMARY:" + href + "\r\n"); }

// A collection served concurrently: PROPFIND lists the script's hrefs, REPORT answers every
// href asked for with an event (unless the script says otherwise), PUT and DELETE answer what
// the script's Write says. The server counts the requests it holds at once.
class BatchServer : public test::HeldRequests {
 public:
  struct Script {
    std::vector<std::string> Listed;
    // The answer to a multiget of these hrefs; empty Bytes for the normal answer.
    std::function<FakeReply(const std::vector<std::string>&)> Report = [](const auto&) { return FakeReply(); };
    std::function<FakeReply(const FakeRequest&)> Write = [](const FakeRequest& r) {
      return r.Method == "PUT" ? FakeReply::Answer(201, "Created", {"ETag: \"new\""}) : FakeReply::Answer(204, "No Content");
    };
    std::chrono::milliseconds Delay{0};
    // A server that answers at most Crowd requests at once in time: one that arrives while
    // Crowd others are being answered is held CrowdDelay more, in silence. 0: none.
    int Crowd = 0;
    std::chrono::milliseconds CrowdDelay{0};
    // While set, every request is held (as a stalled server would) until it is cleared.
    bool Gate = false;
  };

  BatchServer() : server_([this](const FakeRequest& r) { return Answer(r); }, nullptr, true) {}
  ~BatchServer() {
    Edit([](Script& s) { s.Gate = false; });
  }

  // Changes the script; the server's threads read it under the same lock.
  template <class F>
  void Edit(F change) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      change(script_);
    }
    changed_.notify_all();
  }

  std::string URL(std::string_view path) const { return server_.URL(path); }
  std::vector<FakeRequest> Requests(std::string_view method) const { return server_.Requests(method); }

 private:
  FakeReply Answer(const FakeRequest& r) {
    const int slot = ++answering_;  // before the requests of a wave meet
    Enter();
    Script script;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !script_.Gate; });
      script = script_;
    }
    std::this_thread::sleep_for(script.Delay);
    if (script.Crowd != 0 && slot > script.Crowd) std::this_thread::sleep_for(script.CrowdDelay);
    FakeReply reply = Reply(script, r);
    --answering_;
    Leave();
    return reply;
  }

  static FakeReply Reply(const Script& script, const FakeRequest& r) {
    if (r.Method == "PROPFIND") {
      std::string body = "<D:multistatus xmlns:D=\"DAV:\">";
      for (const auto& href : script.Listed)
        body += "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:getetag>\"1\"</D:getetag>"
                "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
      return FakeReply::MultiStatus(body + "</D:multistatus>");
    }
    if (r.Method == "REPORT") {
      const std::vector<std::string> hrefs = MultigetHRefs(r.Body);
      if (FakeReply special = script.Report(hrefs); !special.Bytes.empty()) return special;
      std::string body = "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">";
      for (const auto& href : hrefs)
        body += "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:getetag>\"2\"</D:getetag><C:calendar-data>" +
                EventAt(XMLUnescape(href)) + "</C:calendar-data></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
      return FakeReply::MultiStatus(body + "</D:multistatus>");
    }
    return script.Write(r);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Script script_;
  std::atomic<int> answering_{0};
  FakeHttpServer server_;  // last: stops before the members its handler uses go
};

class CalendarBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calendar_.SetBaseURL(server_.URL("/c/"));
    calendar_.SetDefaultTimeZone(nullptr);
  }

  // N events with hrefs "/c/e<i>.ics", flagged for the next multiget.
  void AddFlaggedEvents(int count) {
    for (int i = 0; i < count; ++i) {
      TCDEvent* event = calendar_.NewEvent();
      event->SetHRef("/c/e" + std::to_string(i) + ".ics");
      event->SetGetOnNextMultiget(true);
    }
  }

  // N events read from the server (so stored before) and flagged for the batch store.
  void AddStoredEvents(int count) {
    for (int i = 0; i < count; ++i) {
      TCDEvent* event = calendar_.NewEvent();
      event->SetiCal(test::ItemText("VEVENT", "s" + std::to_string(i),
                                    "DTSTAMP:20240101T000000Z\r\nLAST-MODIFIED:20240101T000000Z\r\nSEQUENCE:4\r\n"));
      event->SetHRef("/c/s" + std::to_string(i) + ".ics");
      event->Store(true);
    }
  }

  BatchServer server_;
  TCDCalendar calendar_;
};

// --- multiget ---------------------------------------------------------------------------------

TEST_F(CalendarBatchTest, AMultigetOf120EventsIsThreeRequestsOf50_50_20RunningAtOnce) {
  server_.Edit([](auto& s) { s.Delay = std::chrono::milliseconds(100); });  // they overlap after meeting
  server_.MeetAtOnce(3);
  AddFlaggedEvents(120);
  calendar_.GetEvent(7)->SetHRef("/c/a&b.ics");
  calendar_.GetEvent(8)->SetGetOnNextMultiget(false);
  calendar_.MultiGetEvents(10, 50);

  auto reports = server_.Requests("REPORT");
  ASSERT_EQ(reports.size(), 3u);
  std::sort(reports.begin(), reports.end(), [](const auto& a, const auto& b) {
    return MultigetHRefs(a.Body).size() > MultigetHRefs(b.Body).size() ||
           (MultigetHRefs(a.Body).size() == MultigetHRefs(b.Body).size() && MultigetHRefs(a.Body)[0] < MultigetHRefs(b.Body)[0]);
  });
  EXPECT_EQ(MultigetHRefs(reports[0].Body).size(), 50u);
  EXPECT_EQ(MultigetHRefs(reports[1].Body).size(), 50u);
  EXPECT_EQ(MultigetHRefs(reports[2].Body).size(), 19u);  // 120 less the one not flagged
  EXPECT_EQ(server_.Peak(), 3);
  const std::vector<std::string> first = MultigetHRefs(reports[0].Body);
  EXPECT_EQ(first[0], "/c/e0.ics");
  EXPECT_EQ(first[7], "/c/a&amp;b.ics");  // escaped in the body
  EXPECT_EQ(first[8], "/c/e9.ics");        // list order, the unflagged one left out
  EXPECT_THAT(reports[0].Body, ::testing::StartsWith(
                                   "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                                   "<C:calendar-multiget xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
                                   "  <D:prop>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n    <C:calendar-data/>\r\n"
                                   "  </D:prop>\r\n    <D:href xmlns:D=\"DAV:\">/c/e0.ics</D:href>\r\n"));
  EXPECT_THAT(reports[0].Body, ::testing::EndsWith("</D:href>\r\n</C:calendar-multiget>"));
  EXPECT_EQ(reports[0].Header("Content-Type"), "application/xml; charset=utf-8");
  EXPECT_EQ(reports[0].Target, "/c/");

  ASSERT_EQ(calendar_.EventCount(), 120);
  for (int i = 0; i < 120; ++i) {
    const TCDEvent* event = calendar_.GetEvent(i);
    EXPECT_FALSE(event->GetOnNextMultiget());
    EXPECT_EQ(event->Loaded(), i != 8) << i;
    if (i != 8) {
      EXPECT_EQ(event->Title(), event->HRef()) << i;
    }
  }
  EXPECT_FALSE(calendar_.LoadError());
}

TEST_F(CalendarBatchTest, EveryFailedMultigetIsRecordedAndOnlyTheFirstFetchRaises) {
  server_.Edit([](auto& s) {
    s.Report = [](const std::vector<std::string>& hrefs) {
      if (hrefs[0] == "/c/e2.ics") return FakeReply::Answer(500, "Internal Server Error");
      if (hrefs[0] == "/c/e6.ics") return FakeReply::MultiStatus("<D:multistatus xmlns:D=\"DAV:\"><D:response>");
      return FakeReply();
    };
    for (int i = 0; i < 10; ++i) s.Listed.push_back("/c/e" + std::to_string(i) + ".ics");
  });
  AddFlaggedEvents(10);
  EXPECT_NO_THROW(calendar_.MultiGetEvents(2, 2));
  ASSERT_TRUE(calendar_.LoadError());
  std::vector<TLoadFailure> failures = calendar_.LoadErrors();
  ASSERT_EQ(failures.size(), 2u);
  std::sort(failures.begin(), failures.end(), [](const auto& a, const auto& b) { return a.HRefs < b.HRefs; });
  EXPECT_THAT(failures[0].HRefs, ElementsAre("/c/e2.ics", "/c/e3.ics"));
  EXPECT_EQ(failures[0].Failure.Message(), "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(failures[0].Failure.Status().Code, 500);
  EXPECT_EQ(failures[1].Failure.Kind(), TDAVFailure::TKind::fkOther);  // the answer did not parse
  EXPECT_THAT(failures[1].HRefs, ElementsAre("/c/e6.ics", "/c/e7.ics"));
  EXPECT_FALSE(calendar_.GetEvent(2)->Loaded());
  EXPECT_TRUE(calendar_.GetEvent(4)->Loaded());

  // The first fetch of a pass: the listing's items.
  calendar_.LoadAllItemsETags();
  const size_t before = server_.Requests("REPORT").size();
  for (int i = 0; i < calendar_.ItemsCount(); ++i) calendar_.GetItem(i)->SetGetOnNextMultiget(true);
  try {
    calendar_.MultiGetFromAllItemsETags(2, 2);
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Error loading items");
  }
  EXPECT_EQ(server_.Held(), 0);  // every request was over before the failure left
  EXPECT_LT(server_.Requests("REPORT").size() - before, 5u);  // nothing was started after it
  EXPECT_TRUE(calendar_.LoadError());
}

// A multiget answer must bring every resource asked for, as a multistatus: what it leaves out
// (or reports missing) is a failure, and so is a 2xx answer that is no multistatus at all.
TEST_F(CalendarBatchTest, ResourcesAMultigetAnswerLeavesOutAndAnswersThatAreNoMultistatusAreFailures) {
  const auto answerOnly = [](const std::string& href, const std::string& missing) {
    return FakeReply::MultiStatus(
        "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:response><D:href>" + href +
        "</D:href><D:propstat><D:prop><C:calendar-data>" + EventAt(href) +
        "</C:calendar-data></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>" + missing +
        "</D:multistatus>");
  };
  server_.Edit([&](auto& s) {
    s.Report = [&](const std::vector<std::string>& hrefs) {
      if (hrefs[0] == "/c/e0.ics") return answerOnly("/c/e0.ics", "");
      if (hrefs[0] == "/c/e2.ics")
        return FakeReply::Answer(200, "OK", {"Content-Type: text/html"}, "<html><body>Log in</body></html>");
      if (hrefs[0] == "/c/e4.ics")
        return answerOnly("/c/e4.ics", "<D:response><D:href>/c/e5.ics</D:href><D:status>HTTP/1.1 404 Not Found"
                                       "</D:status></D:response>");
      return FakeReply();
    };
    for (int i = 0; i < 8; ++i) s.Listed.push_back("/c/e" + std::to_string(i) + ".ics");
  });
  AddFlaggedEvents(8);
  EXPECT_NO_THROW(calendar_.MultiGetEvents(10, 2));
  ASSERT_TRUE(calendar_.LoadError());
  std::vector<TLoadFailure> failures = calendar_.LoadErrors();
  ASSERT_EQ(failures.size(), 3u);
  std::sort(failures.begin(), failures.end(), [](const auto& a, const auto& b) { return a.HRefs < b.HRefs; });
  EXPECT_THAT(failures[0].HRefs, ElementsAre("/c/e1.ics"));
  EXPECT_EQ(failures[0].Failure.Message(), "The server's answer left out 1 of the 2 resources asked for");
  EXPECT_THAT(failures[1].HRefs, ElementsAre("/c/e2.ics", "/c/e3.ics"));
  EXPECT_EQ(failures[1].Failure.Message(), "HTTP/1.1 200 OK");
  EXPECT_THAT(failures[2].HRefs, ElementsAre("/c/e5.ics"));
  for (int i : {0, 4, 6, 7}) EXPECT_TRUE(calendar_.GetEvent(i)->Loaded()) << i;

  // The first fetch of a pass cannot complete without them.
  calendar_.LoadAllItemsETags();
  for (int i = 0; i < calendar_.ItemsCount(); ++i) calendar_.GetItem(i)->SetGetOnNextMultiget(true);
  EXPECT_THROW(calendar_.MultiGetFromAllItemsETags(10, 2), Exception);
}

// A resource whose calendar data is empty is that resource's failure: the others of its
// request load, and the first fetch of a pass goes on without it.
TEST_F(CalendarBatchTest, AResourceWithoutReadableCalendarDataFailsAlone) {
  server_.Edit([](auto& s) {
    s.Report = [](const std::vector<std::string>& hrefs) {
      std::string body = "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">";
      for (const auto& href : hrefs) {
        const std::string data = href == "/c/e1.ics" || href == "/c/e4.ics" ? "" : EventAt(href);
        body += "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:getetag>\"2\"</D:getetag>"
                "<C:calendar-data>" + data + "</C:calendar-data></D:prop><D:status>HTTP/1.1 200 OK</D:status>"
                "</D:propstat></D:response>";
      }
      return FakeReply::MultiStatus(body + "</D:multistatus>");
    };
    for (int i = 0; i < 6; ++i) s.Listed.push_back("/c/e" + std::to_string(i) + ".ics");
  });
  calendar_.LoadAllItemsETags();
  for (int i = 0; i < calendar_.ItemsCount(); ++i) calendar_.GetItem(i)->SetGetOnNextMultiget(true);
  ASSERT_NO_THROW(calendar_.MultiGetFromAllItemsETags(10, 3));
  EXPECT_FALSE(calendar_.LoadError());
  std::vector<TLoadFailure> unreadable = calendar_.UnreadableResources();
  ASSERT_EQ(unreadable.size(), 2u);
  std::sort(unreadable.begin(), unreadable.end(), [](const auto& a, const auto& b) { return a.HRefs < b.HRefs; });
  EXPECT_THAT(unreadable[0].HRefs, ElementsAre(server_.URL("/c/e1.ics")));
  EXPECT_THAT(unreadable[0].Failure.Message(), HasSubstr("/c/e1.ics cannot be read: The calendar text is empty"));
  EXPECT_THAT(unreadable[1].HRefs, ElementsAre(server_.URL("/c/e4.ics")));
  std::vector<std::string> loaded;
  for (int i = 0; i < calendar_.EventCount(); ++i) loaded.push_back(calendar_.GetEvent(i)->HRef());
  std::sort(loaded.begin(), loaded.end());
  EXPECT_THAT(loaded, ElementsAre(server_.URL("/c/e0.ics"), server_.URL("/c/e2.ics"), server_.URL("/c/e3.ics"), server_.URL("/c/e5.ics")));
  EXPECT_EQ(calendar_.TaskCount(), 0) << "nothing is made for an unreadable resource";
}

// A server that falls silent when more than four requests are at it: the two requests that
// waited in vain beside the others are sent again with fewer at once, and the fetch completes.
// One that waits in vain even alone fails the fetch.
TEST_F(CalendarBatchTest, ARequestThatWaitedInVainBesideOthersIsSentAgainWithFewerAtOnce) {
  calendar_.MultigetReadTimeout = 1000;
  server_.Edit([](auto& s) {
    s.Crowd = 4;
    s.CrowdDelay = std::chrono::milliseconds(3000);
  });
  server_.MeetAtOnce(6);
  AddFlaggedEvents(12);
  calendar_.MultiGetEvents(10, 2);
  EXPECT_FALSE(calendar_.LoadError()) << (calendar_.LoadErrors().empty() ? "" : calendar_.LoadErrors()[0].Failure.Message());
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(calendar_.GetEvent(i)->Loaded()) << i;
  EXPECT_EQ(server_.Requests("REPORT").size(), 8u) << "six, and two sent again";

  // Alone, there is nothing to wait for: the request fails.
  server_.MeetAtOnce(0);
  server_.Edit([](auto& s) { s.Crowd = 0; s.Delay = std::chrono::milliseconds(3000); });
  for (int i = 0; i < 2; ++i) calendar_.GetEvent(i)->SetGetOnNextMultiget(true);
  calendar_.MultiGetEvents(10, 2);
  ASSERT_TRUE(calendar_.LoadError());
  EXPECT_TRUE(calendar_.LoadErrors()[0].Failure.IsReadTimeOut());
  EXPECT_EQ(server_.Requests("REPORT").size(), 9u) << "not sent again";
}

// A write counts as done only when its answer confirms it (the resource's new entity tag, no
// HTML page) or, where the answer leaves a doubt, the resource itself does; only those writes
// cost a GET. A login page in front of the server confirms nothing.
TEST_F(CalendarBatchTest, AWriteIsDoneOnlyWhenItsAnswerOrTheResourceConfirmsIt) {
  const FakeReply loginPage =
      FakeReply::Answer(200, "OK", {"Content-Type: text/html", "ETag: \"page\""}, "<!DOCTYPE html><html>Sign in</html>");
  const FakeReply resource = FakeReply::Answer(200, "OK", {"ETag: \"fetched\"", "Content-Type: text/calendar"},
                                               test::ItemText("VEVENT", "s0", ""));
  struct Case {
    const char* name;
    bool deletion;
    FakeReply written;  // the answer to the PUT or DELETE
    FakeReply fetched;  // the answer to a GET of the resource
    size_t gets;
    std::string etag;   // '' when the write must fail
  } cases[] = {
      {"PUT answered with its entity tag", false, FakeReply::Answer(201, "Created", {"ETag: \"new\""}), resource, 0, "\"new\""},
      {"PUT answered without one", false, FakeReply::Answer(204, "No Content"), resource, 1, "\"fetched\""},
      {"PUT answered by a login page", false, loginPage, loginPage, 1, ""},
      {"PUT whose resource is missing", false, FakeReply::Answer(204, "No Content"), FakeReply::Answer(404, "Not Found"), 1, ""},
      {"PUT whose resource kept the replaced version", false, FakeReply::Answer(204, "No Content"),
       FakeReply::Answer(200, "OK", {"ETag: \"1\""}, test::ItemText("VEVENT", "s0", "")), 1, ""},
      {"DELETE answered 204", true, FakeReply::Answer(204, "No Content"), resource, 0, "-"},
      {"DELETE answered 200 with a multistatus", true,
       FakeReply::Answer(200, "OK", {"Content-Type: text/xml"}, "<multistatus xmlns=\"DAV:\"/>"), resource, 0, "-"},
      {"DELETE answered by a login page, resource gone", true, loginPage, FakeReply::Answer(404, "Not Found"), 1, "-"},
      {"DELETE answered by a login page, resource there", true, loginPage, resource, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchServer server;
    server.Edit([&](auto& s) {
      s.Write = [&](const FakeRequest& r) { return r.Method == "GET" ? c.fetched : c.written; };
    });
    TCDCalendar calendar;
    calendar.SetBaseURL(server.URL("/c/"));
    calendar.SetDefaultTimeZone(nullptr);
    TCDEvent* event = calendar.NewEvent();
    event->SetiCal(test::ItemText("VEVENT", "s0", ""));
    event->SetHRef("/c/s0.ics");
    event->SetETag("\"1\"");
    if (c.deletion)
      event->Delete(true);
    else
      event->Store(true);
    const std::string message = c.etag.empty() ? "The server did not confirm the " : "";
    if (message.empty()) {
      EXPECT_NO_THROW(calendar.BatchStoreEvents(10));
    } else {
      try {
        calendar.BatchStoreEvents(10);
        ADD_FAILURE() << "the write counted as done";
      } catch (const Exception& e) {
        EXPECT_THAT(e.what(), HasSubstr(message));
      }
    }
    EXPECT_EQ(server.Requests("GET").size(), c.gets);
    if (!c.etag.empty() && !c.deletion) {
      EXPECT_EQ(calendar.GetEvent(0)->ETag(), c.etag);
    } else if (!c.etag.empty()) {
      EXPECT_EQ(calendar.EventCount(), 0);
    }
  }
}

TEST_F(CalendarBatchTest, TheFirstFetchReportsItsProgressAndCanBeCancelled) {
  server_.Edit([](auto& s) {
    for (int i = 0; i < 6; ++i) s.Listed.push_back("/c/e" + std::to_string(i) + ".ics");
  });
  calendar_.LoadAllItemsETags();
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  calendar_.OnBatchStoreProgress = [&](TObject* sender, uint32_t current, uint32_t total, bool&) {
    EXPECT_EQ(sender, &calendar_);
    calls.emplace_back(current, total);
  };
  calendar_.MultiGetFromAllItemsETags(10, 2);  // nothing flagged
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(server_.Requests("REPORT").empty());

  for (int i = 0; i < 6; ++i) calendar_.GetItem(i)->SetGetOnNextMultiget(i != 5);
  calendar_.MultiGetFromAllItemsETags(10, 2);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), std::make_pair(5u, 5u));
  EXPECT_EQ(calendar_.EventCount(), 5);

  calls.clear();
  calendar_.OnBatchStoreProgress = [&](TObject*, uint32_t current, uint32_t total, bool& cancel) {
    calls.emplace_back(current, total);
    cancel = current > 0;
  };
  for (int i = 0; i < 6; ++i) calendar_.GetItem(i)->SetGetOnNextMultiget(true);
  const size_t before = server_.Requests("REPORT").size();
  calendar_.MultiGetFromAllItemsETags(1, 2);
  EXPECT_EQ(server_.Requests("REPORT").size() - before, 1u);
  EXPECT_TRUE(calendar_.GetItem(5)->GetOnNextMultiget());  // never taken into a batch
}

// --- batch store ------------------------------------------------------------------------------

TEST_F(CalendarBatchTest, ASlowServerNeverSeesMoreThanTenWritesAtOnce) {
  server_.Edit([](auto& s) { s.Delay = std::chrono::milliseconds(100); });
  server_.MeetAtOnce(10);
  AddStoredEvents(20);
  for (int i = 0; i < 3; ++i) calendar_.NewEvent()->Store(true);  // new resources
  for (int i = 0; i < 2; ++i) calendar_.GetEvent(i)->Delete(true);
  calendar_.BatchStoreEvents(10);

  EXPECT_EQ(server_.Peak(), 10);
  EXPECT_EQ(server_.Requests("PUT").size(), 21u);
  EXPECT_EQ(server_.Requests("DELETE").size(), 2u);
  ASSERT_EQ(calendar_.EventCount(), 21);  // the deleted ones are gone
  for (int i = 0; i < calendar_.EventCount(); ++i) {
    const TCDEvent* event = calendar_.GetEvent(i);
    EXPECT_FALSE(event->ToStore()) << i;
    EXPECT_EQ(event->StoreError(), "") << i;
    EXPECT_EQ(event->StoreThread(), nullptr);
  }
  for (const auto& put : server_.Requests("PUT")) {
    const bool isNew = !StartsWith(put.Target, "/c/s");
    EXPECT_EQ(put.Header("If-None-Match"), isNew ? "*" : "") << put.Target;
    EXPECT_EQ(put.Header("Content-Type"), "text/calendar; charset=UTF-8");
  }
}

TEST_F(CalendarBatchTest, AStoredItemGetsANewStampAndSequenceAndLosesItsLastModified) {
  AddStoredEvents(1);
  const TDateTime before = NowUTC();
  calendar_.BatchStoreEvents(10);
  const auto puts = server_.Requests("PUT");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].Target, "/c/s0.ics");
  const std::vector<std::string> lines = test::Lines(puts[0].Body);
  EXPECT_THAT(lines, ::testing::Contains("SEQUENCE:5"));
  EXPECT_THAT(lines, ::testing::Not(::testing::Contains(HasSubstr("LAST-MODIFIED"))));
  const auto stamp = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return StartsWith(l, "DTSTAMP:"); });
  ASSERT_NE(stamp, lines.end());
  EXPECT_TRUE(EndsWith(*stamp, "Z"));
  EXPECT_GE(stamp->substr(8, 8), FormatICalDate(before));
}

TEST_F(CalendarBatchTest, ADeletionWithoutAResourceAddressSendsNothing) {
  TCDEvent* event = calendar_.NewEvent();
  event->SetHRef("");
  event->Delete(true);
  calendar_.BatchStoreEvents(10);
  EXPECT_EQ(calendar_.EventCount(), 0);
  EXPECT_TRUE(server_.Requests("DELETE").empty());
}

TEST_F(CalendarBatchTest, TheLastFailedItemIsRaisedOnlyAfterEveryWorkerHasEnded) {
  server_.Edit([](auto& s) {
    s.Delay = std::chrono::milliseconds(50);
    s.Write = [](const FakeRequest& r) {
      if (r.Target == "/c/s3.ics") return FakeReply::Answer(409, "Conflict");
      if (r.Target == "/c/s7.ics") return FakeReply::MultiStatus(test::DAVFixture("xandikos_put_uid_conflict.xml"));
      return FakeReply::Answer(204, "No Content", {"ETag: \"new\""});
    };
  });
  AddStoredEvents(10);
  try {
    calendar_.BatchStoreEvents(10);
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "HTTP/1.1 412 Precondition Failed");  // the 207's inner status, of item 7
  }
  EXPECT_EQ(server_.Held(), 0);
  for (int i = 0; i < 10; ++i) {
    const TCDEvent* event = calendar_.GetEvent(i);
    EXPECT_EQ(event->ToStore(), i == 3 || i == 7) << i;
    EXPECT_EQ(event->StoreError(), i == 3   ? "HTTP/1.1 409 Conflict"
                                   : i == 7 ? "HTTP/1.1 412 Precondition Failed"
                                            : "")
        << i;
  }

  // With a handler the failure is handed over instead; items that failed before count as
  // finished and are not sent again.
  std::vector<std::pair<TCDItem*, std::string>> reported;
  calendar_.OnBatchStoreError = [&](TCDItem* item, const std::string& message) { reported.emplace_back(item, message); };
  const size_t puts = server_.Requests("PUT").size();
  calendar_.GetEvent(0)->Store(true);
  EXPECT_NO_THROW(calendar_.BatchStoreEvents(10));
  EXPECT_EQ(server_.Requests("PUT").size(), puts + 1);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].first, calendar_.GetEvent(7));
}

TEST_F(CalendarBatchTest, StopAllThreadsEndsABatchThatAServerHolds) {
  server_.Edit([](auto& s) { s.Gate = true; });
  AddStoredEvents(4);
  std::thread stopper([&] {
    server_.WaitUntilHeld(2);
    calendar_.StopAllThreads();
  });
  EXPECT_THROW(calendar_.BatchStoreEvents(2), Exception);  // returns while the server still holds them
  EXPECT_EQ(server_.Held(), 2);
  stopper.join();
  server_.Edit([](auto& s) { s.Gate = false; });
  EXPECT_EQ(calendar_.GetEvent(0)->StoreError(), "Disconnected.");
  EXPECT_TRUE(calendar_.GetEvent(3)->ToStore());
  EXPECT_EQ(calendar_.GetEvent(3)->StoreError(), "");  // never started
}

// A progress handler that leaves Cancel clear must not undo a stop that came meanwhile.
TEST_F(CalendarBatchTest, AProgressHandlerCannotUndoAStop) {
  AddStoredEvents(3);
  calendar_.OnBatchStoreProgress = [&](TObject*, uint32_t, uint32_t, bool& cancel) {
    calendar_.StopAllThreads();
    cancel = false;
  };
  calendar_.BatchStoreEvents(1);
  EXPECT_TRUE(server_.Requests("PUT").empty());
  EXPECT_TRUE(calendar_.GetEvent(0)->ToStore());

  server_.Edit([](auto& s) { s.Listed = {"/c/e0.ics", "/c/e1.ics"}; });
  calendar_.LoadAllItemsETags();
  for (int i = 0; i < 2; ++i) calendar_.GetItem(i)->SetGetOnNextMultiget(true);
  calendar_.MultiGetFromAllItemsETags(1, 1);
  EXPECT_TRUE(server_.Requests("REPORT").empty());
}

// An href elsewhere on the server is never listed: its deletion would go to BaseURL and its
// last segment, another resource of this collection.
TEST_F(CalendarBatchTest, ListedResourcesAreDeletedAtTheirListedURL) {
  server_.Edit([](auto& s) { s.Listed = {"/c/y.ics", "./z.ics", "/c/z.ics"}; });  // z.ics twice
  calendar_.LoadAllItemsETags();
  ASSERT_EQ(calendar_.ItemsCount(), 2);
  EXPECT_EQ(calendar_.GetItem(0)->HRef(), server_.URL("/c/y.ics"));
  EXPECT_EQ(calendar_.GetItem(1)->HRef(), server_.URL("/c/z.ics"));

  calendar_.GetItem(0)->Delete(true);
  calendar_.GetItem(1)->Store(true);  // not a deletion: left alone
  calendar_.BatchDeleteItemsInAllItemsETags(10);
  const auto deletes = server_.Requests("DELETE");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].Target, "/c/y.ics");
  EXPECT_EQ(calendar_.ItemsCount(), 1);
  EXPECT_TRUE(server_.Requests("PUT").empty());
}

}  // namespace
}  // namespace qb
