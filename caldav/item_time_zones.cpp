#include "caldav/item_time_zones.h"

#include <algorithm>

#include "caldav/ical_text.h"
#include "caldav/recurrence_rule.h"
#include "platform/rtl/text.h"

namespace qb {
namespace {

using std::chrono::hours;
using std::chrono::local_seconds;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::sys_seconds;

// Onsets are looked for this many years around the year asked about: a yearly rule falls in
// every year of its interval, a rule of 29 February within eight.
constexpr int kYearsSearched = 8;

local_seconds LocalSecondsOf(TDateTime value) {
  static const local_seconds epoch{std::chrono::local_days{std::chrono::year{1899} / 12 / 30}.time_since_epoch()};
  return epoch + seconds(MilliSecondsOf(value) / 1000);
}

int YearOf(local_seconds value) {
  return static_cast<int>(std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(value)}.year());
}

// "yyyymmddThhmmss" (a trailing "Z" ignored), or nothing.
std::optional<local_seconds> ReadWallTime(std::string_view value) {
  const TDateTime time = StrToICalDateTime(Trim(std::string(value)), false);
  if (time == 0) return std::nullopt;
  return LocalSecondsOf(time);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "+hhmm", "-hhmm" or "+hhmmss".
std::optional<seconds> ReadOffset(std::string value) {
  value = Trim(value);
  if (value.size() != 5 && value.size() != 7) return std::nullopt;
  if (value[0] != '+' && value[0] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  for (size_t i = 1, k = 0; i < value.size(); i += 2, ++k) {
    if (!IsDigit(value[i]) || !IsDigit(value[i + 1])) return std::nullopt;
    parts[k] = (value[i] - '0') * 10 + (value[i + 1] - '0');
  }
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  const seconds offset = hours(parts[0]) + minutes(parts[1]) + seconds(parts[2]);
  return value[0] == '-' ? -offset : offset;
}

bool ReadInt(std::string_view s, int& value) {
  int64_t n = 0;
  if (!TryStrToInt64(s, n) || n < -100000 || n > 100000) return false;
  value = static_cast<int>(n);
  return true;
}

// A list of integers within [-limit, limit] without 0 (or within [1, limit] when !Signed).
bool ReadNumbers(const std::string& value, int limit, bool Signed, std::vector<int>& out) {
  for (const std::string& item : SplitString(value, ',')) {
    int n = 0;
    if (!ReadInt(Trim(item), n) || n == 0 || n > limit || n < (Signed ? -limit : 1)) return false;
    out.push_back(n);
  }
  return !out.empty();
}

// The days of a month that a rule's BYDAY and BYMONTHDAY choose, or the start's day.
std::vector<unsigned> DaysOfMonth(std::chrono::year_month ym, const std::vector<std::pair<int, int>>& weekDays,
                                  const std::vector<int>& monthDays, unsigned startDay) {
  const unsigned last = static_cast<unsigned>((ym / std::chrono::last).day());
  auto monthDay = [last](int n) { return n > 0 ? n : static_cast<int>(last) + n + 1; };
  std::vector<unsigned> days;
  if (!weekDays.empty()) {
    const unsigned firstWeekday = std::chrono::weekday{std::chrono::sys_days{ym / 1}}.c_encoding();
    for (const auto& [ordinal, weekday] : weekDays) {
      std::vector<unsigned> all;
      for (unsigned d = 1 + (weekday + 7 - firstWeekday) % 7; d <= last; d += 7) all.push_back(d);
      if (ordinal == 0) days.insert(days.end(), all.begin(), all.end());
      else if (ordinal > 0 && static_cast<size_t>(ordinal) <= all.size()) days.push_back(all[ordinal - 1]);
      else if (ordinal < 0 && static_cast<size_t>(-ordinal) <= all.size()) days.push_back(all[all.size() + ordinal]);
    }
    if (!monthDays.empty())
      std::erase_if(days, [&](unsigned d) {
        return std::none_of(monthDays.begin(), monthDays.end(), [&](int n) { return monthDay(n) == static_cast<int>(d); });
      });
  } else if (!monthDays.empty()) {
    for (int n : monthDays)
      if (const int d = monthDay(n); d >= 1 && d <= static_cast<int>(last)) days.push_back(static_cast<unsigned>(d));
  } else if (startDay <= last) {
    days.push_back(startDay);
  }
  return days;
}

}  // namespace

TVTimeZone::TVTimeZone(std::string TZID, std::vector<TOnsets> Observances)
    : TBundledTimeZone(TOwnRules{}, std::move(TZID)), FObservances(std::move(Observances)) {}

std::unique_ptr<TVTimeZone> TVTimeZone::FromBlock(const std::string& TZID, const std::vector<std::string>& Lines) {
  std::vector<TOnsets> observances;
  for (size_t i = 1; i < Lines.size(); ++i) {
    if (!IsICalBegin(Lines[i], "STANDARD") && !IsICalBegin(Lines[i], "DAYLIGHT")) continue;
    const size_t end = ICalComponentEnd(Lines, i);
    std::optional<TOnsets> observance = ReadObservance(Lines, i, end);
    if (!observance) return nullptr;
    observances.push_back(std::move(*observance));
    i = end;
  }
  if (observances.empty()) return nullptr;
  return std::unique_ptr<TVTimeZone>(new TVTimeZone(TZID, std::move(observances)));
}

std::optional<TVTimeZone::TOnsets> TVTimeZone::ReadObservance(const std::vector<std::string>& Lines, size_t Begin,
                                                              size_t End) {
  std::optional<local_seconds> start;
  std::optional<seconds> from, to;
  std::vector<local_seconds> listed;
  std::string rule;
  for (size_t i = Begin + 1; i < End && i < Lines.size(); ++i) {
    const std::string& line = Lines[i];
    const std::string value = ICalPropValue(line);
    if (IsICalProperty(line, "DTSTART")) start = ReadWallTime(value);
    else if (IsICalProperty(line, "TZOFFSETFROM")) from = ReadOffset(value);
    else if (IsICalProperty(line, "TZOFFSETTO")) to = ReadOffset(value);
    else if (IsICalProperty(line, "RRULE")) rule = value;
    else if (IsICalProperty(line, "RDATE"))
      for (const std::string& item : SplitString(value, ','))
        if (std::optional<local_seconds> onset = ReadWallTime(item)) listed.push_back(*onset);
  }
  if (!start || !from || !to) return std::nullopt;
  TOnsets onsets;
  onsets.Start = *start;
  onsets.OffsetFrom = *from;
  onsets.OffsetTo = *to;
  listed.push_back(*start);
  for (local_seconds onset : listed) onsets.Listed.push_back(sys_seconds{(onset - *from).time_since_epoch()});
  std::sort(onsets.Listed.begin(), onsets.Listed.end());
  if (!rule.empty()) {
    onsets.Rule = ReadRule(rule, onsets);
    if (!onsets.Rule) return std::nullopt;
    ApplyCount(onsets);
  }
  return onsets;
}

std::optional<TVTimeZone::TYearlyRule> TVTimeZone::ReadRule(const std::string& Value, const TOnsets& Onsets) {
  TYearlyRule rule;
  bool yearly = false;
  for (const std::string& part : SplitString(Value, ';')) {
    const size_t eq = part.find('=');
    const std::string name = UpperCase(Trim(part.substr(0, eq)));
    const std::string value = eq == std::string::npos ? "" : Trim(part.substr(eq + 1));
    if (name == "FREQ") {
      yearly = SameText(value, "YEARLY");
    } else if (name == "INTERVAL") {
      if (!ReadInt(value, rule.Interval) || rule.Interval < 1) return std::nullopt;
    } else if (name == "COUNT") {
      int count = 0;
      if (!ReadInt(value, count) || count < 1) return std::nullopt;
      rule.Count = count;
    } else if (name == "UNTIL") {
      std::optional<local_seconds> until = ReadWallTime(value);
      if (!until) return std::nullopt;
      // A UTC end (the form RFC 5545 asks for) is read on the wall clock before the onset.
      rule.Until = value.find('Z') != std::string::npos ? *until + Onsets.OffsetFrom : *until;
    } else if (name == "BYMONTH") {
      if (!ReadNumbers(value, 12, false, rule.Months)) return std::nullopt;
    } else if (name == "BYMONTHDAY") {
      if (!ReadNumbers(value, 31, true, rule.MonthDays)) return std::nullopt;
    } else if (name == "BYYEARDAY") {
      if (!ReadNumbers(value, 366, true, rule.YearDays)) return std::nullopt;
    } else if (name == "BYDAY") {
      for (const std::string& item : SplitString(value, ',')) {
        const std::string day = Trim(item);
        if (day.size() < 2) return std::nullopt;
        const int weekday = RRuleWeekdayIndex(UpperCase(day.substr(day.size() - 2)));  // 1 = Monday
        int ordinal = 0;
        const std::string prefix = day.substr(0, day.size() - 2);
        if (weekday < 0 || (!prefix.empty() && (!ReadInt(prefix, ordinal) || ordinal == 0 || std::abs(ordinal) > 5)))
          return std::nullopt;
        rule.WeekDays.emplace_back(ordinal, weekday % 7);
      }
    } else if (name != "WKST") {
      return std::nullopt;
    }
  }
  if (!yearly) return std::nullopt;
  return rule;
}

// COUNT becomes the UNTIL of its last onset, so that a year's onsets need no count from the
// first one.
void TVTimeZone::ApplyCount(TOnsets& Onsets) {
  TYearlyRule& rule = *Onsets.Rule;
  if (!rule.Count) return;
  int left = *rule.Count;
  const int first = YearOf(Onsets.Start);
  std::optional<local_seconds> last;
  for (int year = first; left > 0 && year <= 9999; year += rule.Interval) {
    for (sys_seconds onset : Onsets.OfYear(year)) {
      if (left-- == 0) break;
      last = local_seconds{onset.time_since_epoch()} + Onsets.OffsetFrom;
    }
    if (!last && year - first > kYearsSearched * rule.Interval) break;  // a rule that never falls
  }
  rule.Count.reset();
  rule.Until = last.value_or(Onsets.Start - seconds(1));
}

std::vector<sys_seconds> TVTimeZone::TOnsets::OfYear(int year) const {
  std::vector<sys_seconds> onsets;
  const int first = YearOf(Start);
  if (!Rule || year < first || year > 9999 || (year - first) % Rule->Interval != 0) return onsets;
  const auto startDay = std::chrono::floor<std::chrono::days>(Start);
  const std::chrono::year_month_day startDate{startDay};
  const seconds timeOfDay = Start - startDay;
  auto add = [&](std::chrono::local_days day) {
    const local_seconds onset = day + timeOfDay;
    if (onset < Start || (Rule->Until && onset > *Rule->Until)) return;
    onsets.push_back(sys_seconds{(onset - OffsetFrom).time_since_epoch()});
  };
  if (!Rule->YearDays.empty()) {
    // Days of the year, of the weekdays BYDAY names when it names any.
    const std::chrono::local_days first{std::chrono::year{year} / 1 / 1}, last{std::chrono::year{year} / 12 / 31};
    for (int n : Rule->YearDays) {
      const std::chrono::local_days day = n > 0 ? first + std::chrono::days{n - 1} : last + std::chrono::days{n + 1};
      const unsigned weekday = std::chrono::weekday{day}.c_encoding();
      if (day < first || day > last) continue;
      if (Rule->WeekDays.empty() ||
          std::any_of(Rule->WeekDays.begin(), Rule->WeekDays.end(),
                      [weekday](const auto& w) { return static_cast<unsigned>(w.second) == weekday; }))
        add(day);
    }
    std::sort(onsets.begin(), onsets.end());
    return onsets;
  }
  std::vector<int> months = Rule->Months;
  if (months.empty()) months.push_back(static_cast<int>(static_cast<unsigned>(startDate.month())));
  for (int month : months) {
    const std::chrono::year_month ym{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)}};
    for (unsigned day : DaysOfMonth(ym, Rule->WeekDays, Rule->MonthDays, static_cast<unsigned>(startDate.day())))
      add(std::chrono::local_days{ym / std::chrono::day{day}});
  }
  std::sort(onsets.begin(), onsets.end());
  return onsets;
}

std::optional<sys_seconds> TVTimeZone::TOnsets::LatestUpTo(sys_seconds utc) const {
  std::optional<sys_seconds> latest;
  for (sys_seconds onset : Listed)
    if (onset <= utc) latest = onset;
  if (!Rule) return latest;
  int year = YearOf(local_seconds{utc.time_since_epoch()} + OffsetFrom) + 1;
  if (Rule->Until) year = std::min(year, YearOf(*Rule->Until));
  const int stop = std::max(YearOf(Start), year - kYearsSearched * Rule->Interval);
  for (; year >= stop; --year) {
    const std::vector<sys_seconds> onsets = OfYear(year);
    auto it = std::upper_bound(onsets.begin(), onsets.end(), utc);
    if (it == onsets.begin()) continue;
    const sys_seconds found = *std::prev(it);
    return latest && *latest > found ? *latest : found;
  }
  return latest;
}

std::optional<sys_seconds> TVTimeZone::TOnsets::EarliestAfter(sys_seconds utc) const {
  std::optional<sys_seconds> earliest;
  for (sys_seconds onset : Listed)
    if (onset > utc && (!earliest || onset < *earliest)) earliest = onset;
  if (!Rule) return earliest;
  int year = std::max(YearOf(Start), YearOf(local_seconds{utc.time_since_epoch()} + OffsetFrom) - 1);
  int stop = year + kYearsSearched * Rule->Interval;
  if (Rule->Until) stop = std::min(stop, YearOf(*Rule->Until));
  for (; year <= stop; ++year) {
    const std::vector<sys_seconds> onsets = OfYear(year);
    auto it = std::upper_bound(onsets.begin(), onsets.end(), utc);
    if (it == onsets.end()) continue;
    return earliest && *earliest < *it ? *earliest : *it;
  }
  return earliest;
}

TBundledTimeZone::TObservance TVTimeZone::ObservanceAt(sys_seconds utc) const {
  TObservance observance{sys_seconds::min(), sys_seconds::max(), seconds(0)};
  std::optional<sys_seconds> latest, first;
  for (const TOnsets& onsets : FObservances) {
    if (std::optional<sys_seconds> onset = onsets.LatestUpTo(utc); onset && (!latest || *onset > *latest)) {
      latest = onset;
      observance.Begin = *onset;
      observance.Offset = onsets.OffsetTo;
    }
    if (std::optional<sys_seconds> onset = onsets.EarliestAfter(utc); onset && *onset < observance.End)
      observance.End = *onset;
    // Before every onset the clock shows the first onset's TZOFFSETFROM.
    if (!latest && (!first || onsets.Listed.front() < *first)) {
      first = onsets.Listed.front();
      observance.Offset = onsets.OffsetFrom;
    }
  }
  return observance;
}

}  // namespace qb
