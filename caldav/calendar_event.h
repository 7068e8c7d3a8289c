#pragma once
// TCDEvent: a VEVENT resource. Its start and end are wall times in their zones, or, for an
// all-day event, whole dates without zone whose end is the day after the last day (RFC 5545):
//
//   DTSTART;TZID=Europe/Berlin:20240105T100000      DTSTART;VALUE=DATE:20240105
//   DTEND;TZID=Europe/Berlin:20240105T113000        DTEND;VALUE=DATE:20240106
//
// An end given as DURATION is read as start plus duration; a date start without end or duration
// is a one-day all-day event; any other missing end stays 0.

#include "caldav/calendar_item.h"

namespace qb {

class TCDEvent : public TCDItem {
 public:
  // A new event with the VEVENT skeleton; start and end zones are the calendar's default zone.
  explicit TCDEvent(TCDCalendar* Calendar);
  // The same at a resource address the server gave; no name is drawn.
  TCDEvent(TCDCalendar* Calendar, std::string HRef);

  // Writing the flag rewrites both time lines in the new form; an all-day start and end are
  // cut to their dates and lose their zones.
  bool AllDay() const { return FAllDay; }
  void SetAllDay(bool Value);

  // The start (an all-day event's cut to its date); an end that would fall before it moves to
  // it (for an all-day event to the day after). 0 deletes the line.
  void SetStartTime(TDateTime Value) override;

  // The end, never before the start (an all-day event's never before the day after its start);
  // 0 deletes the line. A DURATION line gives way to DTEND.
  TDateTime EndTime() const { return FEndTime; }
  void SetEndTime(TDateTime Value);
  const TBundledTimeZone* EndTimeTZ() const { return FEndTimeTZ; }
  void SetEndTimeTZ(const TBundledTimeZone* Value);
  TDateTime EndTimeInDefaultTZ() const { return ToDefaultTZ(FEndTimeTZ, FEndTime); }
  void SetEndTimeInDefaultTZ(TDateTime Value) { SetEndTime(FromDefaultTZ(FEndTimeTZ, Value)); }
  TDateTime EndTimeInLocalTZ() const { return ToLocalTZ(FEndTimeTZ, FEndTime); }
  void SetEndTimeInLocalTZ(TDateTime Value) { SetEndTime(FromLocalTZ(FEndTimeTZ, Value)); }

 protected:
  std::string_view ItemComponent() const override { return "VEVENT"; }
  void BeginReading() override;
  void ReadItemLine(const std::string& Name, const std::string& Line) override;
  void EndReading() override;
  bool StartIsDate() const override { return FAllDay; }

 private:
  void WriteStart();
  void WriteEnd();

  bool FAllDay = false;
  // The time lines met while reading, the last of each name.
  std::string FStartLine, FEndLine, FDurationLine;
};

}  // namespace qb
