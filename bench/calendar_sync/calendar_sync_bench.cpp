// One calendar pass (SyncCalendar) between an Outlook calendar of the store and a CalDAV
// collection, for compare_with_vdirsyncer.py; see bench/sync_pass_run.h for the commands.

#include "bench/sync_pass_run.h"
#include "caldav/calendar_event.h"
#include "caldav/calendar_task.h"
#include "sync/item_mapping.h"

int main(int argc, char** argv) {
  using namespace qb;
  return bench::RunSyncBench(
      argc, argv,
      {.Folder = olFolderCalendar,
       .Fill =
           [](const std::string& Text, TMsgStore& Store, TFolder& Folder) {
             TCDEvent event(nullptr);
             event.SetiCal(Text);
             CopyEventToAppointment(event, Store, Folder.Folder(), nullptr);
           },
       .Sync = [](const std::string& URL, const std::string& User, const std::string& Password, TOnLog Hook,
                  TFolder& Folder, TStringList& State, TSyncStatus& Status) {
         TCDCalendar calendar;
         calendar.SetBaseURL(URL);
         calendar.SetUserName(User);
         calendar.SetPassword(Password);
         calendar.SetDefaultTimeZone(nullptr);
         calendar.OnLog = std::move(Hook);
         calendar.OnRequestLogged = bench::TRequestCount::FlushHook();
         return SyncCalendar(calendar, Folder, State, Status);
       }});
}
