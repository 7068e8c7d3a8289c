// A randomized two-way sweep: from a seed, items are created, edited and deleted on both sides
// between runs, some runs fail or are cancelled at a random point, and after every run that
// completes the two sides must agree: pairs one to one, every item with the newer of its edits,
// nothing deleted coming back, nothing twice, and a second run that writes nothing.
//
// QB_RANDOM_SYNC_SEEDS sets the number of seeds (a handful by default, so the suite stays fast);
// QB_RANDOM_SYNC_SEED runs that one seed alone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "platform/rtl/text.h"
#include "tests/sync/pass_fixture.h"

namespace qb {
namespace {

using namespace std::chrono_literals;
using test::DavKind;
using test::FakeReply;
using test::FakeRequest;

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : fallback;
}

// 2024-01-05 10:00 UTC.
constexpr TDateTime kBase = 45296 + 10.0 / 24;

// One item of the model: its name (stable), the title both sides must show, its kind, and
// where it exists.
struct ModelItem {
  std::string title;
  bool task = false;
  int day = 0;             // the item's date: days after kBase
  std::string resource;    // '' until the server holds it
  TSBinary outlook;        // empty until Outlook holds it
  // The last edit of each side since the last completed run: the time and the title.
  std::optional<std::pair<std::chrono::system_clock::time_point, std::string>> outlookEdit, serverEdit;
  bool deleted = false;
  bool synced = false;  // on both sides after a completed run: edits and deletions pick it
};

class RandomSyncTest : public test::PassFixture, public ::testing::WithParamInterface<DavKind> {
 protected:
  RandomSyncTest() : PassFixture(GetParam()) {}

  bool Calendar() const { return GetParam() == DavKind::Calendar; }

  std::string ServerText(const ModelItem& item, const std::string& title) const {
    // Another client keeps the resource's UID; a new resource takes its name's.
    const auto existing = server_.Get(item.resource);
    const std::string uid = existing ? test::UIDOf(existing->Body) : StringReplace(item.resource, ".", "-");
    if (!Calendar()) return test::ContactText(uid, title, "Random", "");
    const std::string date = FormatDateTime("yyyymmdd", kBase + item.day);
    if (item.task) return test::TaskText(uid, title, date + "T110000Z");
    return test::EventText(uid, title, date + "T100000Z", date + "T110000Z");
  }
  // The title as the folder lists it.
  std::string Shown(const std::string& title) const { return Calendar() ? title : title + " Random"; }

  void CreateInOutlook(ModelItem& item) {
    if (!Calendar())
      item.outlook = AddContact(item.title, "Random", "");
    else if (item.task)
      item.outlook = AddTask(item.title, kBase + item.day + 1.0 / 24);
    else
      item.outlook = AddAppointment(item.title, kBase + item.day, kBase + item.day + 1.0 / 24);
  }

  void RunSeed(unsigned seed);

  std::mt19937 random_;
  std::string history_;  // what the seed did, for a failure's message
  std::vector<ModelItem> items_;
  int next_ = 0;
};

// Edits on the server fall on whole seconds (as its listing reports them), Outlook's half a
// second later, so that no two edits of one item share a moment and the newer one is clear.
void RandomSyncTest::RunSeed(unsigned seed) {
  random_.seed(seed);
  items_.clear();
  history_.clear();
  ResetBothSides();
  const auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random_) < percent; };
  const auto pick = [&]() -> ModelItem* {
    std::vector<ModelItem*> live;
    for (ModelItem& item : items_)
      if (!item.deleted && item.synced) live.push_back(&item);
    if (live.empty()) return nullptr;
    return live[std::uniform_int_distribution<size_t>(0, live.size() - 1)(random_)];
  };
  const auto serverMoment = [&] {
    Wait(std::chrono::seconds(std::uniform_int_distribution<int>(1, 5)(random_)) +
         std::chrono::milliseconds(1000 - std::chrono::duration_cast<std::chrono::milliseconds>(
                                              clock_.Now().time_since_epoch()).count() % 1000));
  };
  const auto outlookMoment = [&] {
    serverMoment();
    Wait(500ms);
  };

  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
    Wait(20s);  // past the server's margin after the last run
    const int operations = std::uniform_int_distribution<int>(1, 6)(random_);
    for (int op = 0; op < operations; ++op) {
      const int kind = std::uniform_int_distribution<int>(0, 7)(random_);
      if (kind <= 2) {  // a new item: in Outlook, on the server, or the same one on both
        ModelItem item;
        item.title = "Item " + std::to_string(next_++);
        item.task = Calendar() && chance(25);
        item.day = std::uniform_int_distribution<int>(0, 30)(random_);
        if (kind != 1) {
          outlookMoment();
          CreateInOutlook(item);
        }
        if (kind != 0) {
          serverMoment();
          item.resource = "r" + std::to_string(next_) + (Calendar() ? ".ics" : ".vcf");
          server_.Put(item.resource, ServerText(item, item.title));
        }
        history_ += "create " + item.title + (kind == 0 ? " in Outlook" : kind == 1 ? " on the server" : " on both") + "\n";
        items_.push_back(item);
      } else if (ModelItem* item = pick()) {
        const std::string title = item->title.substr(0, item->title.find('/')) + "/" + std::to_string(next_++);
        switch (kind) {
          case 3:
          case 4:
            outlookMoment();
            Rename(item->outlook, title);
            history_ += "Outlook edit " + item->title + " -> " + title + "\n";
            item->outlookEdit = {{clock_.Now(), title}};
            break;
          case 5:
            serverMoment();
            server_.Put(item->resource, ServerText(*item, title));
            history_ += "server edit " + item->title + " -> " + title + "\n";
            item->serverEdit = {{clock_.Now(), title}};
            break;
          case 6:
            DeleteOutlookItem(item->outlook);
            history_ += "Outlook delete " + item->title + "\n";
            item->deleted = true;
            break;
          default:
            server_.Remove(item->resource);
            history_ += "server delete " + item->title + " " + item->resource + "\n";
            item->deleted = true;
        }
      }
    }
    Wait(5s);

    // Now and then a run that does not complete first.
    const int trouble = std::uniform_int_distribution<int>(0, 5)(random_);
    if (trouble == 1) {
      struct CancelAt : TQuietSyncStatus {
        explicit CancelAt(int n) : left(n) {}
        bool Cancelled() const override { return --left < 0; }
        mutable int left;
      } cancel(std::uniform_int_distribution<int>(0, 40)(random_));
      history_ += "cancelled run: " + std::to_string(cancel.left) + "\n";
      Run(&cancel);
    } else if (trouble == 2 || trouble == 3) {
      const std::string method = trouble == 2 ? "PUT" : "REPORT";
      const int nth = std::uniform_int_distribution<int>(1, 3)(random_);
      auto count = std::make_shared<std::atomic<int>>(0);
      server_.SetFault([=](const FakeRequest& request) -> std::optional<FakeReply> {
        if (request.Method == method && ++*count == nth) return FakeReply::Answer(507, "Insufficient Storage");
        return std::nullopt;
      });
      history_ += "run with 507 on " + method + " " + std::to_string(nth) + "\n";
      Run();
      server_.SetFault(nullptr);
    }
    Wait(20s);
    const test::PassRun run = Run();
    ASSERT_EQ(run.Error, "") << run.Log;

    // The model after a completed run: deleted items are gone on both sides; otherwise the
    // newer edit of either side (none: the title as created) is shown on both.
    std::vector<std::string> expected;
    for (ModelItem& item : items_) {
      if (item.deleted) continue;
      if (item.outlookEdit && (!item.serverEdit || item.outlookEdit->first > item.serverEdit->first))
        item.title = item.outlookEdit->second;
      else if (item.serverEdit)
        item.title = item.serverEdit->second;
      item.outlookEdit.reset();
      item.serverEdit.reset();
      expected.push_back(Shown(item.title));
    }
    std::sort(expected.begin(), expected.end());
    history_ += "run\n";
    ASSERT_EQ(OutlookTitles(), expected) << history_ << run.Log;
    ASSERT_EQ(ServerTitles(), expected) << history_ << run.Log;
    ASSERT_EQ(state_.Count(), static_cast<int>(expected.size())) << state_.Text();
    std::set<std::string> outlookKeys, serverKeys;
    for (const std::string& line : state_.ToVector()) {
      const std::vector<std::string> fields = SplitString(line, ',');
      ASSERT_TRUE(outlookKeys.insert(fields.at(0)).second) << state_.Text();
      ASSERT_TRUE(serverKeys.insert(fields.at(1)).second) << state_.Text();
    }
    // The model learns where each item now lives, by its title.
    for (ModelItem& item : items_) {
      if (item.deleted) continue;
      item.outlook = OutlookID(Shown(item.title));
      item.synced = true;
      for (const auto& [name, resource] : server_.Resources())
        if (test::ServerTitle(resource.Body) == Shown(item.title)) item.resource = name;
    }
    const std::string before = state_.Text();
    Run();
    ASSERT_EQ(server_.Count("PUT") + server_.Count("DELETE") + server_.Count("REPORT"), 0);
    ASSERT_EQ(state_.Text(), before);
  }
}

TEST_P(RandomSyncTest, BothSidesAgreeAfterEveryCompletedRun) {
  const int only = EnvInt("QB_RANDOM_SYNC_SEED", -1);
  const int seeds = EnvInt("QB_RANDOM_SYNC_SEEDS", 4);
  for (int seed = only >= 0 ? only : 1; seed <= (only >= 0 ? only : seeds); ++seed) {
    RunSeed(static_cast<unsigned>(seed));
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RandomSyncTest, ::testing::Values(DavKind::Calendar, DavKind::AddressBook),
                         [](const ::testing::TestParamInfo<DavKind>& info) {
                           return info.param == DavKind::Calendar ? "Calendar" : "AddressBook";
                         });

}  // namespace
}  // namespace qb
