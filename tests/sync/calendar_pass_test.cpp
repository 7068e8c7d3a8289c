// The calendar pass against an in-process collection with real entity-tag and UID rules: first
// runs, changes either way, deletions, matching, faults, refusals and cancels.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "foundation/date_time.h"
#include "platform/rtl/text.h"
#include "sync/outl_item_info.h"
#include "sync/sync_info.h"
#include "tests/platform/mapi/store_test_util.h"
#include "tests/sync/mapping_fixture.h"
#include "tests/sync/pass_fixture.h"

namespace qb {
namespace {

using namespace std::chrono_literals;
using test::Contains;
using test::DavKind;
using test::EventText;
using test::FakeReply;
using test::FakeRequest;
using test::TaskText;
using test::kEleven;
using test::kTen;

class CalendarPassTest : public test::PassFixture {
 protected:
  explicit CalendarPassTest(bool listsLastModified = true) : PassFixture(DavKind::Calendar, listsLastModified) {}

  std::string Body(const std::string& name) {
    const auto resource = server_.Get(name);
    return resource ? resource->Body : "";
  }
};

TEST_F(CalendarPassTest, FirstRunPairsEqualItemsAndCopiesTheRestBothWays) {
  server_.Put("shared.ics", EventText("shared", "Standup", "20240105T100000Z", "20240105T110000Z"));
  server_.Put("server-only.ics", EventText("s1", "Dentist", "20240106T100000Z", "20240106T110000Z"));
  server_.Put("chore.ics", TaskText("t1", "Taxes", "20240110T120000Z"));
  server_.Put("review.ics", TaskText("t2", "Review", "20240105T110000Z"));
  AddAppointment("Standup", kTen, kEleven);
  AddAppointment("Lunch", kTen + 1, kEleven + 1);
  AddAppointment("Review", kTen, kEleven);  // the same title and end as a task: not the same item

  const test::PassRun run = Sync();
  const std::vector<std::string> all = {"Dentist", "Lunch", "Review", "Review", "Standup", "Taxes"};
  EXPECT_EQ(OutlookTitles(), all);
  EXPECT_EQ(ServerTitles(), all);
  EXPECT_EQ(state_.Count(), 6);
  EXPECT_TRUE(Contains(run.Log, "CopyEvent4 shared.ics  ")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "AddTask2 chore.ics")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "AddTask2 review.ics")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "SyncCalendar OK")) << run.Log;
  EXPECT_EQ(server_.Count("PUT"), 2);  // Lunch and the appointment Review
  for (const FakeRequest& put : server_.Requests("PUT")) EXPECT_EQ(put.Header("If-None-Match"), "*");
  ExpectQuiet();
}

// A run that fails after its copies leaves no state for them; the next run must pair each copy
// with its source by matching, whichever way it went and wherever the user is, or it would
// add a duplicate.
TEST_F(CalendarPassTest, EveryCopyIsPairedAgainWhenItsStateIsLost) {
  const auto Component = [](const std::string& kind, const std::string& uid, const std::string& lines) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other client//EN\r\nBEGIN:" + kind + "\r\nUID:" + uid +
           "\r\nDTSTAMP:20240101T000000Z\r\n" + lines + "END:" + kind + "\r\nEND:VCALENDAR\r\n";
  };
  const std::pair<const char*, std::string> resources[] = {
      {"all-day.ics", Component("VEVENT", "a", "SUMMARY:All day\r\nDTSTART;VALUE=DATE:20240110\r\n"
                                               "DTEND;VALUE=DATE:20240112\r\n")},
      {"zoned.ics", Component("VEVENT", "z", "SUMMARY:Zoned\r\nDTSTART;TZID=Europe/Berlin:20240111T100000\r\n"
                                             "DTEND;TZID=Europe/Berlin:20240111T113000\r\n")},
      {"floating.ics", Component("VEVENT", "f", "SUMMARY:Floating\r\nDTSTART:20240112T100000\r\n"
                                                "DTEND:20240112T103000\r\n")},
      {"weekly.ics", Component("VEVENT", "w", "SUMMARY:Weekly\r\nDTSTART:20240108T090000Z\r\n"
                                              "DTEND:20240108T100000Z\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\n")},
      {"birthday.ics", Component("VEVENT", "b", "SUMMARY:Birthday\r\nDTSTART;VALUE=DATE:19880714\r\n"
                                                "DTEND;VALUE=DATE:19880715\r\nRRULE:FREQ=YEARLY\r\n")},
      {"undated.ics", Component("VTODO", "u", "SUMMARY:Undated task\r\n")},
      {"due-day.ics", Component("VTODO", "d", "SUMMARY:Task due on a day\r\nDUE;VALUE=DATE:20240115\r\n")},
  };
  for (const char* zone : {"Asia/Tokyo", "America/Los_Angeles"}) {
    SCOPED_TRACE(zone);
    qb::testing::ScopedLocalZone local(zone);
    ResetBothSides();
    for (const auto& [name, text] : resources) server_.Put(name, text);
    const auto LoseStateAndSync = [&] {
      state_.Clear();
      Wait(1min);
      const test::PassRun run = Sync();
      EXPECT_FALSE(Contains(run.Log, "Add")) << run.Log;
      EXPECT_EQ(state_.Count(), static_cast<int>(std::size(resources))) << state_.Text();
      EXPECT_EQ(OutlookTitles(), ServerTitles());
    };
    Sync();  // every resource copied into Outlook
    LoseStateAndSync();
    Wait(1min);
    for (const auto& [title, id] : OutlookItems()) Rename(id, title + ", edited");
    Wait(1min);
    const test::PassRun edited = Sync();  // every item copied onto its resource
    EXPECT_FALSE(Contains(edited.Log, "Add")) << edited.Log;
    LoseStateAndSync();
    EXPECT_EQ(ServerTitles().size(), std::size(resources));
    ExpectQuiet();
  }
}

TEST_F(CalendarPassTest, AnEmptyCollectionAndAnEmptyFolderStoreAnEmptyState) {
  state_.Add("left over");
  state_.Clear();
  const test::PassRun run = Sync();
  EXPECT_TRUE(Contains(run.Log, "Calendar.ItemsCount 0")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "OutlCount 0")) << run.Log;
  EXPECT_FALSE(Contains(run.Log, "Copy")) << run.Log;
  EXPECT_EQ(state_.Count(), 0);
}

// One pair, edited on either side at given moments after the pass that made it.
struct ChangeCase {
  const char* name;
  int serverEditAfterMs;   // -1: no server edit
  int outlookEditAfterMs;  // -1: no Outlook edit
  const char* expectLog;   // a line the run logs; "" for none of the copy lines
  const char* outlookTitle;
  const char* serverTitle;
};

class CalendarChangeTest : public CalendarPassTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(CalendarChangeTest, TheNewerSideWinsAfterTheServersMargin) {
  const ChangeCase& c = GetParam();
  server_.Put("pair.ics", EventText("pair", "Original", "20240105T100000Z", "20240105T110000Z"));
  Sync();
  const TSBinary id = OutlookIDs().at(0);
  // The pass stamped the pair 1 ms after 09:00:00; edits come at whole seconds from 09:00:00.
  const auto start = clock_.Now();
  std::vector<std::pair<int, std::function<void()>>> edits;
  if (c.serverEditAfterMs >= 0)
    edits.push_back({c.serverEditAfterMs, [&] {
                       server_.Put("pair.ics", EventText("pair", "On the server", "20240105T100000Z", "20240105T110000Z"));
                     }});
  if (c.outlookEditAfterMs >= 0) edits.push_back({c.outlookEditAfterMs, [&] { Rename(id, "In Outlook"); }});
  std::sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [at, edit] : edits) {
    Wait(std::chrono::milliseconds(at) - (clock_.Now() - start) / 1ms * 1ms);
    edit();
  }
  Wait(60s);

  const test::PassRun run = Sync();
  if (*c.expectLog)
    EXPECT_TRUE(Contains(run.Log, c.expectLog)) << run.Log;
  else
    EXPECT_FALSE(Contains(run.Log, "Copy")) << run.Log;
  EXPECT_EQ(OutlookTitles(), std::vector<std::string>{c.outlookTitle});
  EXPECT_EQ(ServerTitles(), std::vector<std::string>{c.serverTitle});
  if (Contains(c.expectLog, "CopyEvent1") || Contains(c.expectLog, "CopyEvent2")) {
    const FakeRequest put = server_.Requests("PUT").back();
    EXPECT_FALSE(put.HasHeader("If-None-Match"));
    EXPECT_NE(put.Header("If-Match"), "");
    EXPECT_TRUE(Contains(put.Body, "UID:pair\r\n")) << put.Body;
  }
  ExpectQuiet();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalendarChangeTest,
    // Within the margin the server's clock is allowed, its edit is told by its entity tag.
    ::testing::Values(ChangeCase{"ServerWithinTheMargin", 5000, -1, "CopyEvent5 pair.ics", "On the server",
                                 "On the server"},
                      ChangeCase{"ServerAtTheMarginsEnd", 10000, -1, "CopyEvent5 pair.ics", "On the server",
                                 "On the server"},
                      ChangeCase{"ServerPastTheMargin", 11000, -1, "CopyEvent5 pair.ics", "On the server",
                                 "On the server"},
                      ChangeCase{"OutlookOneMillisecondAfterThePair", -1, 2, "CopyEvent2 ", "In Outlook", "In Outlook"},
                      ChangeCase{"BothServerLater", 67000, 65000, "CopyEvent5 pair.ics", "On the server",
                                 "On the server"},
                      ChangeCase{"BothOutlookLater", 67000, 67001, "CopyEvent1 ", "In Outlook", "In Outlook"},
                      ChangeCase{"BothAtTheSameMoment", 65000, 65000, "CopyEvent5 pair.ics", "On the server",
                                 "On the server"}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST_F(CalendarPassTest, DeletionsGoBothWaysAndAGonePairIsDroppedQuietly) {
  server_.Put("kept.ics", EventText("kept", "Kept", "20240105T100000Z", "20240105T110000Z"));
  server_.Put("from-server.ics", EventText("fs", "Gone on the server", "20240105T100000Z", "20240105T110000Z"));
  server_.Put("from-outlook.ics", EventText("fo", "Gone in Outlook", "20240105T100000Z", "20240105T110000Z"));
  server_.Put("both.ics", EventText("both", "Gone on both", "20240105T100000Z", "20240105T110000Z"));
  server_.Put("raced.ics", EventText("raced", "Deleted twice", "20240105T100000Z", "20240105T110000Z"));
  Sync();
  ASSERT_EQ(state_.Count(), 5);
  Wait(1min);
  server_.Remove("from-server.ics");
  server_.Remove("both.ics");
  for (const char* title : {"Gone in Outlook", "Gone on both", "Deleted twice"}) DeleteOutlookItem(OutlookID(title));
  // Another client deletes "raced" after the listing: its DELETE finds nothing, which is done.
  server_.SetFault([this](const FakeRequest& request) -> std::optional<FakeReply> {
    if (request.Method == "DELETE" && Contains(request.Target, "raced.ics")) server_.Remove("raced.ics");
    return std::nullopt;
  });

  const test::PassRun run = Sync();
  EXPECT_TRUE(Contains(run.Log, "Delete1 ")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "Delete2 from-outlook.ics")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "Delete2 raced.ics")) << run.Log;
  EXPECT_FALSE(Contains(run.Log, "both.ics")) << run.Log;
  EXPECT_EQ(OutlookTitles(), std::vector<std::string>{"Kept"});
  EXPECT_EQ(ServerTitles(), std::vector<std::string>{"Kept"});
  EXPECT_EQ(state_.Count(), 1);
  EXPECT_EQ(qb::testing::Subjects(folders_.FindDefaultFolder(olFolderDeletedItems)->Folder()),
            std::vector<std::string>{"Gone on the server"});
  server_.SetFault(nullptr);
  ExpectQuiet();
}

TEST_F(CalendarPassTest, AnOutlookEditKeepsEveryLineOfTheServersTextItDidNotEdit) {
  const std::string more =
      "ORGANIZER;CN=Ann:mailto:ann@example.com\r\nATTENDEE;PARTSTAT=ACCEPTED;CN=Bob:mailto:bob@example.com\r\n"
      "X-OTHER-CLIENT;X-PARAM=1:kept\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:a\r\n"
      "END:VALARM\r\nBEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-PT1H\r\nEND:VALARM\r\n";
  server_.Put("written-elsewhere.ics", EventText("uid-not-the-name", "Planning", "20240105T100000Z",
                                                 "20240105T110000Z", more));
  Sync();
  Wait(1min);
  Rename(OutlookIDs().at(0), "Planning, moved");
  Wait(1min);

  const test::PassRun run = Sync();
  EXPECT_TRUE(Contains(run.Log, "CopyEvent2 ")) << run.Log;
  ASSERT_EQ(server_.Requests("PUT").size(), 1u);
  const FakeRequest put = server_.Requests("PUT").at(0);
  EXPECT_EQ(put.Header("If-Match"), "\"1\"");
  EXPECT_FALSE(put.HasHeader("If-None-Match"));
  const std::string body = Body("written-elsewhere.ics");
  for (const char* line : {"UID:uid-not-the-name\r\n", "SUMMARY:Planning\\, moved\r\n",
                           "ORGANIZER;CN=Ann:mailto:ann@example.com\r\n",
                           "ATTENDEE;PARTSTAT=ACCEPTED;CN=Bob:mailto:bob@example.com\r\n",
                           "X-OTHER-CLIENT;X-PARAM=1:kept\r\n", "TRIGGER:-PT1H\r\n", "ACTION:AUDIO\r\n"})
    EXPECT_TRUE(Contains(body, line)) << line << " in\n" << body;
  ExpectQuiet();
}

TEST_F(CalendarPassTest, AnUpdateNeverReplacesAVersionItHasNotSeen) {
  server_.Put("pair.ics", EventText("pair", "Original", "20240105T100000Z", "20240105T110000Z"));
  Sync();
  Wait(1min);
  Rename(OutlookIDs().at(0), "In Outlook");
  Wait(1min);
  // Another client writes the resource between our fetch and our write.
  server_.SetFault([this](const FakeRequest& request) -> std::optional<FakeReply> {
    if (request.Method == "PUT")
      server_.Put("pair.ics", EventText("pair", "Elsewhere", "20240105T100000Z", "20240105T110000Z"));
    return std::nullopt;
  });
  const std::string before = state_.Text();
  const test::PassRun run = RunPass();
  EXPECT_EQ(run.Error, "HTTP/1.1 412 Precondition Failed");
  EXPECT_EQ(ServerTitles(), std::vector<std::string>{"Elsewhere"});
  EXPECT_EQ(state_.Text(), before);

  // The next run sees both changes; the later one (the other client's) wins.
  server_.SetFault(nullptr);
  Wait(1min);
  Sync();
  EXPECT_EQ(OutlookTitles(), std::vector<std::string>{"Elsewhere"});
  ExpectQuiet();
}

TEST_F(CalendarPassTest, AListingThatFailsDecidesNothing) {
  struct Case {
    const char* name;
    std::function<FakeReply(const FakeRequest&)> answer;
  } cases[] = {
      {"closed mid-body",
       [](const FakeRequest&) {
         FakeReply reply = FakeReply::MultiStatus("<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/collection/x");
         reply.Bytes.replace(reply.Bytes.find("Content-Length: "), 20, "Content-Length: 4000");
         return reply;
       }},
      {"500", [](const FakeRequest&) { return FakeReply::Answer(500, "Internal Server Error"); }},
      {"cut short by the server",
       [](const FakeRequest&) {
         return FakeReply::MultiStatus(
             "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/collection/</D:href>"
             "<D:status>HTTP/1.1 507 Insufficient Storage</D:status></D:response></D:multistatus>");
       }},
  };
  server_.Put("a.ics", EventText("a", "A", "20240105T100000Z", "20240105T110000Z"));
  server_.Put("b.ics", EventText("b", "B", "20240105T100000Z", "20240105T110000Z"));
  Sync();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetFault([&](const FakeRequest& request) -> std::optional<FakeReply> {
      if (request.Method == "PROPFIND") return c.answer(request);
      return std::nullopt;
    });
    const std::string before = state_.Text();
    const test::PassRun run = RunPass();
    EXPECT_NE(run.Error, "");
    EXPECT_EQ(OutlookTitles(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(ServerTitles(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(state_.Text(), before);
    EXPECT_EQ(server_.Count("PUT") + server_.Count("DELETE"), 0);
  }
}

TEST_F(CalendarPassTest, ASecondFetchThatFailsCopiesNothingOntoOutlook) {
  server_.Put("pair.ics", EventText("pair", "Original", "20240105T100000Z", "20240105T110000Z"));
  Sync();
  Wait(1min);
  server_.Put("pair.ics", EventText("pair", "On the server", "20240105T100000Z", "20240105T110000Z"));
  Wait(1min);
  for (const int status : {500, 0}) {
    SCOPED_TRACE(status);
    server_.SetFault([status](const FakeRequest& request) -> std::optional<FakeReply> {
      if (request.Method != "REPORT") return std::nullopt;
      if (status == 0) return FakeReply::MultiStatus("<D:multistatus xmlns:D=\"DAV:\"></D:multistatus>");
      return FakeReply::Answer(status, "Internal Server Error");
    });
    const std::string before = state_.Text();
    const test::PassRun run = RunPass();
    EXPECT_EQ(run.Error, "Error loading items");
    EXPECT_EQ(OutlookTitles(), std::vector<std::string>{"Original"});
    EXPECT_EQ(state_.Text(), before);
  }
  server_.SetFault(nullptr);
  const test::PassRun run = Sync();
  EXPECT_TRUE(Contains(run.Log, "CopyEvent5 pair.ics")) << run.Log;
  EXPECT_EQ(OutlookTitles(), std::vector<std::string>{"On the server"});
}

TEST_F(CalendarPassTest, ARefusedResourceIsReportedAndTriedAgainWhileTheOthersComplete) {
  server_.Put("pair.ics", EventText("pair", "Paired", "20240105T100000Z", "20240105T110000Z"));
  server_.Put("locked.ics", EventText("locked", "Locked", "20240106T100000Z", "20240106T110000Z"));
  Sync();
  Wait(1min);
  Rename(OutlookID("Paired"), "Paired, refused edit");
  DeleteOutlookItem(OutlookID("Locked"));  // its DELETE is refused too
  AddAppointment("Refused", kTen, kTen);
  for (int i = 0; i < 12; ++i) AddAppointment("New " + std::to_string(i), kTen + i, kEleven + i);
  AddTask("Task", kEleven);
  Wait(1min);
  bool refuse = true;
  server_.SetFault([&](const FakeRequest& request) -> std::optional<FakeReply> {
    if (refuse && request.Method == "PUT" && (Contains(request.Body, "SUMMARY:Refused") || Contains(request.Body, "refused edit")))
      return FakeReply::Answer(403, "Forbidden", {}, "<error><valid-calendar-data/></error>");
    if (refuse && request.Method == "DELETE") return FakeReply::Answer(403, "Forbidden");
    return std::nullopt;
  });
  const std::string pairLines = state_.Text();

  test::PassRun run = Sync();
  ASSERT_EQ(run.Refused.size(), 3u) << run.Log;
  // A deletion is refused without the text being fetched: it is named by its resource only.
  std::vector<std::string> names;
  for (const TRefusedItem& refused : run.Refused) names.push_back(refused.ShownName());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Paired, refused edit", "Refused", "locked.ics"}));
  EXPECT_EQ(run.Refused[0].Message, "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(run.Refused[0].Collection, "collection");
  EXPECT_TRUE(Contains(run.Log, "Refused ")) << run.Log;
  // The two pairs as they were, the twelve new ones and the task.
  EXPECT_EQ(ServerTitles().size(), 15u);
  EXPECT_EQ(state_.Count(), 15);
  // Both pairs left as they were: the edit and the deletion are seen again.
  EXPECT_EQ(state_.Strings(0) + "\r\n" + state_.Strings(1) + "\r\n", pairLines);

  refuse = false;
  Wait(1min);
  run = Sync();
  EXPECT_TRUE(run.Refused.empty());
  EXPECT_TRUE(Contains(run.Log, "CopyEvent2 ")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "Delete2 locked.ics")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "AddEvent1 ")) << run.Log;
  EXPECT_EQ(ServerTitles(), OutlookTitles());
  EXPECT_EQ(state_.Count(), 15);
  ExpectQuiet();
}

TEST_F(CalendarPassTest, AFailedWriteEndsThePassAndTheNextRunEndsWithoutDuplicates) {
  for (int i = 0; i < 15; ++i) AddAppointment("Outlook " + std::to_string(i), kTen + i, kEleven + i);
  for (int i = 0; i < 5; ++i)
    server_.Put("s" + std::to_string(i) + ".ics",
                EventText("s" + std::to_string(i), "Server " + std::to_string(i), "20240201T100000Z", "20240201T110000Z"));
  std::atomic<int> puts{0};
  server_.SetFault([&](const FakeRequest& request) -> std::optional<FakeReply> {
    if (request.Method == "PUT" && ++puts == 7) return FakeReply::Answer(507, "Insufficient Storage");
    return std::nullopt;
  });
  const test::PassRun failed = RunPass();
  EXPECT_EQ(failed.Error, "HTTP/1.1 507 Insufficient Storage");
  // The state holds what landed: the server's events copied into Outlook, and the Outlook
  // appointments the server took before the failure. The others were to be sent, and whether
  // they landed the pass never learnt: their pairs are pending, under the names they were to bear.
  const std::vector<std::string> sent = ServerTitles();
  const auto fromOutlook = std::count_if(sent.begin(), sent.end(), [](const std::string& t) { return t.starts_with("Outlook"); });
  EXPECT_GT(fromOutlook, 0);
  TSyncInfoList entries;
  entries.LoadFromStrings(state_);
  std::set<std::string> pending;
  for (int i = 0; i < entries.Count(); ++i)
    if (entries[i]->Pending) pending.insert(entries[i]->idCDRecord);
  EXPECT_EQ(state_.Count(), 20);
  EXPECT_EQ(static_cast<long>(pending.size()), 15 - fromOutlook);

  server_.SetFault(nullptr);
  Wait(1min);
  const test::PassRun healed = Sync();
  EXPECT_TRUE(Contains(healed.Log, "SendAgain ")) << healed.Log;
  for (const std::string& name : pending) EXPECT_TRUE(server_.Get(name).has_value()) << name;
  std::vector<std::string> expected;
  for (int i = 0; i < 15; ++i) expected.push_back("Outlook " + std::to_string(i));
  for (int i = 0; i < 5; ++i) expected.push_back("Server " + std::to_string(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(OutlookTitles(), expected);
  EXPECT_EQ(ServerTitles(), expected);
  EXPECT_EQ(state_.Count(), 20);
  ExpectQuiet();
}

// A pair whose new resource was sent but never answered is pending under the resource's name.
// The next listing decides: the resource landed (the pair stands, nothing is written), it did
// not (the appointment is sent again under that name, even beside an older pair of the same
// appointment whose resource is gone), or it lands late, after the listing (the second sending
// is refused with 412 and ends the pass; the run after pairs them). Never twice, never deleted.
TEST_F(CalendarPassTest, APendingPairIsConfirmedByTheListingOrSentAgainUnderItsName) {
  enum class Landed { Before, Never, NeverBesideAGonePair, Late };
  for (const Landed landed : {Landed::Before, Landed::Never, Landed::NeverBesideAGonePair, Landed::Late}) {
    SCOPED_TRACE(static_cast<int>(landed));
    ResetBothSides();
    AddAppointment("Dentist", kTen, kEleven);
    server_.SetFault([](const FakeRequest& request) -> std::optional<FakeReply> {
      if (request.Method == "PUT") return FakeReply::CloseWithoutAnswer();
      return std::nullopt;
    });
    EXPECT_FALSE(RunPass().Error.empty());
    TSyncInfoList entries;
    entries.LoadFromStrings(state_);
    ASSERT_EQ(entries.Count(), 1);
    ASSERT_TRUE(entries[0]->Pending);
    const std::string name = entries[0]->idCDRecord;
    const std::string text = EventText("dentist", "Dentist", "20240105T100000Z", "20240105T110000Z");
    server_.SetFault(nullptr);
    if (landed == Landed::Before) server_.Put(name, text);
    if (landed == Landed::NeverBesideAGonePair) state_.Insert(0, entries[0]->idOutlRecord + ",gone.ics,1Z,1,\"x\"");
    std::atomic<bool> arrived{false};  // the first sending, late
    if (landed == Landed::Late) {
      server_.SetFault([&](const FakeRequest& request) -> std::optional<FakeReply> {
        if (request.Method != "PUT" || arrived.exchange(true)) return std::nullopt;
        server_.Put(name, text);
        return FakeReply::Answer(412, "Precondition Failed");
      });
    }
    const size_t before = server_.Requests("PUT").size();
    Wait(1min);
    const test::PassRun next = RunPass();
    const std::vector<FakeRequest> puts = server_.Requests("PUT");
    EXPECT_EQ(puts.size() - before, landed == Landed::Before ? 0u : 1u);
    for (const FakeRequest& put : std::vector<FakeRequest>(puts.begin() + static_cast<long>(before), puts.end())) {
      EXPECT_TRUE(put.Target.ends_with("/" + name)) << put.Target;
      EXPECT_EQ(put.Header("If-None-Match"), "*");
    }
    EXPECT_EQ(next.Error.empty(), landed != Landed::Late) << next.Error;
    server_.SetFault(nullptr);
    if (landed == Landed::Late) Sync();
    EXPECT_EQ(OutlookTitles(), std::vector<std::string>{"Dentist"});
    EXPECT_EQ(ServerTitles(), std::vector<std::string>{"Dentist"});
    entries.LoadFromStrings(state_);
    ASSERT_EQ(entries.Count(), 1);
    EXPECT_EQ(entries[0]->idCDRecord, name);
    EXPECT_FALSE(entries[0]->Pending);
    EXPECT_FALSE(entries[0]->ETag.empty());
    ExpectQuiet();
  }
}

TEST_F(CalendarPassTest, StateLinesWithoutAKeyOrKindOrWithACommaAreReadSafely) {
  server_.Put("a,b.ics", EventText("comma", "Comma", "20240105T100000Z", "20240105T110000Z"));
  server_.Put("task.ics", TaskText("task", "Task", "20240110T120000Z"));
  server_.Put("keyless.ics", EventText("keyless", "Keyless", "20240105T100000Z", "20240105T110000Z"));
  Sync();
  ASSERT_EQ(state_.Count(), 3);
  std::string commaLine;
  for (const std::string& line : state_.ToVector())
    if (Contains(line, "a%2Cb.ics")) commaLine = line;
  EXPECT_NE(commaLine, "") << state_.Text();

  // The kind of the task's pair is lost, another pair loses its Outlook key, and a leftover
  // names the same resource as a live pair.
  TStringList edited;
  for (std::string line : state_.ToVector()) {
    if (Contains(line, "task.ics")) line = line.substr(0, line.rfind(",2,"));
    if (Contains(line, "keyless.ics")) line = line.substr(line.find(','));
    edited.Add(line);
  }
  edited.Insert(0, "DEADBEEF,a,b.ics");
  edited.Add("CAFEF00D,");
  state_ = edited;
  Wait(1min);

  const test::PassRun run = Sync();
  EXPECT_FALSE(Contains(run.Log, "Delete")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "SyncInfo.Drop   keyless.ics")) << run.Log;
  EXPECT_TRUE(Contains(run.Log, "CopyEvent4 keyless.ics")) << run.Log;  // paired again by matching
  EXPECT_EQ(OutlookTitles(), (std::vector<std::string>{"Comma", "Keyless", "Task"}));
  EXPECT_EQ(ServerTitles(), (std::vector<std::string>{"Comma", "Keyless", "Task"}));
  EXPECT_EQ(state_.Count(), 3) << state_.Text();
  for (const std::string& line : state_.ToVector())
    if (Contains(line, "task.ics")) {
      EXPECT_TRUE(Contains(line, ",2,")) << line;
    }
  ExpectQuiet();
}

TEST_F(CalendarPassTest, TheStatusShowsTheCollectionAndItsFiveSteps) {
  struct Recording : TQuietSyncStatus {
    std::vector<std::string> calls;
    void SetStatusText(const std::string& text) override { calls.push_back("text " + text); }
    void SetStatusStepCount(int count) override { calls.push_back("steps " + std::to_string(count)); }
    void NextStatusStep() override { calls.push_back("next"); }
  } status;
  Sync(&status);
  EXPECT_EQ(status.calls,
            (std::vector<std::string>{"text Sync collection", "steps 5", "next", "next", "next", "next", "next"}));
}

// A cancel ends the pass at once and leaves the state as it was; the next run completes the
// work, whichever check point the cancel came at.
TEST_F(CalendarPassTest, ACancelAtAnyCheckPointLeavesAStateTheNextRunCompletes) {
  struct CancelAt : TQuietSyncStatus {
    explicit CancelAt(int n) : left(n) {}
    bool Cancelled() const override { return --left < 0; }
    mutable int left;
  };
  // A resource name for a title.
  const auto Name = [](std::string title) { return StringReplace(title, " ", "-") + ".ics"; };
  for (int at = 0; at < 200; ++at) {
    SCOPED_TRACE("cancelled at check " + std::to_string(at));
    for (const auto& [name, resource] : server_.Resources()) server_.Remove(name);
    folder_->Folder()->EmptyFolder(0, nullptr, 0);
    state_.Clear();
    for (const char* title : {"Edited in Outlook", "Edited on the server", "Deleted in Outlook",
                              "Deleted on the server", "Untouched"})
      server_.Put(Name(title), EventText(Name(title), title, "20240105T100000Z", "20240105T110000Z"));
    Sync();
    Wait(1min);
    Rename(OutlookID("Edited in Outlook"), "Edited in Outlook, new");
    DeleteOutlookItem(OutlookID("Deleted in Outlook"));
    server_.Put(Name("Edited on the server"), EventText(Name("Edited on the server"), "Edited on the server, new",
                                                        "20240105T100000Z", "20240105T110000Z"));
    server_.Remove(Name("Deleted on the server"));
    AddAppointment("New in Outlook", kTen, kEleven);
    server_.Put("new.ics", EventText("new", "New on the server", "20240107T100000Z", "20240107T110000Z"));
    AddTask("New task", kEleven);
    Wait(1min);

    const TStringList before = state_;
    CancelAt cancel(at);
    const test::PassRun cancelled = Sync(&cancel);
    const bool completed = Contains(cancelled.Log, "SyncCalendar OK");
    if (!completed) {
      // The state as loaded, with the pairs of the copies the cancel came after put onto it.
      EXPECT_GE(state_.Count(), before.Count());
      for (const std::string& line : before.ToVector())
        if (Contains(line, "Untouched")) EXPECT_TRUE(Contains(state_.Text(), line)) << state_.Text();
    }
    Wait(1min);
    Sync();
    const std::vector<std::string> expected = {"Edited in Outlook, new", "Edited on the server, new",
                                               "New in Outlook", "New on the server", "New task", "Untouched"};
    EXPECT_EQ(OutlookTitles(), expected);
    EXPECT_EQ(ServerTitles(), expected);
    EXPECT_EQ(state_.Count(), 6);
    ExpectQuiet();
    if (completed) break;
  }
}

class QuietServerPassTest : public CalendarPassTest {
 protected:
  QuietServerPassTest() : CalendarPassTest(/*listsLastModified=*/false) {}
};

TEST_F(QuietServerPassTest, AServerWithoutTimesIsCheckedByEntityTags) {
  server_.Put("pair.ics", EventText("pair", "Original", "20240105T100000Z", "20240105T110000Z"));
  AddAppointment("From Outlook", kTen, kEleven);
  Sync();
  EXPECT_TRUE(Contains(state_.Strings(0) + state_.Strings(1), ",\"")) << state_.Text();
  ExpectQuiet();

  Wait(1min);
  server_.Put("pair.ics", EventText("pair", "On the server", "20240105T100000Z", "20240105T110000Z"));
  test::PassRun run = Sync();
  EXPECT_TRUE(Contains(run.Log, "CopyEvent5 pair.ics")) << run.Log;
  EXPECT_EQ(OutlookTitles(), (std::vector<std::string>{"From Outlook", "On the server"}));
  ExpectQuiet();

  Wait(1min);
  for (const TSBinary& id : OutlookIDs()) Rename(id, "Renamed in Outlook");
  Wait(1min);
  run = Sync();
  EXPECT_EQ(ServerTitles(), (std::vector<std::string>{"Renamed in Outlook", "Renamed in Outlook"}));
  ExpectQuiet();
}

}  // namespace
}  // namespace qb
