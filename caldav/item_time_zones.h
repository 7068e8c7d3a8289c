#pragma once
// Zones that a calendar item names by a TZID the VTIMEZONE table does not hold: an Exchange
// display name, a client's own id. The item's own VTIMEZONE block defines such a zone:
//
//   BEGIN:VTIMEZONE
//   TZID:(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna
//   BEGIN:STANDARD                             one observance
//   DTSTART:16010101T030000                    its first onset, on the wall clock before it
//   TZOFFSETFROM:+0200                         the offset before each onset
//   TZOFFSETTO:+0100                           the offset from each onset on
//   RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10    further onsets (RDATE lines list them instead)
//   END:STANDARD
//   BEGIN:DAYLIGHT ... END:DAYLIGHT
//   END:VTIMEZONE
//
// The offset at a moment is the TZOFFSETTO of the latest onset of any observance up to it;
// before the first onset, that onset's TZOFFSETFROM.
//
// A libical id ("/freeassociation.sourceforge.net/Europe/Prague") names a database zone under a
// prefix of the writing client's own; TAliasTimeZone keeps that name for the database's zone.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "caldav/time_zones.h"

namespace qb {

class TVTimeZone : public TBundledTimeZone {
 public:
  // The zone of a VTIMEZONE block (its unfolded lines, BEGIN and END included) under TZID. Null
  // when an observance lacks a readable DTSTART, TZOFFSETFROM or TZOFFSETTO, when the block has
  // no observance, or when a rule is not a yearly one of the parts FREQ, INTERVAL, UNTIL, COUNT,
  // BYMONTH, BYDAY, BYMONTHDAY, BYYEARDAY and WKST: a zone guessed from a rule half read would
  // move times.
  static std::unique_ptr<TVTimeZone> FromBlock(const std::string& TZID, const std::vector<std::string>& Lines);

  TObservance ObservanceAt(std::chrono::sys_seconds utc) const override;

 private:
  // FREQ=YEARLY: each year (every Interval years from the first onset's) the chosen days of the
  // chosen months, at the first onset's time of day.
  struct TYearlyRule {
    int Interval = 1;
    std::vector<int> Months;                     // BYMONTH; the first onset's month when empty
    std::vector<int> MonthDays;                  // BYMONTHDAY, negative from the month's end
    std::vector<int> YearDays;                   // BYYEARDAY, negative from the year's end
    std::vector<std::pair<int, int>> WeekDays;   // BYDAY: ordinal (0 = every), weekday (0 = Sunday)
    std::optional<std::chrono::local_seconds> Until;  // on the wall clock before the onset
    std::optional<int> Count;
  };

  // One STANDARD or DAYLIGHT sub-component.
  struct TOnsets {
    std::chrono::local_seconds Start;
    std::chrono::seconds OffsetFrom{0}, OffsetTo{0};
    std::vector<std::chrono::sys_seconds> Listed;  // DTSTART and the RDATEs, in UTC
    std::optional<TYearlyRule> Rule;

    // The rule's onsets in the year (of the wall clock), in UTC and in order.
    std::vector<std::chrono::sys_seconds> OfYear(int year) const;
    std::optional<std::chrono::sys_seconds> LatestUpTo(std::chrono::sys_seconds utc) const;
    std::optional<std::chrono::sys_seconds> EarliestAfter(std::chrono::sys_seconds utc) const;
  };

  TVTimeZone(std::string TZID, std::vector<TOnsets> Observances);
  static std::optional<TOnsets> ReadObservance(const std::vector<std::string>& Lines, size_t Begin, size_t End);
  static std::optional<TYearlyRule> ReadRule(const std::string& Value, const TOnsets& Onsets);
  static void ApplyCount(TOnsets& Onsets);

  std::vector<TOnsets> FObservances;
};

class TAliasTimeZone : public TBundledTimeZone {
 public:
  // Zone's offsets under Name; Zone must outlive this object (the shared zones do).
  TAliasTimeZone(std::string Name, const TBundledTimeZone& Zone)
      : TBundledTimeZone(TOwnRules{}, std::move(Name)), FZone(Zone) {}

  TObservance ObservanceAt(std::chrono::sys_seconds utc) const override { return FZone.ObservanceAt(utc); }

 private:
  const TBundledTimeZone& FZone;
};

}  // namespace qb
