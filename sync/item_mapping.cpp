#include "sync/item_mapping.h"

#include "caldav/calendar_event.h"
#include "caldav/calendar_task.h"
#include "platform/rtl/exception.h"

namespace qb {

// A first cut that lets the passes build; the mapping itself follows.

void CopyAppointmentToEvent(TMsgStore&, const std::shared_ptr<mapi::IMAPIFolder>&, const TSBinary&, TCDEvent&) {
  throw Exception("CopyAppointmentToEvent: not built yet");
}

void CopyTaskToCDTask(TMsgStore&, const std::shared_ptr<mapi::IMAPIFolder>&, const TSBinary&, TCDTask&) {
  throw Exception("CopyTaskToCDTask: not built yet");
}

std::string CopyEventToAppointment(TCDEvent&, TMsgStore&, const std::shared_ptr<mapi::IMAPIFolder>&, const TSBinary*) {
  throw Exception("CopyEventToAppointment: not built yet");
}

std::string CopyCDTaskToTask(TCDTask&, TMsgStore&, const std::shared_ptr<mapi::IMAPIFolder>&, const TSBinary*) {
  throw Exception("CopyCDTaskToTask: not built yet");
}

void ReadAppointmentCompareInfo(TMsgStore&, const std::shared_ptr<mapi::IMAPIFolder>&, const TSBinary&, TCompareInfo&) {
  throw Exception("ReadAppointmentCompareInfo: not built yet");
}

void ReadTaskCompareInfo(TMsgStore&, const std::shared_ptr<mapi::IMAPIFolder>&, const TSBinary&, TCompareInfo&) {
  throw Exception("ReadTaskCompareInfo: not built yet");
}

bool SameCalendarItem(const TCompareInfo&, const TCDItem&) { return false; }

}  // namespace qb
