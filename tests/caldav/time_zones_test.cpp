/*
 * Tests the bundled VTIMEZONE table, the machine-zone lookup and wall-time moves between zones.
 * TVTimeZoneEvaluator parses a block's STANDARD and DAYLIGHT parts into a sorted list of UTC
 * onsets, each with the offset that holds from then on. The table tests check that list against
 * the date library's zone database and against fixed sample moments. The machine-zone tests
 * override the Windows key, the country, TZ and the clock, and the fixture's TearDown clears these
 * overrides after each test. The last tests move wall times between zones, including gap and
 * overlap moments and dates far from the epoch.
 */
#include "caldav/time_zones.h"

#include <date/date.h>
#include <date/tz.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "platform/rtl/text.h"
#include "platform/tz/machine_zone.h"
#include "platform/win/clock.h"
#include "tests/caldav/item_test_support.h"

namespace qb {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::sys_seconds;
using test::Utc;

// --- A small evaluator of a VTIMEZONE block: the offset it gives at a UTC moment. ---
//
// It reads what the embedded blocks hold: STANDARD and DAYLIGHT sub-components with
// TZOFFSETFROM, TZOFFSETTO, DTSTART, RDATE and a yearly RRULE of BYMONTH with BYDAY ("2SU",
// "-1SU") or BYMONTHDAY, or of BYYEARDAY, each with a plain BYDAY.
class TVTimeZoneEvaluator {
 public:
  // Reads the block line by line after turning CRLF into LF, then expands every component's onsets
  // up to kLastYear. Properties it does not know, such as TZID, are ignored.
  explicit TVTimeZoneEvaluator(const std::string& block) {
    TComponent c;
    for (const std::string& line : SplitString(StringReplace(block, "\r\n", "\n"), '\n')) {
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::string name = line.substr(0, colon), value = line.substr(colon + 1);
      // A BEGIN of a sub-component starts a fresh TComponent, so values from the previous STANDARD
      // or DAYLIGHT part never carry over. The VTIMEZONE's own BEGIN and END are skipped.
      if (name == "BEGIN" && value != "VTIMEZONE") c = TComponent{};
      else if (name == "TZOFFSETFROM") c.From = Offset(value);
      else if (name == "TZOFFSETTO") c.To = Offset(value);
      else if (name == "DTSTART") c.Start = Local(value);
      else if (name == "RDATE") c.RDates.push_back(Local(value));
      else if (name == "RRULE") c.RRule = value;
      else if (name == "END" && value != "VTIMEZONE") components_.push_back(c);
    }
    // An onset is a local time on the clock that was running before the change, so TZOFFSETFROM is
    // subtracted to get UTC. For example, DTSTART 02:00 local with TZOFFSETFROM +0100 gives an
    // onset at 01:00 UTC, after which TZOFFSETTO holds.
    for (const TComponent& component : components_) {
      for (std::chrono::local_seconds onset : Onsets(component, kLastYear))
        onsets_.emplace_back(sys_seconds{onset.time_since_epoch() - component.From}, component.To);
    }
    // The pairs are ordered by UTC moment, because OffsetAt's binary search depends on that order.
    std::sort(onsets_.begin(), onsets_.end());
  }

  // The offset of the latest onset at or before the moment; nullopt before the first one.
  std::optional<seconds> OffsetAt(sys_seconds at) const {
    // upper_bound returns the first onset strictly after `at`, so an onset exactly at `at` already
    // counts: at that second the new offset is in force.
    auto after = std::upper_bound(onsets_.begin(), onsets_.end(), at,
                                  [](sys_seconds t, const std::pair<sys_seconds, seconds>& o) { return t < o.first; });
    if (after == onsets_.begin()) return std::nullopt;
    return std::prev(after)->second;
  }

  // The number of STANDARD and DAYLIGHT parts that were read. Zero means the block held none.
  size_t ComponentCount() const { return components_.size(); }

 private:
  // One STANDARD or DAYLIGHT part. From and To are signed offsets from UTC, and Start and RDates
  // are local wall times.
  struct TComponent {
    seconds From{0}, To{0};
    std::chrono::local_seconds Start;
    std::vector<std::chrono::local_seconds> RDates;
    std::string RRule;
  };

  // Parses a signed offset of the form "+HHMM", with optional seconds. The sign applies to the
  // whole sum: "-0330" gives -(3 h + 30 min) = -12600 s, and "+0530" gives 19800 s. The first
  // character must be the sign.
  static seconds Offset(const std::string& text) {
    const int sign = text[0] == '-' ? -1 : 1;
    const int h = std::stoi(text.substr(1, 2)), m = std::stoi(text.substr(3, 2));
    const int s = text.size() > 5 ? std::stoi(text.substr(5, 2)) : 0;
    return sign * (hours(h) + minutes(m) + seconds(s));
  }

  // Parses "YYYYMMDDTHHMMSS" by position and skips the 'T' at index 8. For example,
  // "20240331T020000" becomes 2024-03-31 02:00:00 as a local time. Characters after the seconds
  // are not read.
  static std::chrono::local_seconds Local(const std::string& text) {
    const date::local_days day{date::year{std::stoi(text.substr(0, 4))} / std::stoi(text.substr(4, 2)) /
                               std::stoi(text.substr(6, 2))};
    return std::chrono::local_seconds{day.time_since_epoch()} + hours(std::stoi(text.substr(9, 2))) +
           minutes(std::stoi(text.substr(11, 2))) + seconds(std::stoi(text.substr(13, 2)));
  }

  // Splits "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU" into a key-to-value map. A part with no '=' maps to
  // itself, because npos + 1 wraps to 0.
  static std::map<std::string, std::string> RuleParts(const std::string& rrule) {
    std::map<std::string, std::string> parts;
    for (const std::string& part : SplitString(rrule, ';')) {
      const size_t eq = part.find('=');
      parts[part.substr(0, eq)] = part.substr(eq + 1);
    }
    return parts;
  }

  // Parses a comma-separated list such as "8,9,10" or "1,-1". std::stoi throws on any entry that
  // is not a number.
  static std::vector<int> Numbers(const std::string& list) {
    std::vector<int> numbers;
    for (const std::string& n : SplitString(list, ',')) numbers.push_back(std::stoi(n));
    return numbers;
  }

  // The days of a year that the RRULE selects.
  static std::vector<date::local_days> RuleDays(const std::map<std::string, std::string>& rule, int year) {
    // The order runs from Sunday at 0, which matches date::weekday's encoding, so an index into
    // kDays converts straight to a weekday. BYDAY is required in every branch, and rule.at throws
    // without it.
    static const std::string kDays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    const std::string byDay = rule.at("BYDAY");
    const std::string dayName = byDay.substr(byDay.size() - 2);
    const date::weekday weekday{static_cast<unsigned>(std::find(kDays, kDays + 7, dayName) - kDays)};
    std::vector<date::local_days> candidates;
    // In BYYEARDAY, a positive n counts from January 1 (1 is January 1) and a negative n counts
    // back from December 31 (-1 is December 31). The candidates are then kept only if they fall on
    // BYDAY's weekday.
    if (rule.count("BYYEARDAY")) {
      const date::local_days first{date::year{year} / 1 / 1}, last{date::year{year} / 12 / 31};
      for (int n : Numbers(rule.at("BYYEARDAY"))) candidates.push_back(n > 0 ? first + date::days{n - 1} : last + date::days{n + 1});
    } else {
      const date::year_month month = date::year{year} / std::stoi(rule.at("BYMONTH"));
      if (rule.count("BYMONTHDAY")) {
        // The listed month days are kept only if they fall on the weekday. For example,
        // BYMONTHDAY=8,9,10,11,12,13,14 with BYDAY=SU leaves exactly the month's second Sunday.
        for (int d : Numbers(rule.at("BYMONTHDAY"))) candidates.push_back(date::local_days{month / d});
      } else {
        // The ordinal prefix of BYDAY picks a single day: "2SU" gives the second Sunday, and any
        // negative prefix gives the month's last one.
        const int n = std::stoi(byDay.substr(0, byDay.size() - 2));
        return {n < 0 ? date::local_days{month / weekday[date::last]}
                      : date::local_days{month / weekday[static_cast<unsigned>(n)]}};
      }
    }
    std::vector<date::local_days> days;
    for (date::local_days d : candidates) {
      if (date::weekday{d} == weekday) days.push_back(d);
    }
    return days;
  }

  // Returns every local onset: the RDATEs, DTSTART and, for an RRULE, each rule day from DTSTART's
  // year through untilYear at DTSTART's time of day.
  static std::vector<std::chrono::local_seconds> Onsets(const TComponent& c, int untilYear) {
    std::vector<std::chrono::local_seconds> onsets = c.RDates;
    onsets.push_back(c.Start);
    if (c.RRule.empty()) return onsets;
    const auto rule = RuleParts(c.RRule);
    // Only yearly rules are expanded. A different FREQ is recorded as a test failure rather than
    // thrown, and the days are still expanded as if the rule were yearly.
    EXPECT_EQ("YEARLY", rule.at("FREQ"));
    const auto startDay = std::chrono::floor<date::days>(c.Start);
    const auto timeOfDay = c.Start - startDay;
    const int startYear = static_cast<int>(date::year_month_day{date::local_days{startDay.time_since_epoch()}}.year());
    bool startIsInstance = false;
    for (int y = startYear; y <= untilYear; ++y) {
      for (date::local_days d : RuleDays(rule, y)) {
        const std::chrono::local_seconds onset = std::chrono::local_seconds{d.time_since_epoch()} + timeOfDay;
        // DTSTART is already in the list, so only instances after it are added. This avoids a
        // duplicate and skips the rule's earlier days in the first year.
        if (onset == c.Start) startIsInstance = true;
        if (onset > c.Start) onsets.push_back(onset);
      }
    }
    // The block's DTSTART must itself be one of the rule's days. When startYear is past untilYear
    // the loop never ran, so there is nothing to check.
    if (startYear <= untilYear) EXPECT_TRUE(startIsInstance) << "DTSTART is not an instance of " << c.RRule;
    return onsets;
  }

  static constexpr int kLastYear = 2100;  // RRULEs are expanded up to this year
  // The parts in block order, each pushed at its END line.
  std::vector<TComponent> components_;
  std::vector<std::pair<sys_seconds, seconds>> onsets_;  // UTC onset and the offset from then on
};

// The records of the table, in order, from the generator's list: "Name" or "Name BlockZone".
std::vector<std::pair<std::string, std::string>> TableZones() {
  // Lines that are blank or start with '#' are skipped. An empty second field means the name is
  // its own block zone, so "Pacific/Truk Pacific/Chuuk" gives the pair (Pacific/Truk,
  // Pacific/Chuuk). If the file cannot be opened, the result is empty.
  std::ifstream list(QB_SOURCE_DIR "/tools/vtimezone_zones.txt");
  std::vector<std::pair<std::string, std::string>> zones;
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, zone;
    fields >> name >> zone;
    zones.emplace_back(name, zone.empty() ? name : zone);
  }
  return zones;
}

// --- The VTIMEZONE table ---

TEST(VTimeZoneTable, EveryListedZoneHasItsBlock) {
  const auto zones = TableZones();
  // The count is pinned, so an unreadable list, or a row added or dropped, fails here.
  ASSERT_EQ(419u, zones.size());
  std::set<std::string> names;
  for (const auto& [name, blockZone] : zones) {
    SCOPED_TRACE(name);
    names.insert(name);
    const std::string text = GetVTimeZoneText(name);
    // TZID and X-LIC-LOCATION both name the block zone, not the listed name, so an alias is served
    // its target's block.
    EXPECT_TRUE(StartsWith(text, "BEGIN:VTIMEZONE\r\nTZID:" + blockZone + "\r\nX-LIC-LOCATION:" + blockZone + "\r\n"));
    EXPECT_TRUE(EndsWith(text, "\r\nEND:VTIMEZONE\r\n"));
    EXPECT_EQ(std::string::npos, text.find('|'));
    EXPECT_TRUE(TimeZoneAvailable(name));
    EXPECT_EQ(blockZone, GetVTimeZoneTZID(name));
  }
  // The set is as large as the list, which shows that no name is listed twice.
  EXPECT_EQ(419u, names.size());
  for (const char* id : {"Africa/Abidjan", "America/Argentina/Buenos_Aires", "Europe/Zurich", "Pacific/Wallis"})
    EXPECT_TRUE(names.count(id)) << id;
}

TEST(VTimeZoneTable, LookupsAreExact) {
  const std::string berlin = GetVTimeZoneText("Europe/Berlin");
  EXPECT_TRUE(StartsWith(berlin, "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"));
  EXPECT_TRUE(EndsWith(berlin, "END:VTIMEZONE\r\n"));
  // The text ends in exactly one CRLF, with no empty line after END.
  EXPECT_FALSE(EndsWith(berlin, "\r\n\r\n"));

  // An empty BlockTZID means there is no block. Matching is exact in case and whitespace, and the
  // UTC and Etc ids have none, while an old alias such as Pacific/Truk resolves to its target's
  // block.
  struct TCase {
    const char* Id;
    const char* BlockTZID;
  } cases[] = {
      {"europe/berlin", ""}, {"Europe/Berlin ", ""}, {"UTC", ""},      {"Etc/UTC", ""},         {"Etc/GMT+5", ""},
      {"", ""},              {"Asia/Calcutta", ""},  {"Pacific/Truk", "Pacific/Chuuk"}, {"Pacific/Ponape", "Pacific/Pohnpei"},
      {"Pacific/Chuuk", "Pacific/Chuuk"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Id);
    // A zone counts as available exactly when a TZID is expected for it.
    EXPECT_EQ(*c.BlockTZID != '\0', TimeZoneAvailable(c.Id));
    EXPECT_EQ(c.BlockTZID, GetVTimeZoneTZID(c.Id));
  }
  // An id without a block gives empty text.
  EXPECT_EQ("", GetVTimeZoneText("UTC"));
  EXPECT_TRUE(StartsWith(GetVTimeZoneText("Pacific/Truk"), "BEGIN:VTIMEZONE\r\nTZID:Pacific/Chuuk\r\n"));
}

// Each block gives the offsets of the time-zone database: on both sides of every change it lists
// from 1970 on and in the middle of every month up to 2100 (after 2037, where the zone files end
// for most zones, as the zones convert, by the rule the blocks carry as RRULEs). Before a block's
// first change it says nothing.
TEST(VTimeZoneTable, BlocksGiveTheDatabaseOffsets) {
  for (const auto& [name, blockZone] : TableZones()) {
    SCOPED_TRACE(name);
    const TVTimeZoneEvaluator block(GetVTimeZoneText(name));
    ASSERT_GT(block.ComponentCount(), 0u);
    // locate_zone throws for a name the date library's database does not know. The bundled zone is
    // used only for moments after 2037.
    const date::time_zone* zone = date::locate_zone(blockZone);
    const TBundledTimeZone* bundled = TBundledTimeZone::GetTimeZone(blockZone);

    std::vector<sys_seconds> moments;
    // One sample roughly every month from mid-January 1970, in steps of 30 days.
    for (sys_seconds t = Utc(1970, 1, 15); t < Utc(2100, 1, 1); t += date::days{30}) moments.push_back(t);
    // Walks the database's periods: each end is the next change, so the moments one second before
    // it and at it test both sides of that change.
    for (date::sys_info info = zone->get_info(Utc(1970, 1, 1)); info.end < Utc(2100, 1, 1);
         info = zone->get_info(info.end)) {
      moments.push_back(info.end - seconds(1));
      moments.push_back(info.end);
    }
    int mismatches = 0;
    for (sys_seconds t : moments) {
      // Up to the end of 2037 the database is the reference, and after that the bundled zone is.
      const seconds expected = t < Utc(2037, 12, 31) ? zone->get_info(t).offset : bundled->OffsetAt(t);
      const std::optional<seconds> actual = block.OffsetAt(t);
      // nullopt means the moment lies before the block's first onset, which the test allows.
      if (!actual || actual == expected) continue;
      // Reports at most three mismatches per zone, so one wrong block cannot flood the output.
      if (++mismatches > 3) break;
      ADD_FAILURE() << date::format("%F %T", t) << " UTC: block "
                    << (actual ? std::to_string(actual->count()) : "none") << " s, database " << expected.count() << " s";
    }
  }
}

// The named zones over the years the brief names, at their changes and around them.
TEST(VTimeZoneTable, SampleZonesAtTheirChanges) {
  struct TCase {
    const char* Zone;
    sys_seconds At;
    seconds Offset;
  } cases[] = {
      {"Europe/Berlin", Utc(2024, 3, 31, 0, 59), hours(1)},
      {"Europe/Berlin", Utc(2024, 3, 31, 1), hours(2)},
      {"Europe/Berlin", Utc(1985, 9, 29, 1), hours(1)},  // September then, October now
      {"Europe/Berlin", Utc(2045, 10, 29, 0, 59), hours(2)},
      {"America/New_York", Utc(2006, 4, 2, 7), -hours(4)},  // the old April rule
      {"America/New_York", Utc(2007, 3, 11, 7), -hours(4)},
      {"America/New_York", Utc(2007, 3, 11, 6, 59), -hours(5)},
      {"Australia/Lord_Howe", Utc(2024, 10, 5, 15, 30), hours(11)},
      {"Australia/Lord_Howe", Utc(2024, 10, 5, 15, 29), hours(10) + minutes(30)},
      {"Asia/Kolkata", Utc(1990, 6, 1), hours(5) + minutes(30)},
      {"America/Sao_Paulo", Utc(2018, 11, 4, 3), -hours(2)},
      {"America/Sao_Paulo", Utc(2019, 11, 4, 3), -hours(3)},  // no daylight saving since 2019
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Zone) + " " + date::format("%F %R", c.At));
    // Example: on 2024-03-31 at 01:00 UTC, Berlin is at 02:00 standard time, when it moves to +2.
    // At Lord Howe, 15:30 UTC is 02:00 local at +10:30, the moment of its half-hour step to +11.
    EXPECT_EQ(c.Offset, TVTimeZoneEvaluator(GetVTimeZoneText(c.Zone)).OffsetAt(c.At));
  }
}

// Store threads write items at once: the first load of the table and of the zones happens under
// their concurrent calls.
TEST(VTimeZoneTable, StoreThreadsLookUpAtOnce) {
  const char* ids[] = {"Europe/Berlin", "America/New_York", "Pacific/Truk", "UTC", "Asia/Kolkata"};
  // Eight threads each write only to their own vector, so the results need no lock.
  std::vector<std::vector<std::pair<std::string, const TBundledTimeZone*>>> seen(8);
  std::vector<std::thread> threads;
  for (auto& results : seen) {
    threads.emplace_back([&ids, &results] {
      // Each round pushes the five ids in order, so each thread collects 20 × 5 = 100 pairs.
      for (int round = 0; round < 20; ++round) {
        for (const char* id : ids) results.emplace_back(GetVTimeZoneText(id), TBundledTimeZone::GetTimeZone(id));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const auto& results : seen) {
    ASSERT_EQ(100u, results.size());
    for (size_t i = 0; i < results.size(); ++i) {
      // Because of that order, i % 5 gives back the id of entry i.
      const char* id = ids[i % 5];
      // Every thread must have seen the same text and the same zone pointer as this
      // single-threaded call, so concurrent first lookups yield one shared instance.
      EXPECT_EQ(GetVTimeZoneText(id), results[i].first) << id;
      EXPECT_EQ(TBundledTimeZone::GetTimeZone(id), results[i].second) << id;
    }
  }
}

// --- The machine's zone ---

class LocalTimeZoneTest : public ::testing::Test {
 protected:
  // Clears every override after each test so that later tests see the machine's real key, country
  // and clock.
  void TearDown() override {
    tz::SetTimeZoneKeyNameForTesting(std::nullopt);
    tz::SetUserCountryCodeForTesting(std::nullopt);
    win::SetSystemClockForTesting(nullptr);
  }
};

TEST_F(LocalTimeZoneTest, WindowsKeyAndCountryChooseTheRow) {
  struct TCase {
    const char* Key;
    const char* Country;
    const char* Zone;  // nullptr: no zone
  } cases[] = {
      {"Eastern Standard Time", "US", "America/New_York"},  // the first of the US row's ids
      {"Eastern Standard Time", "CA", "America/Toronto"},
      {"Eastern Standard Time", "FR", "America/New_York"},  // no FR row: the "001" row
      {"Eastern Standard Time", "", "America/New_York"},
      {"W. Europe Standard Time", "AT", "Europe/Vienna"},
      {"E. Africa Standard Time", "ER", "Africa/Nairobi"},  // ER's Africa/Asmera has no block
      {"India Standard Time", "IN", "Asia/Kolkata"},        // CLDR names the older link Asia/Calcutta
      {"UTC-11", "AS", "Pacific/Pago_Pago"},
      {"UTC-11", "", nullptr},                    // Etc/GMT+11 has no block
      {"Dateline Standard Time", "US", nullptr},  // only Etc ids
      {"UTC", "ZZ", nullptr},
      {"Nowhere Standard Time", "US", nullptr},
      {"", "US", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Key) + " / " + c.Country);
    // Both overrides are set before each call. The expected value is the bundled zone's pointer,
    // so the comparison is by identity.
    tz::SetTimeZoneKeyNameForTesting(c.Key);
    tz::SetUserCountryCodeForTesting(c.Country);
    const TBundledTimeZone* zone = LocalTimeZone();
    if (c.Zone == nullptr) {
      EXPECT_EQ(nullptr, zone);
    } else {
      EXPECT_EQ(TBundledTimeZone::GetTimeZone(c.Zone), zone);
    }
  }
}

TEST_F(LocalTimeZoneTest, SameZoneInSummerAndWinter) {
  tz::SetUserCountryCodeForTesting("DE");
  // TZ is process-wide, so it is saved here and restored at the end. EXPECT failures do not return
  // early, so the restore always runs.
  const char* saved = std::getenv("TZ");
  const std::string savedTZ = saved != nullptr ? saved : "";
  setenv("TZ", "Europe/Berlin", 1);
  for (sys_seconds now : {Utc(2024, 1, 15, 12), Utc(2024, 7, 15, 12)}) {
    // The same zone must come back under a January and a July clock, whether Berlin is then at +1
    // or at +2.
    win::SetSystemClockForTesting([now] { return std::chrono::system_clock::time_point{now}; });
    EXPECT_EQ(TBundledTimeZone::GetTimeZone("Europe/Berlin"), LocalTimeZone());
  }
  if (saved != nullptr) setenv("TZ", savedTZ.c_str(), 1);
  else unsetenv("TZ");
}

// The machine's zone is looked up once per process, but a process whose TZ or country changes
// gets the zone of the new one, and of the old one again when it comes back.
TEST_F(LocalTimeZoneTest, FollowsAChangedTZAndCountry) {
  const char* saved = std::getenv("TZ");
  const std::string savedTZ = saved != nullptr ? saved : "";
  struct TCase {
    const char* TZ;
    const char* Country;
    const char* Zone;
  } cases[] = {
      {"Europe/Berlin", "DE", "Europe/Berlin"},    {"America/New_York", "US", "America/New_York"},
      {"America/New_York", "CA", "America/Toronto"}, {":Europe/Berlin", "AT", "Europe/Vienna"},
      {"Europe/Berlin", "DE", "Europe/Berlin"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.TZ) + " / " + c.Country);
    // The ":Europe/Berlin" case uses the leading colon of the POSIX TZ form. With country AT it
    // gives Europe/Vienna, and the last case returns to the first pair and must give Berlin again.
    setenv("TZ", c.TZ, 1);
    tz::SetUserCountryCodeForTesting(c.Country);
    EXPECT_EQ(TBundledTimeZone::GetTimeZone(c.Zone), LocalTimeZone());
  }
  if (saved != nullptr) setenv("TZ", savedTZ.c_str(), 1);
  else unsetenv("TZ");
}

TEST(VTimeZoneTable, LibicalIdsNameTheZoneTheyEndIn) {
  struct TCase {
    const char* TZID;
    const char* Zone;
  } cases[] = {
      {"/freeassociation.sourceforge.net/Europe/Prague", "Europe/Prague"},
      {"/freeassociation.sourceforge.net/Tzfile/Europe/Prague", "Europe/Prague"},
      {"/mozilla.org/20050126_1/America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires"},
      {"/citadel.org/20190914_1/Asia/Tokyo", "Asia/Tokyo"},
      {"/softwarestudio.org/Olson_20011030_5/America/New_York", "America/New_York"},
      {"Europe/Prague", ""},
      {"/example.org/Nowhere/Zone", ""},
      {"/example.org/../../etc/passwd", ""},
      {"/", ""},
  };
  // Only prefixed ids reduce to their trailing zone name. A bare zone name, an unknown tail, a
  // tail that climbs with "..", and "/" on its own all give an empty string.
  for (const TCase& c : cases) EXPECT_EQ(LibicalZoneId(c.TZID), c.Zone) << c.TZID;
}

// --- Moving wall times ---

TEST(TimeZoneMoves, WallTimesBetweenZones) {
  const TBundledTimeZone& berlin = *TBundledTimeZone::GetTimeZone("Europe/Berlin");
  const TBundledTimeZone& newYork = *TBundledTimeZone::GetTimeZone("America/New_York");
  const TBundledTimeZone& utc = *UTCTimeZone();
  // The UTC zone's ID is the plain "UTC".
  EXPECT_EQ("UTC", utc.ID());

  struct TCase {
    const TBundledTimeZone& From;
    const TBundledTimeZone& To;
    TDateTime Wall, Expected;
  } cases[] = {
      {berlin, utc, EncodeDateTime(2024, 7, 1, 12, 0, 0, 250), EncodeDateTime(2024, 7, 1, 10, 0, 0, 250)},
      {utc, berlin, EncodeDateTime(2024, 1, 1, 0, 0, 0, 0), EncodeDateTime(2024, 1, 1, 1, 0, 0, 0)},
      {berlin, newYork, EncodeDateTime(2024, 3, 20, 9, 0, 0, 0), EncodeDateTime(2024, 3, 20, 4, 0, 0, 0)},
      // Skipped in Berlin: read with the offset before the gap, shown in New York after its own change.
      {berlin, newYork, EncodeDateTime(2024, 3, 31, 2, 30, 0, 0), EncodeDateTime(2024, 3, 30, 21, 30, 0, 0)},
      // Repeated in Berlin: standard time.
      {berlin, utc, EncodeDateTime(2024, 10, 27, 2, 30, 0, 0), EncodeDateTime(2024, 10, 27, 1, 30, 0, 0)},
      // Before 1899-12-30 (negative date-times) and at 0.
      {berlin, utc, EncodeDateTime(1890, 6, 1, 12, 0, 0, 0), EncodeDateTime(1890, 6, 1, 11, 6, 32, 0)},
      {utc, berlin, 0, EncodeDateTime(1899, 12, 30, 1, 0, 0, 0)},
      // Beyond the years the system clock's nanoseconds can count (1677-2262).
      {berlin, utc, EncodeDateTime(4048, 7, 1, 12, 0, 0, 0), EncodeDateTime(4048, 7, 1, 10, 0, 0, 0)},
      {utc, berlin, EncodeDateTime(9999, 12, 31, 12, 0, 0, 0), EncodeDateTime(9999, 12, 31, 13, 0, 0, 0)},
      {berlin, utc, EncodeDateTime(1601, 1, 1, 12, 0, 0, 0), EncodeDateTime(1601, 1, 1, 11, 6, 32, 0)},
  };
  // Worked cases: Berlin in July is at +2, so 12:00:00.250 becomes 10:00:00.250 UTC and the
  // milliseconds are kept. In 1890, Berlin's offset of +0:53:28 turns 12:00 into 11:06:32 UTC. On
  // March 20, Berlin is at +1 and New York at -4, so 09:00 becomes 04:00.
  for (const TCase& c : cases) {
    SCOPED_TRACE(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", c.Wall) + " " + c.From.ID() + " -> " + c.To.ID());
    EXPECT_EQ(c.Expected, MoveWallTime(c.From, c.To, c.Wall));
  }
  // ZoneToUTC and UTCToZone must agree with MoveWallTime to and from the UTC zone.
  EXPECT_EQ(EncodeDateTime(2024, 7, 1, 10, 0, 0, 0), ZoneToUTC(berlin, EncodeDateTime(2024, 7, 1, 12, 0, 0, 0)));
  EXPECT_EQ(EncodeDateTime(2024, 7, 1, 12, 0, 0, 0), UTCToZone(berlin, EncodeDateTime(2024, 7, 1, 10, 0, 0, 0)));
}

}  // namespace
}  // namespace qb
