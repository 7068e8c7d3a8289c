// Whole-run timings of the personal-folders store: creating many appointments (one save each, then
// one flush that makes them all durable), listing a folder's contents table as a synchronisation
// pass does (entry ID, class, modification time), the same three columns by a raw SQLite SELECT in
// the same run, and opening and reading random items.
//
//   bench_store [ITEMS] [FOLDER]     (default 100000 items, in a new folder under /tmp)
//   bench_store 0 FOLDER             (times the store FOLDER/bench.pst made by an earlier run)

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "outlook_store/folders.h"
#include "platform/mapi/mapi_entry.h"

using namespace qb;
using namespace qb::mapi;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

template <class Fn>
double Median(int runs, Fn&& fn) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    fn();
    times.push_back(Seconds(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void Check(HRESULT hr, const char* what) {
  if (Failed(hr)) {
    std::fprintf(stderr, "%s failed: %08X\n", what, static_cast<unsigned>(hr));
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::string dir;
  if (argc > 2) {
    dir = argv[2];
  } else {
    std::string pattern = "/tmp/qb-store-bench-XXXXXX";
    dir = ::mkdtemp(pattern.data());
  }
  std::string path = dir + "/bench.pst";
  if (count > 0) {
    std::filesystem::remove(path);
    Check(CreateStoreFile(path, "Bench"), "create");
  }
  std::shared_ptr<IMsgStore> opened;
  Check(OpenStoreFile(path, opened), "open");
  TMsgStore store(opened);
  TFolderList folders;
  folders.Load(&store, true);
  auto calendar = folders.FindDefaultFolder(olFolderCalendar)->Folder();
  // The object id is the entry ID's last four bytes.
  const TSBinary& calendarEntryId = folders.FindDefaultFolder(olFolderCalendar)->FolderID();
  int64_t calendarId = 0;
  for (size_t i = calendarEntryId.size() - 4; i < calendarEntryId.size(); ++i) calendarId = calendarId * 256 + calendarEntryId[i];

  std::vector<uint32_t> tags = {PR_MESSAGE_CLASS_W,
                                PR_SUBJECT_W,
                                PR_BODY_W,
                                PR_IMPORTANCE,
                                PR_SENSITIVITY,
                                store.GetPropertyID(npAppointmentStart),
                                store.GetPropertyID(npAppointmentEnd),
                                store.GetPropertyID(npAppAllDayEvent),
                                store.GetPropertyID(npAppBusyStatus),
                                store.GetPropertyID(npAppLocation),
                                store.GetPropertyID(npReminderSet),
                                store.GetPropertyID(npReminderMinBefore),
                                store.GetPropertyID(npPrivate),
                                store.GetPropertyID(npCategories),
                                store.GetPropertyID(npAppIsRecurring)};

  auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    std::shared_ptr<IMessage> message;
    Check(calendar->CreateMessage(nullptr, 0, message), "CreateMessage");
    TMAPIProps props(message);
    TDateTime day = 45000 + i % 1000;
    TStringList categories;
    categories.Add("Work");
    props.SetProp(tags[0], "IPM.Appointment");
    props.SetProp(tags[1], "Meeting " + std::to_string(i));
    props.SetProp(tags[2], "Agenda for meeting " + std::to_string(i) + "\r\nFirst point\r\nSecond point");
    props.SetProp(tags[3], 1);
    props.SetProp(tags[4], 0);
    props.SetDateTimeProp(tags[5], day + 0.5);
    props.SetDateTimeProp(tags[6], day + 0.55);
    props.SetProp(tags[7], false);
    props.SetProp(tags[8], 2);
    props.SetProp(tags[9], "Room " + std::to_string(i % 50));
    props.SetProp(tags[10], true);
    props.SetProp(tags[11], 15);
    props.SetProp(tags[12], false);
    props.SetProp(tags[13], categories);
    props.SetProp(tags[14], false);
    props.Save();
  }
  // As a run does before it saves the profile that records the new items.
  if (count > 0) store.Flush();
  double create = Seconds(start);

  size_t listed = 0;
  double listing = Median(5, [&] {
    std::shared_ptr<IMAPITable> table;
    Check(calendar->GetContentsTable(0, table), "GetContentsTable");
    listed = QueryAllRows(table, {PR_MESSAGE_CLASS_W, PR_ENTRYID, PR_LAST_MODIFICATION_TIME}).size();
  });

  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  struct Row {
    int64_t id;
    std::string messageClass;
    int64_t modified;
  };
  size_t raw = 0;
  double select = Median(5, [&] {
    std::vector<Row> rows;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT o.id, o.message_class, o.modified FROM objects o "
                       "WHERE o.parent=?1 AND o.kind=5 AND o.flags=0 ORDER BY o.id",
                       -1, &stmt, nullptr);
    sqlite3_bind_int64(stmt, 1, calendarId);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      rows.push_back({sqlite3_column_int64(stmt, 0),
                      std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))),
                      sqlite3_column_int64(stmt, 2)});
    }
    sqlite3_finalize(stmt);
    raw = rows.size();
  });
  sqlite3_close(db);

  std::vector<TSBinary> ids;
  {
    std::shared_ptr<IMAPITable> table;
    calendar->GetContentsTable(0, table);
    for (auto& row : QueryAllRows(table, {PR_ENTRYID})) ids.push_back(std::get<Binary>(row[0].Value));
  }
  std::mt19937 random(42);
  start = Clock::now();
  for (int i = 0; i < 1000; ++i) {
    ULONG type = 0;
    std::shared_ptr<IUnknown> unknown;
    Check(calendar->OpenEntry(ids[random() % ids.size()], &IID_IMessage, MAPI_BEST_ACCESS, type, unknown), "OpenEntry");
    std::vector<SPropValue> values;
    Check(std::dynamic_pointer_cast<IMessage>(unknown)->GetProps(&tags, 0, values), "GetProps");
  }
  double reads = Seconds(start);

  if (count > 0) std::printf("items created, flushed:   %d in %.2f s (%.3f ms a save)\n", count, create, create * 1000 / count);
  std::printf("contents table listing:   %zu rows in %.1f ms (median of 5)\n", listed, listing * 1000);
  std::printf("raw SQLite SELECT:        %zu rows in %.1f ms (median of 5)\n", raw, select * 1000);
  std::printf("listing / raw SELECT:     %.2f\n", listing / select);
  std::printf("1000 random items read:   %.1f ms (%.3f ms an item)\n", reads * 1000, reads);
  std::printf("store file:               %s (%.1f MB)\n", path.c_str(),
              static_cast<double>(std::filesystem::file_size(path)) / 1e6);
  return 0;
}
