#pragma once
// The field mapping between Outlook appointments and tasks and the server's events and tasks:
// the four copy routines, the readers of an unpaired Outlook item's key fields and the test
// that pairs it with a new server item.
//
// The Outlook side is read with one GetProps of a fixed column set and written through one
// TMAPIProps batch per item, saved at the end. The server side is written through the typed
// properties of the calendar item, which edit its text line by line: a copy into an item
// fetched from the server changes only the lines behind the mapped fields; its UID, its other
// alarms, attendees, overrides and every other line stay as the server sent them.
//
// Times: Outlook keeps appointment and task times in UTC, an all-day appointment's as local
// midnight in UTC. The server item's times are wall times in their own zones.
//
// Failures of a copy routine are logged to the "Sync" log as "Error: " + message + CR LF +
// "Event: " (or "Task: ") + title, and raised again as a qb::Exception with that text; a copy
// into Outlook that fails saves nothing, a copy to the server that fails leaves the item
// unflagged for storing. The compare readers let failures pass unchanged.

#include <memory>
#include <string>

#include "outlook_store/mapi_props.h"
#include "sync/compare_info.h"

namespace qb {

class TCDEvent;
class TCDItem;
class TCDTask;
class TMsgStore;

// Outlook to server: the appointment (task) ItemID of Folder into Event (Task), which is then
// flagged for the next batch store.
void CopyAppointmentToEvent(TMsgStore& MsgStore, const std::shared_ptr<mapi::IMAPIFolder>& Folder,
                            const TSBinary& ItemID, TCDEvent& Event);
void CopyTaskToCDTask(TMsgStore& MsgStore, const std::shared_ptr<mapi::IMAPIFolder>& Folder,
                      const TSBinary& ItemID, TCDTask& Task);

// Server to Outlook: Event (Task) into the appointment (task) ItemID of Folder, or into a new
// one when ItemID is null; saved at once. Returns the entry-ID text of the saved item, which is
// how the caller learns a new item's ID.
std::string CopyEventToAppointment(TCDEvent& Event, TMsgStore& MsgStore,
                                   const std::shared_ptr<mapi::IMAPIFolder>& Folder, const TSBinary* ItemID);
std::string CopyCDTaskToTask(TCDTask& Task, TMsgStore& MsgStore, const std::shared_ptr<mapi::IMAPIFolder>& Folder,
                             const TSBinary* ItemID);

// The key fields of an appointment (task): ItemType, StartTime, EndTime (the due date) and Title.
void ReadAppointmentCompareInfo(TMsgStore& MsgStore, const std::shared_ptr<mapi::IMAPIFolder>& Folder,
                                const TSBinary& ItemID, TCompareInfo& Info);
void ReadTaskCompareInfo(TMsgStore& MsgStore, const std::shared_ptr<mapi::IMAPIFolder>& Folder,
                         const TSBinary& ItemID, TCompareInfo& Info);

// Whether Item is the Outlook item Info was read from: an event for an appointment, a task for
// a task, with the same title (case-sensitive) and exactly the same start and end (due) as
// Outlook keeps them. Titles that agree while the times differ log the four times.
bool SameCalendarItem(const TCompareInfo& Info, const TCDItem& Item);

}  // namespace qb
