#include "caldav/calendar_task.h"

#include <algorithm>
#include <utility>

#include "caldav/caldav_client.h"
#include "caldav/ical_text.h"
#include "platform/rtl/text.h"

namespace qb {

TCDTask::TCDTask(TCDCalendar* Calendar) : TCDTask(Calendar, NewResourceURL(Calendar)) {}

TCDTask::TCDTask(TCDCalendar* Calendar, std::string HRef) : TCDItem(Calendar, std::move(HRef)) {
  SetSkeleton("VTODO");
  FStartTimeTZ = FEndTimeTZ = Calendar ? Calendar->DefaultTimeZone() : nullptr;
}

void TCDTask::BeginReading() {
  FPriority = 0;
  FCompleted = false;
}

void TCDTask::ReadItemLine(const std::string& Name, const std::string& Line) {
  if (Name == "DTSTART") {
    FStartTime = ParseICalDateTime(Line);
    FStartTimeTZ = ZoneOfLine(Line);
  } else if (Name == "DUE") {
    FEndTime = ParseICalDateTime(Line);
    FEndTimeTZ = ZoneOfLine(Line);
  } else if (Name == "PRIORITY") {
    FPriority = static_cast<uint8_t>(StrToIntDef(Trim(GetICalValue(Line)), 0));
  } else if (Name == "STATUS") {
    if (SameText(Trim(GetICalValue(Line)), "COMPLETED")) FCompleted = true;
  } else if (Name == "COMPLETED") {
    FCompleted = true;
  } else if (Name == "PERCENT-COMPLETE") {
    if (Trim(GetICalValue(Line)) == "100") FCompleted = true;
  }
}

void TCDTask::SetStartTime(TDateTime Value) {
  if (Value == FStartTime && !FStartZoneChanged) return;
  FStartZoneChanged = false;
  FStartTime = Value;
  WriteTime("DTSTART", FStartTime, FStartTimeTZ);
}

void TCDTask::SetDueTime(TDateTime Value) {
  if (Value == FEndTime && !FEndZoneChanged) return;
  FEndZoneChanged = false;
  FEndTime = Value == 0 ? 0 : std::max(FStartTime, Value);
  DeleteProperty("DURATION");
  WriteTime("DUE", FEndTime, FEndTimeTZ);
}

void TCDTask::WriteTime(std::string_view Name, TDateTime Value, const TBundledTimeZone*& Zone) {
  if (Value == 0) {
    Zone = nullptr;
    DeleteProperty(Name);
  } else if (HasTimeOfDay(Value)) {
    WriteDateTimeProperty(Name, Zone, Value);
  } else {
    Zone = nullptr;
    WriteDateProperty(Name, Value);
  }
}

void TCDTask::SetPriority(int Value) {
  FPriority = static_cast<uint8_t>(std::clamp(Value, 0, 9));
  WriteProperty("PRIORITY", IntToStr(FPriority));
}

void TCDTask::SetCompleted(bool Value) {
  FCompleted = Value;
  if (Value) {
    WriteProperty("STATUS", "COMPLETED");
    WriteProperty("PERCENT-COMPLETE", "100");
    WriteProperty("COMPLETED", FormatICalDateTime(NowUTC()) + "Z");
  } else {
    WriteProperty("STATUS", "NEEDS-ACTION");
    DeleteProperty("COMPLETED");
    DeleteProperty("PERCENT-COMPLETE");
  }
}

}  // namespace qb
