// The first fetch of one calendar collection as a synchronisation pass starts it: the
// entity-tag listing (LoadAllItemsETags), then every listed resource in parallel multiget
// requests (MultiGetFromAllItemsETags with 10 workers of 50 resources each, as the
// synchronisation asks; other figures may be given). Prints the counts and the times; the exit
// status is 1 when not every listed resource arrived. compare_with_vdirsyncer.py runs it beside
// vdirsyncer on the same collection.
//
//   bench_caldav_fetch CALENDAR-URL [USER PASSWORD [MAX-THREADS ITEMS-IN-THREAD]]

#include <cstdio>

#include "bench/dav_fetch_run.h"
#include "caldav/caldav_client.h"

int main(int argc, char** argv) {
  const auto args =
      qb::bench::ParseFetchArgs(argc, argv, "CALENDAR-URL [USER PASSWORD [MAX-THREADS ITEMS-IN-THREAD]]", true);
  if (!args) return 2;
  return qb::bench::RunFetch([&](qb::bench::FetchClock& clock) {
    qb::TCDCalendar calendar;
    calendar.SetBaseURL(args->URL);
    if (args->Credentials) {
      calendar.SetUserName(args->Credentials->first);
      calendar.SetPassword(args->Credentials->second);
    }
    calendar.SetDefaultTimeZone(nullptr);  // as the synchronisation sets it
    clock.Start();
    calendar.LoadAllItemsETags();
    clock.Listed();
    for (int i = 0; i < calendar.ItemsCount(); ++i) calendar.GetItem(i)->SetGetOnNextMultiget(true);
    calendar.MultiGetFromAllItemsETags(args->MaxThreads, args->ItemsInThread);
    clock.Fetched();
    int loaded = 0;
    for (int i = 0; i < calendar.ItemsCount(); ++i) loaded += calendar.GetItem(i)->Loaded() ? 1 : 0;
    std::printf("resources %d events %d tasks %d loaded %d %s\n", calendar.ItemsCount(), calendar.EventCount(),
                calendar.TaskCount(), loaded, clock.Times(calendar.ItemsCount()).c_str());
    return loaded == calendar.ItemsCount() ? 0 : 1;
  });
}
