/*
 * Reads and writes the start and end of a VEVENT. While the item's line pass runs, BeginReading
 * clears the collected lines, ReadItemLine keeps the last DTSTART, DTEND and DURATION line, and
 * EndReading turns them into times, zones and the all-day flag. The setters keep the end from
 * falling before the start and rewrite the DTSTART and DTEND lines through the item's property
 * writers. The start and end change flags force a rewrite when only the zone or the value type
 * changed.
 */
#include "caldav/calendar_event.h"

#include <algorithm>
#include <utility>

#include "caldav/caldav_client.h"
#include "caldav/ical_text.h"
#include "foundation/ical_values.h"
#include "platform/rtl/text.h"

namespace qb {
namespace {

// The VALUE parameter is compared without regard to case, so "VALUE=date" also counts as a date
// line.
bool IsDateLine(const std::string& Line) { return SameText(GetICalParam(Line, "VALUE"), "DATE"); }

}  // namespace

TCDEvent::TCDEvent(TCDCalendar* Calendar) : TCDEvent(Calendar, NewResourceURL(Calendar)) {}

TCDEvent::TCDEvent(TCDCalendar* Calendar, std::string HRef) : TCDItem(Calendar, std::move(HRef)) {
  SetSkeleton("VEVENT");
  // Without a calendar both zones are null, so times are written floating, without TZID or Z.
  FStartTimeTZ = FEndTimeTZ = Calendar ? Calendar->DefaultTimeZone() : nullptr;
}

void TCDEvent::BeginReading() {
  FAllDay = false;
  FStartLine.clear();
  FEndLine.clear();
  FDurationLine.clear();
}

void TCDEvent::ReadItemLine(const std::string& Name, const std::string& Line) {
  if (Name == "DTSTART") FStartLine = Line;
  else if (Name == "DTEND") FEndLine = Line;
  else if (Name == "DURATION") FDurationLine = Line;
}

// A DTEND line wins over DURATION. Example: a start of 10:00 with DURATION:PT1H30M parses to 5400
// seconds, so the end is 11:30 in the start's zone. A date start D with neither line ends at D+1.
void TCDEvent::EndReading() {
  bool startIsDate = false, endIsDate = false;
  if (!FStartLine.empty()) {
    FStartTime = ParseICalDateTime(FStartLine);
    FStartTimeTZ = ZoneOfLine(FStartLine);
    startIsDate = IsDateLine(FStartLine);
  }
  int64_t seconds = 0;
  if (!FEndLine.empty()) {
    FEndTime = ParseICalDateTime(FEndLine);
    FEndTimeTZ = ZoneOfLine(FEndLine);
    endIsDate = IsDateLine(FEndLine);
  } else if (!FStartLine.empty() && !FDurationLine.empty() &&
             ParseICalDurationSeconds(ICalPropValue(FDurationLine), seconds)) {
    FEndTime = IncSecond(FStartTime, seconds);
    FEndTimeTZ = FStartTimeTZ;
    endIsDate = startIsDate;
  } else if (startIsDate && FStartTime != 0) {
    // A date start alone is a one-day event (RFC 5545 3.6.1).
    FEndTime = IncDay(FStartTime, 1);
    endIsDate = true;
  }
  // An event is all-day only when both ends are dates; a date start with a date-time end stays
  // timed, with its zones.
  FAllDay = startIsDate && endIsDate;
  if (FAllDay) FStartTimeTZ = FEndTimeTZ = nullptr;
  FStartLine.clear();
  FEndLine.clear();
  FDurationLine.clear();
}

void TCDEvent::SetAllDay(bool Value) {
  if (Value == FAllDay) return;
  FAllDay = Value;
  // The value type of both lines changes, whatever the times.
  FStartZoneChanged = FEndZoneChanged = true;
  // The start goes first, because SetStartTime itself re-clamps and rewrites the end against the
  // new start before this second call.
  SetStartTime(FStartTime);
  SetEndTime(FEndTime);
}

void TCDEvent::SetStartTime(TDateTime Value) {
  if (FAllDay) Value = DateOf(Value);
  if (Value == FStartTime && !FStartZoneChanged) return;
  FStartTime = Value;
  // An end given as a duration would move with the start; an end before the start is invalid.
  if (IndexOfProperty("DURATION") >= 0 || (FEndTime != 0 && FEndTime < FStartTime)) FEndZoneChanged = true;
  SetEndTime(FEndTime);
  WriteStart();
}

// Clamping example: for an all-day event with start D, an end of D becomes D+1; for a timed event
// starting at 10:00, an end of 09:00 becomes 10:00.
void TCDEvent::SetEndTime(TDateTime Value) {
  if (FAllDay) Value = DateOf(Value);
  if (Value == FEndTime && !FEndZoneChanged) return;
  if (Value == 0) FEndTime = 0;
  else if (FAllDay) FEndTime = std::max(IncDay(FStartTime, 1), Value);
  else FEndTime = std::max(FStartTime, Value);
  WriteEnd();
}

void TCDEvent::SetEndTimeTZ(const TBundledTimeZone* Value) { SetEndZone(Value); }

void TCDEvent::WriteStart() {
  FStartZoneChanged = false;
  if (FStartTime == 0) {
    DeleteProperty("DTSTART");
  } else if (FAllDay) {
    FStartTimeTZ = nullptr;
    WriteDateProperty("DTSTART", FStartTime);
  } else {
    WriteDateTimeProperty("DTSTART", FStartTimeTZ, FStartTime);
  }
}

void TCDEvent::WriteEnd() {
  FEndZoneChanged = false;
  // DURATION always goes, so a DTEND and a DURATION line never stand together after a write.
  DeleteProperty("DURATION");
  if (FEndTime == 0) {
    DeleteProperty("DTEND");
  } else if (FAllDay) {
    FEndTimeTZ = nullptr;
    WriteDateProperty("DTEND", FEndTime);
  } else {
    WriteDateTimeProperty("DTEND", FEndTimeTZ, FEndTime);
  }
}

}  // namespace qb
