#pragma once
// TCompareInfo: the key fields of one Outlook item that no server item is paired with yet. The
// passes read it once and compare it with every new server item, so that an item created on
// both sides (or left behind by a failed run) is paired instead of copied twice.

#include <string>

#include "foundation/date_time.h"
#include "outlook_store/msg_store.h"

namespace qb {

struct TCompareInfo {
  // The kind of Outlook item read: itAppointment, itTask or itContact. An appointment is never
  // the same as a task, nor a task as an event.
  TOutlookItemType ItemType = itUnknown;
  // Appointments and tasks: start and end (a task's due date) in UTC, an all-day appointment's
  // in local time; 0 for none. The title.
  TDateTime StartTime = 0;
  TDateTime EndTime = 0;
  std::string Title;
  // Contacts.
  std::string FirstName;
  std::string LastName;
  std::string Company;
};

}  // namespace qb
