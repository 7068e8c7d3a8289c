#include "tests/sync/support/sync_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "platform/rtl/text.h"
#include "tests/sync/support/resource_text.h"

namespace qb::test {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::system_clock::time_point;

// 2024-01-05 10:00 UTC: items fall on the days after it.
constexpr TDateTime kBase = 45296 + 10.0 / 24;

// One item of the model: its title as both sides must show it, its kind and date, where it
// lives, the last edit of each side since the last completed run, and whether it is gone.
struct ModelItem {
  std::string title;
  bool task = false;
  int day = 0;
  std::string resource;
  TSBinary outlook;
  std::optional<std::pair<TimePoint, std::string>> outlookEdit, serverEdit;
  bool deleted = false;
  bool synced = false;  // on both sides after a completed run: edits and deletions pick it
};

class Sweep {
 public:
  Sweep(PassHarness& Harness, TestCollection& Collection, VirtualClock& Clock, unsigned Seed)
      : harness_(Harness), collection_(Collection), clock_(Clock), random_(Seed), seed_(Seed) {}

  void Round(int round);

 private:
  bool Calendar() const { return harness_.Kind() == DavKind::Calendar; }
  bool Chance(int percent) { return Between(0, 99) < percent; }
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string ServerText(const ModelItem& item, const std::string& title) const;
  // The title as the folder lists it.
  std::string Shown(const std::string& title) const { return Calendar() ? title : title + " Random"; }
  void CreateInOutlook(ModelItem& item);
  ModelItem* PickSynced();
  // The next moment of a server edit (a whole second) or an Outlook edit (half a second on).
  void ServerMoment();
  void OutlookMoment();
  void Operate();
  void TroubledRun();
  void Check(const PassRun& run);

  PassHarness& harness_;
  TestCollection& collection_;
  VirtualClock& clock_;
  std::mt19937 random_;
  unsigned seed_;
  std::vector<ModelItem> items_;
  int next_ = 0;
  std::string history_;  // what the seed did, for a failure's message
};

std::string Sweep::ServerText(const ModelItem& item, const std::string& title) const {
  // Another client keeps the resource's UID; a new resource takes its name's.
  const auto bodies = collection_.Bodies();
  const auto existing = bodies.find(item.resource);
  const std::string uid = existing != bodies.end() ? UIDOf(existing->second) : StringReplace(item.resource, ".", "-");
  if (!Calendar()) return ContactText(uid, title, "Random", "");
  const std::string date = FormatDateTime("yyyymmdd", kBase + item.day);
  if (item.task) return TaskText(uid, title, date + "T110000Z");
  return EventText(uid, title, date + "T100000Z", date + "T110000Z");
}

void Sweep::CreateInOutlook(ModelItem& item) {
  if (!Calendar())
    item.outlook = harness_.AddContact(item.title, "Random", "");
  else if (item.task)
    item.outlook = harness_.AddTask(item.title, kBase + item.day + 1.0 / 24);
  else
    item.outlook = harness_.AddAppointment(item.title, kBase + item.day, kBase + item.day + 1.0 / 24);
}

ModelItem* Sweep::PickSynced() {
  std::vector<ModelItem*> live;
  for (ModelItem& item : items_)
    if (!item.deleted && item.synced) live.push_back(&item);
  if (live.empty()) return nullptr;
  return live[Between(0, static_cast<int>(live.size()) - 1)];
}

void Sweep::ServerMoment() {
  const auto intoSecond = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now().time_since_epoch()) % 1000;
  clock_.Advance(std::chrono::seconds(Between(1, 5)) + (1000ms - intoSecond));
}

void Sweep::OutlookMoment() {
  ServerMoment();
  clock_.Advance(500ms);
}

void Sweep::Operate() {
  const int kind = Between(0, 7);
  if (kind <= 2) {  // a new item: in Outlook, on the server, or the same one on both
    ModelItem item;
    item.title = "Item " + std::to_string(next_++);
    item.task = Calendar() && Chance(25);
    item.day = Between(0, 30);
    if (kind != 1) {
      OutlookMoment();
      CreateInOutlook(item);
    }
    if (kind != 0) {
      ServerMoment();
      item.resource = "r" + std::to_string(next_) + (Calendar() ? ".ics" : ".vcf");
      collection_.Put(item.resource, ServerText(item, item.title));
    }
    history_ += "create " + item.title + (kind == 0 ? " in Outlook" : kind == 1 ? " on the server" : " on both") + "\n";
    items_.push_back(item);
    return;
  }
  ModelItem* item = PickSynced();
  if (item == nullptr) return;
  const std::string title = item->title.substr(0, item->title.find('/')) + "/" + std::to_string(next_++);
  if (kind <= 4) {
    OutlookMoment();
    harness_.Rename(item->outlook, title);
    item->outlookEdit = {{clock_.Now(), title}};
    history_ += "Outlook edit " + item->title + " -> " + title + "\n";
  } else if (kind == 5) {
    ServerMoment();
    collection_.Put(item->resource, ServerText(*item, title));
    item->serverEdit = {{clock_.Now(), title}};
    history_ += "server edit " + item->title + " -> " + title + "\n";
  } else if (kind == 6) {
    harness_.DeleteOutlookItem(item->outlook);
    item->deleted = true;
    history_ += "Outlook delete " + item->title + "\n";
  } else {
    collection_.Remove(item->resource);
    item->deleted = true;
    history_ += "server delete " + item->title + "\n";
  }
}

// Now and then a run that does not complete: cancelled at a random check, or with a write or a
// fetch that fails.
void Sweep::TroubledRun() {
  const int trouble = Between(0, 5);
  if (trouble == 1) {
    struct CancelAt : TQuietSyncStatus {
      explicit CancelAt(int n) : left(n) {}
      bool Cancelled() const override { return --left < 0; }
      mutable int left;
    } cancel(Between(0, 40));
    history_ += "run cancelled at check " + std::to_string(cancel.left) + "\n";
    harness_.RunPass(&cancel);
  } else if (trouble == 2 || trouble == 3) {
    const std::string method = trouble == 2 ? "PUT" : "REPORT";
    const int nth = Between(1, 3);
    history_ += "run with 507 on " + method + " " + std::to_string(nth) + "\n";
    collection_.FailNth(method, nth, 507);
    harness_.RunPass();
    collection_.ClearFaults();
  }
}

// After a completed run deleted items are gone on both sides; every other item shows the newer
// edit of either side (none: its title as it was).
void Sweep::Check(const PassRun& run) {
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
  ASSERT_EQ(harness_.OutlookTitles(), expected) << history_ << run.Log;
  ASSERT_EQ(harness_.ServerTitles(), expected) << history_ << run.Log;
  const TStringList& state = harness_.State();
  ASSERT_EQ(state.Count(), static_cast<int>(expected.size())) << state.Text();
  std::set<std::string> outlookKeys, serverKeys;
  for (const std::string& line : state.ToVector()) {
    const std::vector<std::string> fields = SplitString(line, ',');
    ASSERT_TRUE(outlookKeys.insert(fields.at(0)).second) << state.Text();
    ASSERT_TRUE(serverKeys.insert(fields.at(1)).second) << state.Text();
  }
  // Where each item now lives, by its title.
  const auto bodies = collection_.Bodies();
  for (ModelItem& item : items_) {
    if (item.deleted) continue;
    item.outlook = harness_.OutlookID(Shown(item.title));
    for (const auto& [name, body] : bodies)
      if (ServerTitle(body) == Shown(item.title)) item.resource = name;
    item.synced = true;
  }
  const std::string before = state.Text();
  const PassRun quiet = harness_.RunPass();
  ASSERT_EQ(quiet.Error, "") << quiet.Log;
  ASSERT_EQ(collection_.Count("PUT") + collection_.Count("DELETE") + collection_.Count("REPORT"), 0) << quiet.Log;
  ASSERT_EQ(state.Text(), before);
}

void Sweep::Round(int round) {
  SCOPED_TRACE("seed " + std::to_string(seed_) + ", round " + std::to_string(round));
  clock_.Advance(20s);  // past the server's margin after the last run
  for (int op = Between(1, 6); op > 0; --op) Operate();
  clock_.Advance(5s);
  TroubledRun();
  clock_.Advance(20s);
  const PassRun run = harness_.RunPass();
  history_ += "run\n";
  ASSERT_EQ(run.Error, "") << history_ << run.Log;
  Check(run);
}

}  // namespace

int EnvInt(const char* Name, int Fallback) {
  const char* value = std::getenv(Name);
  return value ? std::atoi(value) : Fallback;
}

void RunSyncSweep(PassHarness& Harness, TestCollection& Collection, VirtualClock& Clock, unsigned Seed, int Rounds) {
  Harness.ResetBothSides();
  Sweep sweep(Harness, Collection, Clock, Seed);
  for (int round = 0; round < Rounds && !::testing::Test::HasFatalFailure(); ++round) sweep.Round(round);
}

}  // namespace qb::test
