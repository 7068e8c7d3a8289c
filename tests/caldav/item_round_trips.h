/*
 * Turns calendar texts into comparable sets of component properties and holds the table of
 * one-field edits that the round-trip tests replay. Components parses a text with libical, and
 * Collect walks it into a map from each component's path to the unfolded text of its properties.
 * DropEdited removes the lines an edit is allowed to touch from both sides, so that everything
 * left must match exactly. ExpectZonesComplete checks every TZID reference against the text's own
 * VTIMEZONE blocks. ReadItem builds a task or an event from the text, ready for the edit and check
 * functions of a RoundTrip.
 */
#pragma once
// Resources written by other clients, each read, edited in one field and written: the edits, and
// the comparison of two texts in meaning. Meaning is judged by libical: both texts are parsed,
// and each component's properties, as libical writes them, are compared.

#include <libical/ical.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "caldav/calendar_event.h"
#include "caldav/calendar_task.h"
#include "caldav/ical_text.h"
#include "tests/caldav/item_test_support.h"

namespace qb::test {

using TComponents = std::map<std::string, std::multiset<std::string>>;

// Joins folded lines by removing each CR LF that is followed by a space, then drops trailing line
// ends, so "SUMMARY:ab\r\n c\r\n" becomes "SUMMARY:abc"; a fold written with a tab is not joined.
inline std::string Unfolded(std::string text) {
  // Erases CR, LF and the one leading space, then searches again from the start, so a property
  // folded several times is joined completely.
  for (size_t pos; (pos = text.find("\r\n ")) != std::string::npos;) text.erase(pos, 3);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The text from icalproperty_as_ical_string_r is owned by the caller and freed here once it has
// been copied; a null result gives an empty string.
inline std::string PropertyText(icalproperty* property) {
  char* text = icalproperty_as_ical_string_r(property);
  std::string result = Unfolded(text ? text : "");
  free(text);
  return result;
}

// Every component by its path ("VCALENDAR/VEVENT#1/VALARM#0"; a VTIMEZONE by its TZID) with the
// properties it holds. A VTIMEZONE the table has a block for is compared by its presence only:
// the writer puts the table's block in place of the client's.
inline void Collect(icalcomponent* component, const std::string& path, TComponents& out) {
  // A multiset makes the order of properties irrelevant but still counts repeats, such as two
  // ATTACH or two CATEGORIES lines.
  for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY); p;
       p = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY))
    out[path].insert(PropertyText(p));
  // Numbering is per kind and follows document order, so a second VEVENT is "#1" whatever other
  // components stand between the two, while swapping two children of one kind changes both paths.
  std::map<std::string, int> seen;
  for (icalcomponent* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); child;
       child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
    const std::string kind = icalcomponent_kind_to_string(icalcomponent_isa(child));
    // Time zones are keyed by TZID rather than by position, so a writer that moves or reorders its
    // VTIMEZONE blocks still compares equal.
    if (kind == "VTIMEZONE") {
      icalproperty* tzid = icalcomponent_get_first_property(child, ICAL_TZID_PROPERTY);
      // A VTIMEZONE without a TZID property is filed under "VTIMEZONE " with an empty id.
      const std::string id = tzid ? icalproperty_get_tzid(tzid) : "";
      // When the table lookup gives back the id unchanged, the whole block collapses to one
      // marker, so the client's observances and the writer's replacement block compare equal.
      if (GetVTimeZoneTZID(id) == id) out["VTIMEZONE " + id].insert("(the table's block)");
      else Collect(child, "VTIMEZONE " + id, out);
      // Time zones are skipped by the per-kind counter, so they never shift the numbers of the
      // other components.
      continue;
    }
    // Recurses so that alarms get paths under their item, e.g. "VCALENDAR/VEVENT#0/VALARM#0".
    Collect(child, path + "/" + kind + "#" + std::to_string(seen[kind]++), out);
  }
}

// Returns an empty map after a failed expectation if libical cannot parse the text; the root path
// is the root's kind, normally "VCALENDAR".
inline TComponents Components(const std::string& text) {
  icalcomponent* root = icalparser_parse_string(text.c_str());
  EXPECT_NE(root, nullptr);
  TComponents components;
  if (root) Collect(root, icalcomponent_kind_to_string(icalcomponent_isa(root)), components);
  icalcomponent_free(root);
  return components;
}

// Drops the named properties from the item component (path prefix) and its alarms, and the
// components named by their path ("VTIMEZONE Europe/Berlin").
inline void DropEdited(TComponents& components, const std::string& item, const std::vector<std::string>& names) {
  // Entries of names that are component paths, such as "VTIMEZONE Europe/Berlin", are removed
  // whole; a plain property name matches no key here and removes nothing.
  for (const std::string& name : names) components.erase(name);
  for (auto& [path, properties] : components) {
    // Prefix match, so the item component and every component below it, such as its alarms, are
    // filtered.
    if (path.rfind(item, 0) != 0) continue;
    for (auto it = properties.begin(); it != properties.end();) {
      bool edited = false;
      // Requiring ':' or ';' after the name keeps "DUE" from matching a longer name that starts
      // with it, while both "TRIGGER:…" and "TRIGGER;RELATED=END:…" match "TRIGGER".
      for (const std::string& name : names) edited |= it->rfind(name + ":", 0) == 0 || it->rfind(name + ";", 0) == 0;
      // erase returns the next iterator, so the loop advances whether or not a line was removed.
      it = edited ? properties.erase(it) : std::next(it);
    }
  }
}

// Every TZID parameter names a VTIMEZONE of the text; no TZID stands before a bare date.
inline void ExpectZonesComplete(const std::string& text) {
  // blocks collects the values of TZID property lines (the blocks' own ids); used collects TZID
  // parameters of other lines.
  std::set<std::string> blocks, used;
  for (const std::string& line : test::Lines(text)) {
    // The offset 5 is the length of "TZID:".
    if (line.rfind("TZID:", 0) == 0) blocks.insert(line.substr(5));
    const std::string tzid = GetICalParam(line, "TZID");
    if (!tzid.empty()) used.insert(tzid);
    // Matches a TZID parameter whose value is exactly eight digits at the end of the line, e.g.
    // "DTSTART;TZID=Europe/Berlin:20240315", a date that carries a zone.
    EXPECT_FALSE(std::regex_search(line, std::regex(";TZID=[^:]*:[0-9]{8}$"))) << line;
  }
  for (const std::string& id : used) EXPECT_TRUE(blocks.count(id)) << "no VTIMEZONE for " << id;
}

// One replayed edit: DropEdited removes the names listed in changed from both texts, and what is
// left must be equal.
struct RoundTrip {
  const char* fixture;
  const char* edit;
  std::vector<std::string> changed;       // properties of the item component (or components) the edit rewrites
  std::function<void(TCDItem&)> apply;    // the edit
  std::function<void(TCDItem&)> check;    // the edited value, read back
};

// The reference dynamic_cast throws std::bad_cast when the item is of the other kind, and gtest
// reports that as a failure of the test.
inline TCDEvent& Event(TCDItem& item) { return dynamic_cast<TCDEvent&>(item); }
inline TCDTask& Task(TCDItem& item) { return dynamic_cast<TCDTask&>(item); }

// Built once on the first call and shared by every later caller.
inline const std::vector<RoundTrip>& RoundTrips() {
  static const std::vector<RoundTrip> trips = {
      {"apple_series_with_override.ics", "title", {"SUMMARY"},
       [](TCDItem& i) { i.SetTitle("Design sync, weekly"); },
       [](TCDItem& i) { EXPECT_EQ(i.Title(), "Design sync, weekly"); }},
      {"apple_series_with_override.ics", "first alarm", {"TRIGGER"},
       [](TCDItem& i) {
         // Copies the first reminder, changes the copy and stores it back with SetReminder, so
         // only the TRIGGER is expected to differ.
         TCDReminder r = *i.GetReminder(0);
         r.SetPeriod(rpHours);
         r.SetPeriodsCount(2);
         i.SetReminder(0, r);
       },
       [](TCDItem& i) {
         ASSERT_EQ(i.ReminderCount(), 1);  // the ACTION:NONE placeholder is no reminder
         EXPECT_EQ(i.GetReminder(0)->PeriodsCount(), 2);
       }},
      {"google_recurring_with_exceptions.ics", "description", {"DESCRIPTION"},
       [](TCDItem& i) { i.SetDescription(i.Description() + "\r\nNeu: Raum 2; bitte Laptop, Ladegerät."); },
       [](TCDItem& i) { EXPECT_NE(i.Description().find("Neu: Raum 2; bitte Laptop, Ladegerät."), std::string::npos); }},
      {"google_recurring_with_exceptions.ics", "categories", {"CATEGORIES"},
       [](TCDItem& i) { i.SetCategories("Arbeit,Team"); },
       [](TCDItem& i) { EXPECT_EQ(i.Categories(), "Arbeit,Team"); }},
      {"thunderbird_task.ics", "completed", {"STATUS", "PERCENT-COMPLETE", "COMPLETED"},
       [](TCDItem& i) { Task(i).SetCompleted(true); },
       [](TCDItem& i) { EXPECT_TRUE(Task(i).Completed()); }},
      {"thunderbird_task.ics", "due", {"DUE"},
       [](TCDItem& i) { Task(i).SetDueTime(EncodeDateTime(2024, 3, 15, 12, 0, 0, 0)); },
       [](TCDItem& i) {
         // Only the time is set, and the check expects the due date to stay in the Europe/Vienna
         // zone.
         EXPECT_EQ(Task(i).DueTime(), EncodeDateTime(2024, 3, 15, 12, 0, 0, 0));
         EXPECT_EQ(Task(i).DueTimeTZ(), TBundledTimeZone::GetTimeZone("Europe/Vienna"));
       }},
      {"outlook_export.ics", "location", {"LOCATION"},
       [](TCDItem& i) { i.SetLocation("Raum Oslo"); },
       [](TCDItem& i) { EXPECT_EQ(i.Location(), "Raum Oslo"); }},
      {"outlook_export.ics", "start in its zone", {"DTSTART", "VTIMEZONE Europe/Berlin"},
       [](TCDItem& i) {
         // The changed list includes the Europe/Berlin VTIMEZONE path because switching the start
         // zone may add or replace that block.
         i.SetStartTimeTZ(TBundledTimeZone::GetTimeZone("Europe/Berlin"));
         i.SetStartTime(EncodeDateTime(2024, 2, 15, 13, 0, 0, 0));
       },
       [](TCDItem& i) { EXPECT_EQ(i.StartTime(), EncodeDateTime(2024, 2, 15, 13, 0, 0, 0)); }},
      {"davx5_midnight_event.ics", "end", {"DTEND"},
       [](TCDItem& i) { Event(i).SetEndTime(EncodeDateTime(2024, 3, 18, 1, 0, 0, 0)); },
       [](TCDItem& i) {
         // Setting only the end must leave the midnight start in place and make the event timed,
         // not all-day.
         EXPECT_EQ(i.StartTime(), EncodeDate(2024, 3, 18));
         EXPECT_EQ(Event(i).EndTime(), EncodeDateTime(2024, 3, 18, 1, 0, 0, 0));
         EXPECT_FALSE(Event(i).AllDay());
       }},
      {"apple_allday_birthday.ics", "privacy", {"CLASS"},
       [](TCDItem& i) { i.SetPrivacy(epPrivate); },
       [](TCDItem& i) {
         // The privacy edit must leave the all-day form and its end date untouched.
         EXPECT_EQ(i.Privacy(), epPrivate);
         EXPECT_TRUE(Event(i).AllDay());
         EXPECT_EQ(Event(i).EndTime(), EncodeDate(1988, 7, 15));
       }},
      {"exchange_display_name_tzid.ics", "start moved in its own zone", {"DTSTART"},
       [](TCDItem& i) { i.SetStartTimeInDefaultTZ(EncodeDateTime(2024, 4, 9, 7, 30, 0, 0)); },  // UTC
       [](TCDItem& i) {
         // Worked example: 07:30 UTC on 9 April, with the daylight offset of +2 hours, is 09:30 in
         // the zone, which keeps its display-name TZID; the end is unchanged at 09:00 UTC.
         ASSERT_NE(i.StartTimeTZ(), nullptr);
         EXPECT_EQ(i.StartTimeTZ()->ID(), "(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna");
         EXPECT_EQ(i.StartTime(), EncodeDateTime(2024, 4, 9, 9, 30, 0, 0));
         EXPECT_EQ(i.StartTimeInDefaultTZ(), EncodeDateTime(2024, 4, 9, 7, 30, 0, 0));
         EXPECT_EQ(Event(i).EndTimeInDefaultTZ(), EncodeDateTime(2024, 4, 9, 9, 0, 0, 0));
       }},
      {"exchange_display_name_tzid.ics", "categories", {"CATEGORIES"},
       [](TCDItem& i) { i.SetCategories(i.Categories() + ",Neu"); },
       [](TCDItem& i) { EXPECT_EQ(i.Categories(), "\"Kunden, extern\",Vertrieb,Neu"); }},
      {"evolution_libical_tzid.ics", "start moved in its own zone", {"DTSTART", "DTEND"},
       [](TCDItem& i) {
         // Both times are given in UTC: 15:00 and 16:00 UTC in mid-April are 17:00 and 18:00 in
         // the Prague zone at +2 hours, as the check expects.
         i.SetStartTimeInDefaultTZ(EncodeDateTime(2024, 4, 15, 15, 0, 0, 0));  // UTC
         Event(i).SetEndTimeInDefaultTZ(EncodeDateTime(2024, 4, 15, 16, 0, 0, 0));
       },
       [](TCDItem& i) {
         ASSERT_NE(i.StartTimeTZ(), nullptr);
         EXPECT_EQ(i.StartTimeTZ()->ID(), "/freeassociation.sourceforge.net/Europe/Prague");
         EXPECT_EQ(i.StartTime(), EncodeDateTime(2024, 4, 15, 17, 0, 0, 0));
         EXPECT_EQ(Event(i).EndTime(), EncodeDateTime(2024, 4, 15, 18, 0, 0, 0));
       }},
      {"evolution_libical_tzid.ics", "alarm before the end", {"TRIGGER"},
       [](TCDItem& i) {
         // Only the count changes, so the check confirms that the trigger stays relative to the
         // end.
         TCDReminder r = *i.GetReminder(0);
         r.SetPeriodsCount(20);
         i.SetReminder(0, r);
       },
       [](TCDItem& i) {
         ASSERT_EQ(i.ReminderCount(), 1);
         EXPECT_TRUE(i.GetReminder(0)->RelatedToEnd());
         EXPECT_EQ(i.GetReminder(0)->PeriodsCount(), 20);
       }},
      {"apple_travel_alarm.ics", "travel alarm", {"TRIGGER"},
       [](TCDItem& i) {
         // Switches the alarm to one hour before the event while keeping the reminder count at
         // one.
         TCDReminder r = *i.GetReminder(0);
         r.SetPeriod(rpHours);
         r.SetPeriodsCount(1);
         i.SetReminder(0, r);
       },
       [](TCDItem& i) {
         ASSERT_EQ(i.ReminderCount(), 1);
         EXPECT_EQ(i.GetReminder(0)->Period(), rpHours);
       }},
      {"apple_travel_alarm.ics", "categories", {"CATEGORIES"},
       [](TCDItem& i) { i.SetCategories("\"Kunden, extern\",Basel"); },
       [](TCDItem& i) { EXPECT_EQ(i.Categories(), "\"Kunden, extern\",Basel"); }},
  };
  return trips;
}

// The resource as an item of its kind.
inline std::unique_ptr<TCDItem> ReadItem(const std::string& text, TCDCalendar* calendar = nullptr) {
  // Any text that ICalItemKind does not call a task is read as an event.
  std::unique_ptr<TCDItem> item;
  if (ICalItemKind(text) == TICalItemKind::ikTask) item = std::make_unique<TCDTask>(calendar);
  else item = std::make_unique<TCDEvent>(calendar);
  item->SetiCal(text);
  return item;
}

// The path of the item component in Components: "VCALENDAR/VEVENT#0" or "VCALENDAR/VTODO#0".
inline std::string ItemPath(const std::string& text) {
  // Always index #0, the first item component, which is the component DropEdited filters.
  return ICalItemKind(text) == TICalItemKind::ikTask ? "VCALENDAR/VTODO#0" : "VCALENDAR/VEVENT#0";
}

}  // namespace qb::test
