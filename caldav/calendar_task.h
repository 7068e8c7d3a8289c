#pragma once
// TCDTask: a VTODO resource. Its start and due time are wall times in their zones; one whose
// time of day is 00:00:00 is a date without zone:
//
//   DTSTART;VALUE=DATE:20240105
//   DUE;TZID=Europe/Berlin:20240112T150000
//   PRIORITY:5
//   STATUS:COMPLETED / PERCENT-COMPLETE:100 / COMPLETED:20240110T081500Z

#include <cstdint>

#include "caldav/calendar_item.h"

namespace qb {

class TCDTask : public TCDItem {
 public:
  // A new task with the VTODO skeleton; start and due zones are the calendar's default zone.
  explicit TCDTask(TCDCalendar* Calendar);
  // The same at a resource address the server gave; no name is drawn.
  TCDTask(TCDCalendar* Calendar, std::string HRef);

  // 0 deletes the line (and forgets the zone).
  void SetStartTime(TDateTime Value) override;

  // The due time, never before the start; 0 deletes the line. A DURATION line gives way to DUE.
  TDateTime DueTime() const { return FEndTime; }
  void SetDueTime(TDateTime Value);
  const TBundledTimeZone* DueTimeTZ() const { return FEndTimeTZ; }
  void SetDueTimeTZ(const TBundledTimeZone* Value) { SetEndZone(Value); }
  TDateTime DueTimeInDefaultTZ() const { return ToDefaultTZ(FEndTimeTZ, FEndTime); }
  void SetDueTimeInDefaultTZ(TDateTime Value) { SetDueTime(FromDefaultTZ(FEndTimeTZ, Value)); }
  TDateTime DueTimeInLocalTZ() const { return ToLocalTZ(FEndTimeTZ, FEndTime); }
  void SetDueTimeInLocalTZ(TDateTime Value) { SetDueTime(FromLocalTZ(FEndTimeTZ, Value)); }

  // Read from STATUS:COMPLETED, a COMPLETED line or PERCENT-COMPLETE:100. Written on every call:
  // True writes all three (the completion time now), False "STATUS:NEEDS-ACTION" without the
  // other two.
  bool Completed() const { return FCompleted; }
  void SetCompleted(bool Value);
  // 0 (none) to 9; written on every call, a value above 8 as 9.
  uint8_t Priority() const { return FPriority; }
  void SetPriority(int Value);

 protected:
  std::string_view ItemComponent() const override { return "VTODO"; }
  void BeginReading() override;
  void ReadItemLine(const std::string& Name, const std::string& Line) override;

 private:
  void WriteTime(std::string_view Name, TDateTime Value, const TBundledTimeZone*& Zone);

  bool FCompleted = false;
  uint8_t FPriority = 0;
};

}  // namespace qb
