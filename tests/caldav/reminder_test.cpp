#include "caldav/reminder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caldav/caldav_client.h"
#include "caldav/calendar_event.h"
#include "caldav/calendar_task.h"
#include "caldav/ical_text.h"
#include "platform/rtl/exception.h"
#include "tests/caldav/item_test_support.h"

namespace qb {
namespace {

using test::Lines;

TEST(ReminderTest, TriggerDurationsReadInWholeUnits) {
  struct Case {
    const char* line;
    TReminderPeriod period;
    int count;
  } cases[] = {
      {"TRIGGER:-PT15M", rpMinutes, 15},
      {"TRIGGER;RELATED=END:-PT15M", rpMinutes, 15},
      {"TRIGGER:P2D", rpDays, 2},
      {"TRIGGER:P2W", rpWeeks, 2},
      {"TRIGGER:P14D", rpWeeks, 2},
      {"TRIGGER:-P1DT2H", rpHours, 26},
      {"TRIGGER:-PT1H30M", rpMinutes, 90},
      {"TRIGGER:-P1D", rpHours, 24},
      {"TRIGGER:-P1W", rpHours, 168},
      {"TRIGGER:P1DT2H", rpHours, 26},
      {"TRIGGER:-PT2H", rpHours, 2},
      {"TRIGGER:-P0DT0H10M0S", rpMinutes, 10},
      {"TRIGGER:-PT90S", rpMinutes, 1},
      {"TRIGGER:PT0S", rpMinutes, 0},
      {"TRIGGER:soon", rpMinutes, 0},
  };
  for (const Case& c : cases) {
    TCDReminder reminder;
    ParseTriggerDuration(c.line, reminder);
    EXPECT_EQ(reminder.Period(), c.period) << c.line;
    EXPECT_EQ(reminder.PeriodsCount(), c.count) << c.line;
  }
}

TEST(ReminderTest, TriggerDurationsWritten) {
  EXPECT_EQ(FormatTriggerDuration(rpMinutes, 15), "-PT15M");
  EXPECT_EQ(FormatTriggerDuration(rpHours, 2), "-PT2H");
  EXPECT_EQ(FormatTriggerDuration(rpDays, 3), "-P3D");
  EXPECT_EQ(FormatTriggerDuration(rpWeeks, 2), "-P14D");
  EXPECT_EQ(FormatTriggerDuration(rpDateTime, 2), "");
}

TEST(ReminderTest, AbsoluteTimesMoveToTheDefaultZone) {
  TCDCalendar calendar;
  calendar.SetDefaultTimeZone(TBundledTimeZone::GetTimeZone("Asia/Tokyo"));
  TCDReminder reminder(&calendar);
  reminder.SetDateTime(EncodeDateTime(2024, 3, 1, 8, 0, 0, 0));
  EXPECT_EQ(reminder.DateTimeInDefaultTZ(), EncodeDateTime(2024, 3, 1, 17, 0, 0, 0));
  reminder.SetDateTimeInDefaultTZ(EncodeDateTime(2024, 3, 2, 9, 0, 0, 0));
  EXPECT_EQ(reminder.DateTime(), EncodeDateTime(2024, 3, 2, 0, 0, 0, 0));
  reminder.SetDateTimeInDefaultTZ(0);
  EXPECT_EQ(reminder.DateTime(), 0);
  EXPECT_EQ(reminder.DateTimeInDefaultTZ(), 0);
}

TEST(ReminderTest, AlarmsAreReadFromTheItemComponentOnly) {
  TCDEvent event(nullptr);
  event.SetiCal(test::ReadFixture("apple_series_with_override.ics"));
  // The override's alarm is not the series', nor is the ACTION:NONE placeholder a reminder.
  ASSERT_EQ(event.ReminderCount(), 1);
  EXPECT_EQ(event.GetReminder(0)->Period(), rpMinutes);
  EXPECT_EQ(event.GetReminder(0)->PeriodsCount(), 15);
  EXPECT_EQ(event.GetReminder(0)->Method(), rmPopUp);

  TCDEvent google(nullptr);
  google.SetiCal(test::ReadFixture("google_recurring_with_exceptions.ics"));
  ASSERT_EQ(google.ReminderCount(), 2);
  EXPECT_EQ(google.GetReminder(1)->Method(), rmEmail);
  EXPECT_EQ(google.GetReminder(1)->PeriodsCount(), 24);
}

TEST(ReminderTest, AddingAReminderAppendsABlockToTheItemComponent) {
  TCDEvent event(nullptr);
  TCDReminder popUp;
  popUp.SetPeriodsCount(15);
  event.AddReminder(popUp);
  std::vector<std::string> lines = Lines(event.iCal());
  const size_t end = test::IndexOf(lines, "END:VEVENT");
  ASSERT_GE(end, 6u);
  EXPECT_EQ(lines[end - 6], "BEGIN:VALARM");
  EXPECT_TRUE(lines[end - 5].rfind("X-WR-ALARMUID:", 0) == 0) << lines[end - 5];
  EXPECT_EQ(lines[end - 4], "ACTION:DISPLAY");
  EXPECT_EQ(lines[end - 3], "DESCRIPTION:Event reminder");
  EXPECT_EQ(lines[end - 2], "TRIGGER;RELATED=START:-PT15M");
  EXPECT_EQ(lines[end - 1], "END:VALARM");

  TCDTask task(nullptr);
  TCDReminder mail;
  mail.SetMethod(rmEmail);
  mail.SetPeriod(rpWeeks);
  mail.SetPeriodsCount(2);
  task.AddReminder(mail);
  lines = Lines(task.iCal());
  EXPECT_NE(test::IndexOf(lines, "TRIGGER;RELATED=START:-P14D"), lines.size());
  EXPECT_NE(test::IndexOf(lines, "ACTION:EMAIL"), lines.size());
  EXPECT_NE(test::IndexOf(lines, "DESCRIPTION:Task reminder"), lines.size());
}

TEST(ReminderTest, EditingTheSeriesAlarmsLeavesTheOverriddenOccurrenceAlone) {
  TCDEvent event(nullptr);
  const std::string original = test::ReadFixture("apple_series_with_override.ics");
  event.SetiCal(original);
  TCDReminder hour;
  hour.SetPeriod(rpHours);
  hour.SetPeriodsCount(1);
  event.AddReminder(hour);
  event.SetReminder(0, hour);

  // Read again, as the next run does: still two reminders, none added to the override.
  TCDEvent again(nullptr);
  again.SetiCal(event.iCal());
  ASSERT_EQ(again.ReminderCount(), 2);
  EXPECT_EQ(again.GetReminder(0)->Period(), rpHours);
  EXPECT_EQ(again.GetReminder(1)->Period(), rpHours);
  const std::vector<std::string> lines = Lines(again.iCal());
  const size_t second = test::IndexOf(lines, "BEGIN:VEVENT", test::IndexOf(lines, "BEGIN:VEVENT") + 1);
  ASSERT_LT(second, lines.size());
  std::vector<std::string> override(lines.begin() + second, lines.end());
  EXPECT_EQ(test::CountOf(override, "BEGIN:VALARM"), 1);
  EXPECT_NE(test::IndexOf(override, "TRIGGER:-PT5M"), override.size());
  // The replaced alarm kept its own lines.
  EXPECT_NE(test::IndexOf(lines, "X-APPLE-DEFAULT-ALARM:TRUE"), lines.size());
  EXPECT_NE(test::IndexOf(lines, "ACKNOWLEDGED:20240110T171500Z"), lines.size());
}

TEST(ReminderTest, AnAbsoluteTriggerIsWrittenBackUnchanged) {
  TCDEvent event(nullptr);
  event.SetiCal(
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\n"
      "TRIGGER;VALUE=DATE-TIME:20240301T080000Z\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  TCDReminder at = *event.GetReminder(0);
  EXPECT_EQ(at.Period(), rpDateTime);
  EXPECT_EQ(at.DateTime(), EncodeDateTime(2024, 3, 1, 8, 0, 0, 0));
  event.SetReminder(0, at);
  const std::vector<std::string> same = Lines(event.iCal());
  EXPECT_LT(test::IndexOf(same, "TRIGGER;VALUE=DATE-TIME:20240301T080000Z"), same.size());
  at.SetDateTime(EncodeDate(2024, 3, 2));  // midnight keeps its time
  event.SetReminder(0, at);
  const std::vector<std::string> lines = Lines(event.iCal());
  EXPECT_LT(test::IndexOf(lines, "TRIGGER;VALUE=DATE-TIME:20240302T000000Z"), lines.size());
}

// An event whose one alarm holds the given lines.
std::string EventWithAlarms(const std::string& alarms) {
  return test::ItemText("VEVENT", "a", "DTSTART:20240301T193000Z\r\nDTEND:20240301T221500Z\r\n" + alarms);
}

// The lines of the first VALARM block of a written text.
std::vector<std::string> FirstAlarm(TCDItem& item) { return test::ComponentLines(Lines(item.iCal()), "VALARM"); }

TEST(ReminderTest, EditingAnAlarmOfAnotherClientChangesOnlyItsTrigger) {
  struct Case {
    const char* name;
    std::vector<std::string> alarm;  // between BEGIN:VALARM and END:VALARM
    TReminderPeriod period;          // the edit
    int count;
    std::vector<std::string> written;
  } cases[] = {
      {"a sound", {"ACTION:AUDIO", "ATTACH;VALUE=URI:Chord", "TRIGGER:-PT30M"}, rpMinutes, 45,
       {"ACTION:AUDIO", "ATTACH;VALUE=URI:Chord", "TRIGGER;RELATED=START:-PT45M"}},
      {"travel time", {"ACTION:DISPLAY", "DESCRIPTION:Abfahrt!", "TRIGGER;X-APPLE-RELATED-TRAVEL=-PT30M:-PT45M"},
       rpHours, 1, {"ACTION:DISPLAY", "DESCRIPTION:Abfahrt!", "TRIGGER;RELATED=START;X-APPLE-RELATED-TRAVEL=-PT30M:-PT1H"}},
      {"an e-mail", {"ACTION:EMAIL", "SUMMARY:Bald", "DESCRIPTION:Text", "ATTENDEE:mailto:a@example.org", "TRIGGER:-P1D"},
       rpDays, 2,
       {"ACTION:EMAIL", "SUMMARY:Bald", "DESCRIPTION:Text", "ATTENDEE:mailto:a@example.org", "TRIGGER;RELATED=START:-P2D"}},
      {"the same moment in another unit", {"ACTION:DISPLAY", "DESCRIPTION:x", "TRIGGER:-P1D"}, rpDays, 1,
       {"ACTION:DISPLAY", "DESCRIPTION:x", "TRIGGER:-P1D"}},
      {"no trigger yet", {"ACTION:DISPLAY", "DESCRIPTION:x"}, rpMinutes, 5,
       {"ACTION:DISPLAY", "DESCRIPTION:x", "TRIGGER;RELATED=START:-PT5M"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCDEvent event(nullptr);
    std::string alarm = "BEGIN:VALARM\r\n";
    for (const std::string& line : c.alarm) alarm += line + "\r\n";
    event.SetiCal(EventWithAlarms(alarm + "END:VALARM\r\n"));
    ASSERT_EQ(event.ReminderCount(), 1);
    const TReminderMethod method = event.GetReminder(0)->Method();
    // The synchronisation fills the reminder it was given and hands it back.
    TCDReminder* reminder = event.GetReminder(0);
    reminder->SetMethod(rmPopUp);
    reminder->SetPeriod(c.period);
    reminder->SetPeriodsCount(c.count);
    event.SetReminder(0, *reminder);
    std::vector<std::string> expected = c.written;
    expected.insert(expected.begin(), "BEGIN:VALARM");
    expected.push_back("END:VALARM");
    EXPECT_EQ(FirstAlarm(event), expected);
    EXPECT_EQ(event.GetReminder(0)->Method(), method);  // what the alarm still is
  }
}

TEST(ReminderTest, ATriggerRelatedToTheEndIsReadAndWrittenSo) {
  // 15 minutes before a 22:15 end: 22:00, not 15 minutes before the 19:30 start.
  TCDEvent event(nullptr);
  event.SetiCal(EventWithAlarms("BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER;RELATED=END:-PT15M\r\n"
                                "END:VALARM\r\n"));
  TCDReminder reminder = *event.GetReminder(0);
  EXPECT_TRUE(reminder.RelatedToEnd());
  EXPECT_EQ(reminder.PeriodsCount(), 15);
  event.SetReminder(0, reminder);
  EXPECT_EQ(FirstAlarm(event)[3], "TRIGGER;RELATED=END:-PT15M");
  reminder.SetPeriodsCount(20);
  event.SetReminder(0, reminder);
  EXPECT_EQ(FirstAlarm(event)[3], "TRIGGER;RELATED=END:-PT20M");
  // Counted from the start instead, it is another moment.
  reminder.SetRelatedToEnd(false);
  event.SetReminder(0, reminder);
  EXPECT_EQ(FirstAlarm(event)[3], "TRIGGER;RELATED=START:-PT20M");

  TCDEvent added(nullptr);
  reminder.SetRelatedToEnd(true);
  added.AddReminder(reminder);
  EXPECT_EQ(FirstAlarm(added)[4], "TRIGGER;RELATED=END:-PT20M");
  TCDTask task(nullptr);
  task.SetiCal(test::ReadFixture("thunderbird_task.ics"));
  EXPECT_TRUE(task.GetReminder(0)->RelatedToEnd());
  EXPECT_EQ(task.GetReminder(0)->PeriodsCount(), 90);
}

TEST(ReminderTest, NoAlarmPlaceholdersAreNoRemindersAndStayAsTheyAre) {
  const std::string none = "BEGIN:VALARM\r\nACTION:NONE\r\nTRIGGER;VALUE=DATE-TIME:19760401T005545Z\r\nEND:VALARM\r\n";
  const std::string oldApple =
      "BEGIN:VALARM\r\nACTION:AUDIO\r\nATTACH;VALUE=URI:Basso\r\nTRIGGER;VALUE=DATE-TIME:19760401T005545Z\r\n"
      "END:VALARM\r\n";
  const std::string real = "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-PT10M\r\nEND:VALARM\r\n";
  TCDEvent event(nullptr);
  event.SetiCal(EventWithAlarms(none + real + oldApple + real));
  ASSERT_EQ(event.ReminderCount(), 2);

  // The reminders are the real alarms, in order; the placeholders are never touched.
  TCDReminder hour;
  hour.SetPeriod(rpHours);
  hour.SetPeriodsCount(1);
  event.SetReminder(1, hour);
  event.DeleteReminder(0);
  std::string expected = EventWithAlarms(none + oldApple + real);
  expected.replace(expected.find("TRIGGER:-PT10M"), 14, "TRIGGER;RELATED=START:-PT1H");
  EXPECT_EQ(event.iCal(), expected);

  TCDEvent placeholders(nullptr);
  placeholders.SetiCal(EventWithAlarms(none + oldApple));
  EXPECT_EQ(placeholders.ReminderCount(), 0);
  placeholders.AddReminder(hour);
  placeholders.DeleteReminder(0);
  EXPECT_EQ(placeholders.iCal(), EventWithAlarms(none + oldApple));
}

TEST(ReminderTest, DeletingTheFirstReminderRemovesExactlyItsBlock) {
  TCDEvent event(nullptr);
  const std::string original = test::ReadFixture("google_recurring_with_exceptions.ics");
  event.SetiCal(original);
  TCDEvent before(nullptr);
  before.SetiCal(original);
  const std::vector<std::string> old = Lines(before.iCal());

  event.DeleteReminder(0);
  EXPECT_EQ(event.ReminderCount(), 1);
  EXPECT_EQ(event.GetReminder(0)->Method(), rmEmail);
  std::vector<std::string> lines = Lines(event.iCal());
  const size_t begin = test::IndexOf(old, "BEGIN:VALARM");
  std::vector<std::string> expected = old;
  expected.erase(expected.begin() + begin, expected.begin() + begin + 5);
  EXPECT_EQ(lines, expected);
}

TEST(ReminderTest, AnIndexWithoutAReminderRaisesAndChangesNothing) {
  TCDEvent event(nullptr);
  event.SetiCal(test::ReadFixture("thunderbird_task.ics"));  // a VTODO: no event component
  EXPECT_THROW(event.AddReminder(TCDReminder()), EICalError);
  EXPECT_EQ(event.ReminderCount(), 0);

  TCDTask task(nullptr);
  task.SetiCal(test::ReadFixture("thunderbird_task.ics"));
  const std::string text = task.iCal();
  for (int index : {-1, 1, 7}) {
    EXPECT_THROW(task.GetReminder(index), EListError) << index;
    EXPECT_THROW(task.SetReminder(index, TCDReminder()), EListError) << index;
    EXPECT_THROW(task.DeleteReminder(index), EListError) << index;
  }
  EXPECT_EQ(task.ReminderCount(), 1);
  EXPECT_EQ(task.iCal(), text);
}

TEST(ReminderTest, AnAlarmWithoutItsEndLineIsReadToTheComponentEnd) {
  TCDEvent event(nullptr);
  event.SetiCal(
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nBEGIN:VALARM\r\nTRIGGER:-PT10M\r\nACTION:EMAIL\r\n"
      "END:VEVENT\r\nEND:VCALENDAR\r\n");
  ASSERT_EQ(event.ReminderCount(), 1);
  EXPECT_EQ(event.GetReminder(0)->PeriodsCount(), 10);
  EXPECT_EQ(event.GetReminder(0)->Method(), rmEmail);
}

}  // namespace
}  // namespace qb
