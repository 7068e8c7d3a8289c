#include "caldav/recurrence_rule.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <set>

#include "platform/rtl/format.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"

namespace qb {
namespace {

constexpr const char* kWeekdayCodes[7] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

class TUTCRuleZone : public TRuleZone {
 public:
  TDateTime ToUniversalTime(TDateTime wallTime) const override { return wallTime; }
  TDateTime ToLocalTime(TDateTime utcTime) const override { return utcTime; }
};

std::string WeekdayCode(int weekDay) {
  if (weekDay < 1 || weekDay > 7) throw ERecurrenceError(Format("Invalid weekday %d in a recurrence", {weekDay}));
  return kWeekdayCodes[weekDay - 1];
}

int WeekdayFromCode(std::string_view code) {
  int index = RRuleWeekdayIndex(code);
  if (index < 0) throw EConvertError(Format("'%s' is not a weekday of a recurrence rule", {code}));
  return index;
}

// A number of the rule that must lie within its field: outside it the rule cannot be kept.
uint8_t CheckedField(int value, int low, int high, std::string_view name) {
  if (value < low || value > high)
    throw EConvertError(Format("Invalid value %d for %s in a recurrence rule", {value, name}));
  return static_cast<uint8_t>(value);
}

// An interval: 1 when missing or not a number; the model keeps 1 to 255.
uint8_t ReadInterval(std::string_view text, std::string_view name) {
  return CheckedField(StrToIntDef(text, 1), 1, 255, name);
}

TStringList SplitRule(std::string_view text, char delimiter) {
  TStringList items;
  items.Delimiter = delimiter;
  items.SetDelimitedText(text);
  return items;
}

// The number written by n decimal digits at pos; -1 when they are not all there.
int DigitsAt(std::string_view s, size_t pos, size_t n) {
  if (s.size() < pos + n) return -1;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
  }
  return StrToIntDef(s.substr(pos, n), -1);
}

int64_t TimeOfDayMilliSeconds(const TRuleStart& start) {
  return start.IsDate ? 0 : MilliSecondsOf(TimeOf(start.Time));
}

// The end of a rule as the last date of the series, in the frame of the start:
//   yyyymmdd            a DATE: occurrences on that day are still in the series
//   yyyymmddThhnnss     a floating time, a wall time of the start's frame
//   yyyymmddThhnnssZ    UTC, moved into the start's zone
// A date-time ends the series after the last occurrence that starts at or before it, so the last
// day is the day of (end - the start's time of day).
TDateTime ParseRuleEnd(std::string_view value, const TRuleStart& start) {
  if (value.empty()) throw EConvertError("A recurrence rule ends in an empty date");
  TDateTime date = ParseRuleDate(value, 0);
  std::string_view rest = value.substr(8);
  if (rest.empty()) return date;
  bool utc = rest.back() == 'Z';
  if (utc) rest.remove_suffix(1);
  TDateTime time;
  if (rest.size() != 7 || rest[0] != 'T' ||
      !TryEncodeTime(DigitsAt(rest, 1, 2), DigitsAt(rest, 3, 2), DigitsAt(rest, 5, 2), 0, time))
    throw EConvertError(Format("'%s' is not a valid date-time", {value}));
  TDateTime end = date + time;
  if (utc && start.Zone && !start.IsDate) end = start.Zone->ToLocalTime(end);
  return DateOf(IncMilliSecond(end, -TimeOfDayMilliSeconds(start)));
}

// The end of a rule in the value type of the start: a DATE, or the start of an occurrence on the
// last day, in UTC for a start with a zone and floating for a floating start.
std::string FormatRuleEnd(TDateTime endDate, const TRuleStart& start) {
  if (start.IsDate) return FormatDateTime("yyyymmdd", endDate);
  // Whole seconds, rounded up, so that the last occurrence is never cut off.
  int64_t ms = MilliSecondsOf(DateOf(endDate)) + TimeOfDayMilliSeconds(start);
  TDateTime end = DateTimeFromMilliSeconds((ms / 1000 + (ms % 1000 > 0)) * 1000);
  if (!start.Zone) return FormatDateTime("yyyymmddThhnnss", end);
  return FormatDateTime("yyyymmddThhnnss", start.Zone->ToUniversalTime(end)) + "Z";
}

std::string WeekMaskCodes(uint8_t mask, std::string_view separator) {
  std::string out;
  for (int k = 1; k <= 7; ++k) {
    if (!(mask & (1u << (k - 1)))) continue;
    if (!out.empty()) out += separator;
    out += kWeekdayCodes[k - 1];
  }
  return out;
}

// A new pattern runs Reset; the values already read from the rule stay as read.
void ChangePatternKeepingFields(TRepeatInfo& info, TRepeatType type) {
  uint8_t number = info.Number(), month = info.Month(), weekNumber = info.WeekNumber(),
          weekDays = info.NthWeekDays();
  info.SetRepeatType(type);
  info.SetNumber(number);
  info.SetMonth(month);
  info.SetWeekNumber(weekNumber);
  info.SetNthWeekDays(weekDays);
}

// Weekdays with their place in the month (1-4, 5 or -1 the last; others are not read): of one
// weekday, "the last Friday"; of several, the n-th of the month's days that fall on one of them
// ("the last weekday"). Turns a pattern on a day of the month (of the year's month) into one on
// those weekdays. The values already read from the rule stay as read.
void ReadNthWeekdays(TRepeatInfo& info, uint8_t weekDays, int ordinal) {
  info.SetNthWeekDays(weekDays);
  if (ordinal < -1) return;
  info.SetWeekNumber(ordinal == -1 ? 5 : CheckedField(ordinal, 1, 5, "the BYDAY ordinal"));
  if (info.RepeatType() == rtYearly1) ChangePatternKeepingFields(info, rtYearly2);
  if (info.RepeatType() == rtMonthly1) ChangePatternKeepingFields(info, rtMonthly2);
}

// The model's day of the month moves to the month's last day in a shorter month, where a
// BYMONTHDAY skips that month. So a day that some months lack is written as the last of the days
// from the 28th up to it that the month has, and the last day as -1:
//   day 29    BYMONTHDAY=28,29;BYSETPOS=-1        day 31    BYMONTHDAY=-1
//   day 30    BYMONTHDAY=28,29,30;BYSETPOS=-1
// A yearly rule needs that only for a day its month lacks in some year (29 February) or always.
void AppendMonthDay(const TRepeatInfo& info, std::vector<std::string>& parts) {
  int day = info.Day();
  if (day < 1) throw ERecurrenceError(Format("Invalid day %d in a recurrence", {day}));
  bool yearly = info.RepeatType() == rtYearly1;
  int longest = yearly ? DaysInMonth(2000, info.Month()) : 31;  // 2000: a leap year
  if (longest == 0) throw ERecurrenceError(Format("Invalid month %d in a recurrence", {info.Month()}));
  int always = yearly && info.Month() == 2 ? 28 : yearly ? longest : 28;
  if (day <= always) {
    parts.push_back("BYMONTHDAY=" + IntToStr(day));
  } else if (day >= longest) {
    parts.push_back("BYMONTHDAY=-1");
  } else {
    std::vector<std::string> days;
    for (int d = 28; d <= day; ++d) days.push_back(IntToStr(d));
    parts.push_back("BYMONTHDAY=" + JoinStrings(days, ","));
    parts.push_back("BYSETPOS=-1");
  }
}

// The day of the month of a BYMONTHDAY list as the model holds it: its first day, lastDay for -1
// (the last day), and for the last of the days from the 28th on (the form AppendMonthDay writes)
// the highest of them; 0 for a day the model does not read.
int ReadMonthDay(std::string_view list, std::string_view setPos, int lastDay) {
  std::vector<std::string> days = SplitString(list, ',');
  int first = StrToIntDef(days.front(), 0);
  if (first == -1) return lastDay;
  if (setPos != "-1" || days.size() < 2) return std::max(first, 0);
  for (size_t i = 0; i < days.size(); ++i) {
    if (StrToIntDef(days[i], 0) != 28 + static_cast<int>(i)) return std::max(first, 0);
  }
  return 27 + static_cast<int>(days.size());
}

// A count of occurrences as the rule gives it: a number below 1 reads as 1, since a series holds
// at least the occurrence at its start (and 0 must not read, nor be written back, as "no end").
int ReadCount(std::string_view text, std::string_view name) {
  int64_t value;
  if (!TryStrToInt64(text, value))
    throw EConvertError(Format("'%s' is not a valid integer value for %s", {text, name}));
  return static_cast<int>(std::clamp<int64_t>(value, 1, INT_MAX));
}

// Counts below 1 are never written: "COUNT=0" and "#0" would read back as a series without end.
std::string WrittenCount(const TRepeatInfo& info) {
  if (info.OccurCount() < 1)
    throw ERecurrenceError(Format("A recurrence cannot end after %d occurrences", {info.OccurCount()}));
  return IntToStr(info.OccurCount());
}

// A frequency the model has no pattern for (HOURLY, an unknown vCalendar letter, none), or a rule
// whose nearest pattern would fall on days the rule does not: the series is taken as the
// occurrence at its start alone, which is all of it that the model can be sure of.
void ReadFirstOccurrenceOnly(TRepeatInfo& info) {
  info.SetRepeatType(rtDaily);
  info.SetNumber(1);
  info.SetOccurCount(1);
}

// The mask of a list of weekday codes without ordinals ("MO,TU,WE"); 0 when an item is none.
uint8_t PlainWeekdays(std::string_view list) {
  uint8_t mask = 0;
  for (const std::string& item : SplitString(list, ',')) {
    const int k = RRuleWeekdayIndex(item);
    if (k < 0) return 0;
    mask |= static_cast<uint8_t>(1u << (k - 1));
  }
  return mask;
}

// The places in the month the n-th patterns hold: the first to fourth and the last (-1).
bool HeldPlace(int place) { return (place >= 1 && place <= 4) || place == -1; }

// "2TU", "+1MO", "-1FR" with a place the n-th patterns hold.
bool HeldOrdinalWeekday(std::string_view item) {
  if (item.size() < 3 || RRuleWeekdayIndex(item.substr(item.size() - 2)) < 0) return false;
  return HeldPlace(StrToIntDef(item.substr(0, item.size() - 2), 0));
}

// A day of the month that every month of the series has (of Month, or of every month for 0), or
// the last day: the model puts a missing day on the month's last, where the rule skips the month.
bool HeldMonthDay(int day, int month) {
  if (day == -1) return true;
  const int shortest = month == 0 || month == 2 ? 28 : DaysInMonth(2001, month);
  return day >= 1 && day <= shortest;
}

// The form in which the model writes a day some months lack: "28,29,30" with BYSETPOS=-1.
bool IsLastOfDaysFrom28(const std::vector<std::string>& days, std::string_view setPos) {
  if (setPos != "-1" || days.size() < 2) return false;
  for (size_t i = 0; i < days.size(); ++i)
    if (StrToIntDef(days[i], 0) != 28 + static_cast<int>(i)) return false;
  return true;
}

// How the model holds a rule: exactly; as a part of its dates (where the rule lists several days,
// n-th weekdays or months, the model holds the series of the first); or not at all, its nearest
// pattern falling on days the rule does not (a day some months lack, the fifth or the second to
// last weekday, weekdays without their place in the month, BYWEEKNO, BYYEARDAY, BYHOUR and the
// like). A start that is no occurrence of the rule is not judged here.
enum class THold { Exactly, Partly, Not };

THold HoldOfRule(const TStringList& parts, TRepeatType type, TDateTime start) {
  static const std::set<std::string> kRead = {"FREQ",   "INTERVAL",   "COUNT", "UNTIL",   "WKST",
                                              "BYMONTH", "BYMONTHDAY", "BYDAY", "BYSETPOS"};
  for (int i = 0; i < parts.Count(); ++i) {
    const std::string name = UpperCase(Trim(parts.Names(i)));
    if (!name.empty() && !kRead.contains(name)) return THold::Not;
  }
  const std::string byDay = parts.Values("BYDAY"), byMonthDay = parts.Values("BYMONTHDAY"),
                    byMonth = parts.Values("BYMONTH"), setPos = parts.Values("BYSETPOS");
  if (type == rtDaily)
    return byDay.empty() && byMonthDay.empty() && byMonth.empty() && setPos.empty() ? THold::Exactly : THold::Not;
  if (type == rtWeekly) {
    // Weekdays without a place; codes that name no weekday are passed over.
    const std::vector<std::string> days = SplitString(byDay, ',');
    const bool places = std::any_of(days.begin(), days.end(), [](const std::string& d) { return d.size() > 2; });
    return byMonthDay.empty() && byMonth.empty() && setPos.empty() && !places ? THold::Exactly : THold::Not;
  }

  THold hold = THold::Exactly;
  int month = 0;  // the month of a yearly series
  if (type == rtYearly1) {
    // Without BYMONTH, days and weekdays count in the whole year.
    if (byMonth.empty() && (!byDay.empty() || !byMonthDay.empty())) return THold::Not;
    const std::vector<std::string> months = SplitString(byMonth, ',');
    month = byMonth.empty() ? DecodeDateTime(start).Month : StrToIntDef(months.front(), 0);
    if (month < 1 || month > 12) return THold::Not;
    if (months.size() > 1) hold = THold::Partly;
  } else if (!byMonth.empty()) {
    return THold::Not;
  }
  if (!byDay.empty() && !byMonthDay.empty()) return THold::Not;
  if (!byMonthDay.empty()) {
    const std::vector<std::string> days = SplitString(byMonthDay, ',');
    if (IsLastOfDaysFrom28(days, setPos)) return hold;
    if (!setPos.empty() || !HeldMonthDay(StrToIntDef(days.front(), 0), month)) return THold::Not;
    return days.size() > 1 ? THold::Partly : hold;
  }
  if (!byDay.empty()) {
    if (PlainWeekdays(byDay)) return HeldPlace(StrToIntDef(setPos, 0)) ? hold : THold::Not;
    const std::vector<std::string> days = SplitString(byDay, ',');
    if (!setPos.empty() || !std::all_of(days.begin(), days.end(), HeldOrdinalWeekday)) return THold::Not;
    return days.size() > 1 ? THold::Partly : hold;
  }
  // On the start's day of the month.
  return setPos.empty() && HeldMonthDay(DecodeDateTime(start).Day, month) ? hold : THold::Not;
}

// vCalendar 1.0 rule: a frequency with its interval, the pattern's items, and the end:
//   D1 #10            every day, 10 times
//   W2 MO TH #10      every other week on Monday and Thursday
//   MD1 1- #0         the last day of every month, no end
//   MP1 1+ TU 20241231  the first Tuesday of every month until 2024-12-31
//   YM1 3 #5          every year in March;  YD1 74 #5  every year on day 74 of the year
void ParseVCalRule(std::string_view text, TRepeatInfo& info, const TRuleStart& start) {
  TStringList items = SplitRule(Trim(text), ' ');
  if (items.Empty() || items.Strings(0).size() < 2) return ReadFirstOccurrenceOnly(info);
  const std::string first = items.Strings(0);
  size_t frequencyLength = (first[1] == 'D' || first[1] == 'M' || first[1] == 'P') ? 2 : 1;
  std::string frequency = first.substr(0, frequencyLength);
  uint8_t number = ReadInterval(std::string_view(first).substr(frequencyLength), "the interval");
  const std::string last = items.Strings(items.Count() - 1);
  switch (frequency[0]) {
    case 'D':
      info.SetRepeatType(rtDaily);
      break;
    case 'M':
      if (frequency == "MD") {
        info.SetRepeatType(rtMonthly1);
        std::string day = items.Strings(1);
        int value = day == "LD"          ? 31
                    : EndsWith(day, "-") ? 32 - StrToIntDef(std::string_view(day).substr(0, day.size() - 1), 1)
                                         : StrToIntDef(day, 1);
        info.SetDay(CheckedField(value, 1, 31, "the day"));
      } else {
        info.SetRepeatType(rtMonthly2);
        std::string week = items.Strings(1);
        std::string_view digits = std::string_view(week).substr(0, week.empty() ? 0 : week.size() - 1);
        int value = EndsWith(week, "-") ? 6 - StrToIntDef(digits, 1) : StrToIntDef(digits, 1);
        info.SetWeekNumber(CheckedField(value, 1, 5, "the week"));
        info.SetWeekDay(static_cast<uint8_t>(WeekdayFromCode(items.Strings(2))));
      }
      break;
    case 'W':
      info.SetRepeatType(rtWeekly);
      if (items.Count() > 2) {
        uint8_t mask = 0;
        for (int i = 1; i < items.Count() - 1; ++i) {
          int k = RRuleWeekdayIndex(items.Strings(i));
          if (k > 0) mask |= static_cast<uint8_t>(1u << (k - 1));
        }
        info.SetWeekMask(mask);
      }
      break;
    case 'Y': {
      info.SetRepeatType(rtYearly1);
      int64_t value;
      if (!TryStrToInt64(items.Strings(1), value))
        throw EConvertError(Format("'%s' is not a valid integer value", {items.Strings(1)}));
      if (frequency == "YM") {
        info.SetMonth(CheckedField(static_cast<int>(std::clamp<int64_t>(value, -1, 13)), 1, 12, "the month"));
      } else {
        // YD counts the days of the year, in the start's year.
        int year = DecodeDateTime(info.StartDate()).Year;
        int dayOfYear = CheckedField(static_cast<int>(std::clamp<int64_t>(value, -1, 367)), 1,
                                     IsLeapYear(year) ? 366 : 365, "the day of the year");
        TDateTimeParts date = DecodeDateTime(EncodeDate(year, 1, 1) + (dayOfYear - 1));
        info.SetMonth(static_cast<uint8_t>(date.Month));
        info.SetDay(static_cast<uint8_t>(date.Day));
      }
      break;
    }
    default:
      ReadFirstOccurrenceOnly(info);
      return;
  }
  info.SetNumber(number);
  if (StartsWith(last, "#")) {
    // "#0" is the vCalendar form of a series without end.
    std::string_view count = std::string_view(last).substr(1);
    if (StrToInt64Def(count, -1) == 0)
      info.SetRepeatEndType(retNoEnd);
    else
      info.SetOccurCount(ReadCount(count, "the count"));
  } else {
    info.SetEndDate(ParseRuleEnd(last, start));
  }
}

// A vCalendar 1.0 rule names the n-th of each weekday it lists, not the n-th among them.
void RequireOneWeekday(const TRepeatInfo& info) {
  if (std::popcount(info.NthWeekDays()) > 1)
    throw ERecurrenceError("An n-th day among several weekdays cannot be written as a vCalendar 1.0 rule");
}

std::string FormatVCalRule(const TRepeatInfo& info, const TRuleStart& start) {
  std::string number = IntToStr(info.Number());
  std::string out;
  switch (info.RepeatType()) {
    case rtDaily:
      out = "D" + number;
      break;
    case rtWeekly:
      out = "W" + number;
      if (info.WeekMask() & 0x7F) out += " " + WeekMaskCodes(info.WeekMask(), " ");
      break;
    case rtMonthly1:
      out = "MD" + number + " " + IntToStr(info.Day());
      break;
    case rtMonthly2:
      RequireOneWeekday(info);
      out = "MP" + number + " " + (info.WeekNumber() == 5 ? std::string("1-") : IntToStr(info.WeekNumber()) + "+") +
            " " + WeekdayCode(info.WeekDay());
      break;
    case rtYearly1:
      out = "YM" + number + " " + IntToStr(info.Month());
      break;
    case rtYearly2: {
      RequireOneWeekday(info);
      int year = DecodeDateTime(info.StartDate()).Year;
      TDateTime date;
      if (!NthWeekdayOfMonth(year, info.Month(), info.WeekNumber(), info.WeekDay(), date))
        throw ERecurrenceError(Format("Invalid month %d in a recurrence", {info.Month()}));
      out = "YD" + number + " " + IntToStr(static_cast<int64_t>(date - EncodeDate(year, 1, 1)) + 1);
      break;
    }
  }
  switch (info.RepeatEndType()) {
    case retNoEnd: return out + " #0";
    case retDate: return out + " " + FormatRuleEnd(info.EndDate(), start);
    case retOccurrence: return out + " #" + WrittenCount(info);
  }
  return out;
}

}  // namespace

const TRuleZone& UTCRuleZone() {
  static const TUTCRuleZone zone;
  return zone;
}

int RRuleWeekdayIndex(std::string_view code) {
  for (int k = 0; k < 7; ++k) {
    if (code == kWeekdayCodes[k]) return k + 1;
  }
  return -1;
}

std::string FirstListItem(std::string_view value) { return std::string(value.substr(0, value.find(','))); }

TDateTime ParseRuleDate(std::string_view value, TDateTime defaultValue) {
  if (value.empty()) return defaultValue;
  TDateTime date;
  if (!TryEncodeDate(DigitsAt(value, 0, 4), DigitsAt(value, 4, 2), DigitsAt(value, 6, 2), date))
    throw EConvertError(Format("'%s' is not a valid date", {value}));
  return date;
}

// RRULE (RFC 5545), NAME=VALUE parts joined by ";":
//   FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR;COUNT=10;WKST=SU
//   FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20241231T225959Z      FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1
//   FREQ=YEARLY;INTERVAL=2;BYMONTH=3;BYMONTHDAY=15      FREQ=MONTHLY;BYMONTHDAY=-1
//   FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1                 (the last weekday)
// Names are matched without regard to case, values exactly. The model holds a part of what a
// rule can say. Of a rule that lists more than it holds (BYDAY=1MO,3MO, BYMONTHDAY=1,15) it
// reads the series of the first item, a part of the rule's dates, unless a COUNT would carry
// that series beyond the rule's end; any other rule beyond it (a day some months lack, BYDAY=5FR,
// BYWEEKNO, BYHOUR and the like), whose nearest series would fall on days the rule does not, is
// read as the occurrence at its start alone. Either way the item keeps the server's line unless
// the recurrence is edited (TCDItem::SetRepeatRule).
void ParseRRule(std::string_view text, TRepeatInfo& info, const TRuleStart& start) {
  TStringList parts = SplitRule(text, ';');
  std::string frequency = parts.Values("FREQ");
  TRepeatType type;
  if (frequency == "YEARLY")
    type = rtYearly1;
  else if (frequency == "MONTHLY")
    type = rtMonthly1;
  else if (frequency == "WEEKLY")
    type = rtWeekly;
  else if (frequency == "DAILY")
    type = rtDaily;
  else
    return ReadFirstOccurrenceOnly(info);
  info.SetRepeatType(type);
  info.SetNumber(ReadInterval(parts.Values("INTERVAL"), "INTERVAL"));

  info.SetRepeatEndType(retNoEnd);
  std::string count = parts.Values("COUNT");
  if (!count.empty()) info.SetOccurCount(ReadCount(count, "COUNT"));
  std::string until = parts.Values("UNTIL");
  if (!until.empty()) info.SetEndDate(ParseRuleEnd(until, start));

  std::string weekStart = parts.Values("WKST");
  if (!weekStart.empty()) info.SetWeekStart(static_cast<uint8_t>(WeekdayFromCode(weekStart)));
  int month = StrToIntDef(FirstListItem(parts.Values("BYMONTH")), 0);
  if (month > 0) info.SetMonth(CheckedField(month, 1, 12, "BYMONTH"));
  const std::string setPos = parts.Values("BYSETPOS");
  // The last day of a yearly rule's month is its longest: 29 February, 30 April.
  int lastDay = type == rtYearly1 ? DaysInMonth(2000, info.Month()) : 31;
  int day = ReadMonthDay(parts.Values("BYMONTHDAY"), setPos, lastDay);
  if (day > 0) info.SetDay(CheckedField(day, 1, 31, "BYMONTHDAY"));

  std::string byDay = parts.Values("BYDAY");
  std::string firstDay = FirstListItem(byDay);
  bool monthOrYear = type == rtMonthly1 || type == rtYearly1;
  if (firstDay.size() == 3 || firstDay.size() == 4) {
    // A weekday with an ordinal: "2TU", "-1FR", "+1MO"; of a list of them the first.
    std::string_view view(firstDay);
    const uint8_t weekDay = static_cast<uint8_t>(WeekdayFromCode(view.substr(view.size() - 2)));
    ReadNthWeekdays(info, static_cast<uint8_t>(1u << (weekDay - 1)), StrToIntDef(view.substr(0, view.size() - 2), -2));
  } else if (const uint8_t weekDays = PlainWeekdays(byDay); monthOrYear && weekDays && !setPos.empty()) {
    // Weekdays and a place among the month's days that fall on them: "BYDAY=FR;BYSETPOS=-1", the
    // last Friday; "BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", the last weekday.
    ReadNthWeekdays(info, weekDays, StrToIntDef(setPos, -2));
  } else if (!byDay.empty()) {
    uint8_t mask = 0;
    for (size_t i = 0; i + 2 <= byDay.size(); i += 3) {
      int k = RRuleWeekdayIndex(std::string_view(byDay).substr(i, 2));
      if (k > 0) mask |= static_cast<uint8_t>(1u << (k - 1));
    }
    info.SetWeekMask(mask);
  }
  // A part of the rule's dates is as good as they get without an end after a count, after which
  // the model's series would run on beyond the rule's.
  const THold hold = HoldOfRule(parts, type, info.StartDate());
  if (hold == THold::Not || (hold == THold::Partly && !count.empty())) ReadFirstOccurrenceOnly(info);
}

std::string FormatRRule(const TRepeatInfo& info, const TRuleStart& start) {
  TRepeatType type = info.RepeatType();
  bool yearly = type == rtYearly1 || type == rtYearly2;
  std::vector<std::string> parts;
  static constexpr const char* kFrequencies[] = {"DAILY", "WEEKLY", "MONTHLY", "MONTHLY", "YEARLY", "YEARLY"};
  parts.push_back(std::string("FREQ=") + kFrequencies[type]);
  if (type == rtWeekly && (info.WeekMask() & 0x7F)) parts.push_back("BYDAY=" + WeekMaskCodes(info.WeekMask(), ","));
  if (yearly) parts.push_back("BYMONTH=" + IntToStr(info.Month()));
  if (info.RepeatEndType() == retOccurrence) parts.push_back("COUNT=" + WrittenCount(info));
  if (info.RepeatEndType() == retDate) parts.push_back("UNTIL=" + FormatRuleEnd(info.EndDate(), start));
  // A yearly rule every year leaves the interval out.
  if (!yearly || info.Number() > 1) parts.push_back("INTERVAL=" + IntToStr(info.Number()));
  if (type == rtMonthly1 || type == rtYearly1) AppendMonthDay(info, parts);
  if (type == rtMonthly2 || type == rtYearly2) {
    const std::string place = info.WeekNumber() == 5 ? std::string("-1") : IntToStr(info.WeekNumber());
    if (std::popcount(info.NthWeekDays()) > 1)
      parts.push_back("BYDAY=" + WeekMaskCodes(info.NthWeekDays(), ",") + ";BYSETPOS=" + place);
    else
      parts.push_back("BYDAY=" + place + WeekdayCode(info.WeekDay()));
  }
  // The week start tells which weekdays share a week only when weeks are skipped.
  if (type == rtWeekly && info.Number() > 1 && info.WeekStart() != 1)
    parts.push_back("WKST=" + WeekdayCode(info.WeekStart()));
  return JoinStrings(parts, ";");
}

bool SameRecurrence(std::string_view a, std::string_view b, const TRuleStart& start) {
  auto modelText = [&](std::string_view text) {
    TRepeatInfo info;
    info.SetStartDate(start.Time);
    ParseRepeatRule(text, info, start);
    return FormatRRule(info, start);
  };
  try {
    return modelText(a) == modelText(b);
  } catch (const Exception&) {
    return false;
  }
}

void ParseRepeatRule(std::string_view text, TRepeatInfo& repeatInfo, const TRuleStart& start) {
  if (text.empty()) return;
  if (text.find("FREQ") != std::string_view::npos)
    ParseRRule(text, repeatInfo, start);
  else
    ParseVCalRule(text, repeatInfo, start);
}

std::string FormatRepeatRule(const TRepeatInfo& repeatInfo, bool vcal10, const TRuleStart& start) {
  return vcal10 ? FormatVCalRule(repeatInfo, start) : FormatRRule(repeatInfo, start);
}

}  // namespace qb
