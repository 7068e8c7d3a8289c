/*
 * Checks how calendar events travel between CalDAV text and Outlook appointments: all-day dates in
 * zones either side of UTC, Windows zone names turned into TZIDs, floating and zero-length times,
 * recurrence patterns, reminders against alarms, privacy, categories, pairing and failure
 * reporting. The AppointmentMapping fixture makes appointments in the calendar folder with UTC
 * start and end. It wraps both copy directions and asks SameCalendarItem whether the pass would
 * pair two items. Many tests set the local zone with ScopedLocalZone for their scope. Round trips
 * use LineDiff to prove that untouched lines come back as the server wrote them.
 */
#include "sync/item_mapping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "caldav/recurrence_pattern.h"
#include "foundation/time_conversions.h"
#include "sync/item_times.h"
#include "tests/sync/item_mapping_support.h"
#include "tests/sync/mapping_fixture.h"

namespace qb::testing {
namespace {

using ::testing::HasSubstr;
using namespace mapi;

class AppointmentMapping : public MappingFixture {
 protected:
  // Inside the fixture and its tests this member hides the text-building Calendar of the support
  // header, so Calendar() here means the folder.
  std::shared_ptr<mapi::IMAPIFolder> Calendar() const { return Folder(olFolderCalendar); }

  // An appointment of the calendar folder, its times in UTC.
  TSBinary NewAppointment(TDateTime Start, TDateTime End, const std::string& Title,
                          const std::function<void(TMAPIProps&)>& More = {}) {
    // Start and End are stored as given, in UTC. More runs last, so it can add properties or
    // replace any set here.
    return NewItem(Calendar(), [&](TMAPIProps& props) {
      props.SetProp(PR_MESSAGE_CLASS_W, "IPM.Appointment");
      props.SetDateTimeProp(Tag(npAppointmentStart), Start);
      props.SetDateTimeProp(Tag(npAppointmentEnd), End);
      props.SetProp(PR_SUBJECT_W, Title);
      if (More) More(props);
    });
  }

  // No ID makes a new appointment; an ID updates that one.
  TSBinary ToOutlook(TCDEvent& Event, const TSBinary* ID = nullptr) {
    return IDOf(CopyEventToAppointment(Event, Store(), Calendar(), ID));
  }
  // Copies into a blank event, so the text holds only what the appointment yields.
  std::unique_ptr<TCDEvent> ToServer(const TSBinary& ID) {
    auto event = std::make_unique<TCDEvent>(nullptr);
    CopyAppointmentToEvent(Store(), Calendar(), ID, *event);
    return event;
  }

  // Whether the pass would pair the appointment with the event.
  bool Same(const TSBinary& ID, const TCDItem& Item) {
    TCompareInfo info;
    ReadAppointmentCompareInfo(Store(), Calendar(), ID, info);
    return SameCalendarItem(info, Item);
  }

  // Reads a named date property as a UTC TDateTime, for comparing with At(...) values.
  TDateTime UTCProp(const TSBinary& ID, TNamedProperty Property) {
    return PropValueToUTCTime(Prop(Calendar(), ID, Tag(Property)));
  }
};

TEST_F(AppointmentMapping, AllDayKeepsItsLocalDateEastAndWestOfUTC) {
  // Zones either side of UTC put local midnight on another UTC day; for example Tokyo's 5 March
  // 00:00 is 4 March 15:00 UTC. The all-day dates must still read 5 and 6 March.
  for (const char* zone : {"Pacific/Kiritimati", "Asia/Tokyo", "UTC", "America/Los_Angeles", "Pacific/Pago_Pago"}) {
    SCOPED_TRACE(zone);
    ScopedLocalZone local(zone);
    // The all-day appointment's bounds are local midnights converted to UTC.
    const TSBinary id = NewAppointment(LocalToUTCDateTime(At(2024, 3, 5)), LocalToUTCDateTime(At(2024, 3, 6)),
                                       "Holiday", [&](TMAPIProps& props) { props.SetProp(Tag(npAppAllDayEvent), true); });
    auto event = ToServer(id);
    EXPECT_TRUE(HasLine(*event, "DTSTART;VALUE=DATE:20240305"));
    EXPECT_TRUE(HasLine(*event, "DTEND;VALUE=DATE:20240306"));
    EXPECT_TRUE(Same(id, *event));

    // Parsed afresh from the text, as a server fetch would deliver it, so nothing from the first
    // copy carries over.
    auto fetched = ServerItem<TCDEvent>(event->iCal());
    const TSBinary copy = ToOutlook(*fetched);
    EXPECT_TRUE(PropValueIsTrue(Prop(Calendar(), copy, Tag(npAppAllDayEvent))));
    EXPECT_EQ(UTCProp(copy, npAppointmentStart), LocalToUTCDateTime(At(2024, 3, 5)));
    EXPECT_EQ(UTCProp(copy, npAppointmentEnd), LocalToUTCDateTime(At(2024, 3, 6)));
    EXPECT_TRUE(Same(copy, *fetched));
  }
}

// The Windows name in Outlook's zone definition picks the TZID; with no matching row the start is
// written in UTC.
TEST_F(AppointmentMapping, TakesTheZoneOutlookNames) {
  const struct {
    const char* WinName;
    const char* Start;
  } cases[] = {
      {"W. Europe Standard Time", "DTSTART;TZID=Europe/Berlin:20240115T100000"},
      {"Afghanistan Standard Time", "DTSTART;TZID=Asia/Kabul:20240115T133000"},
      // No row in the table: a new event keeps the calendar's default zone, UTC.
      {"E. Europe Standard Time", "DTSTART:20240115T090000Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.WinName);
    // The start is 09:00 UTC, which is 10:00 in Berlin (UTC+1 in January) and 13:30 in Kabul
    // (UTC+4:30).
    const TSBinary id = NewAppointment(At(2024, 1, 15, 9), At(2024, 1, 15, 10), "Call", [&](TMAPIProps& props) {
      const mapi::Binary definition = ZoneDefinition(c.WinName);
      // Both start and end zones are set, so the choice does not rest on one of them alone.
      props.SetProp(Tag(npAppTimeZoneStart), definition.data(), static_cast<int>(definition.size()));
      props.SetProp(Tag(npAppTimeZoneEnd), definition.data(), static_cast<int>(definition.size()));
    });
    auto event = ToServer(id);
    EXPECT_TRUE(HasLine(*event, c.Start)) << event->iCal();
    EXPECT_TRUE(Same(id, *event));
  }
}

TEST_F(AppointmentMapping, AZoneOutlookCannotNameLeavesTheEventsOwn) {
  // Only the start zone is set, and to a name with no row.
  const TSBinary id = NewAppointment(At(2024, 1, 15, 9), At(2024, 1, 15, 10), "Call", [&](TMAPIProps& props) {
    const mapi::Binary definition = ZoneDefinition("E. Europe Standard Time");
    props.SetProp(Tag(npAppTimeZoneStart), definition.data(), static_cast<int>(definition.size()));
  });
  auto event = ServerEvent(
      "DTSTART;TZID=America/New_York:20240110T080000\r\nDTEND;TZID=America/New_York:20240110T090000\r\n"
      "SUMMARY:Call\r\n");
  // Copied into an event that already has a New York zone, which is kept: 09:00 UTC is 04:00 there
  // in January (UTC-5).
  CopyAppointmentToEvent(Store(), Calendar(), id, *event);
  EXPECT_TRUE(HasLine(*event, "DTSTART;TZID=America/New_York:20240115T040000")) << event->iCal();
  EXPECT_TRUE(HasLine(*event, "DTEND;TZID=America/New_York:20240115T050000"));
  EXPECT_TRUE(Same(id, *event));
}

// A floating time is the same wall time wherever the user is: Outlook shows it at that local time.
TEST_F(AppointmentMapping, FloatingEventStandsInLocalTime) {
  ScopedLocalZone local("Europe/Berlin");
  auto event = ServerEvent("DTSTART:20240115T090000\r\nDTEND:20240115T100000\r\nSUMMARY:Gym\r\n");
  const std::string text = event->iCal();
  const TSBinary id = ToOutlook(*event);
  // 09:00 floating in Berlin, UTC+1 in January, is 08:00 UTC.
  EXPECT_EQ(UTCProp(id, npAppointmentStart), At(2024, 1, 15, 8));
  EXPECT_EQ(UTCProp(id, npAppointmentEnd), At(2024, 1, 15, 9));
  EXPECT_TRUE(Same(id, *event));
  CopyAppointmentToEvent(Store(), Calendar(), id, *event);
  // Reading back writes the times floating again, without a zone or Z.
  EXPECT_EQ(LineDiff(text, event->iCal()), "");
}

TEST_F(AppointmentMapping, AppointmentWithoutDurationHasNoEnd) {
  // Start equals end, so the appointment lasts no time.
  const TSBinary id = NewAppointment(At(2024, 1, 15, 9), At(2024, 1, 15, 9), "Deadline");
  auto event = ToServer(id);
  // No DTEND is written rather than one equal to DTSTART.
  EXPECT_EQ(event->iCal().find("DTEND"), std::string::npos);
  EXPECT_TRUE(HasLine(*event, "DTSTART:20240115T090000Z"));
  EXPECT_TRUE(Same(id, *event));

  auto fetched = ServerItem<TCDEvent>(event->iCal());
  const TSBinary copy = ToOutlook(*fetched);
  // Back in Outlook, the missing end becomes an end equal to the start.
  EXPECT_EQ(UTCProp(copy, npAppointmentEnd), At(2024, 1, 15, 9));
  EXPECT_TRUE(Same(copy, *fetched));
}

// After a copy either way the pass pairs the two items again, so a run that failed after the
// copy heals without a duplicate.
TEST_F(AppointmentMapping, EveryCopyComparesEqualToItsSource) {
  // Each case runs in three local zones, so no result may depend on where the user is.
  const struct {
    const char* Name;
    const char* Lines;
  } cases[] = {
      {"zoned", "DTSTART;TZID=Europe/Berlin:20240710T100000\r\nDTEND;TZID=Europe/Berlin:20240710T113000\r\n"},
      {"two zones", "DTSTART;TZID=Asia/Tokyo:20240710T100000\r\nDTEND;TZID=Europe/Berlin:20240710T113000\r\n"},
      {"UTC", "DTSTART:20240710T100000Z\r\nDTEND:20240710T103000Z\r\n"},
      {"floating", "DTSTART:20240710T100000\r\nDTEND:20240710T103000\r\n"},
      {"all-day", "DTSTART;VALUE=DATE:20240710\r\nDTEND;VALUE=DATE:20240712\r\n"},
      {"one day", "DTSTART;VALUE=DATE:20240710\r\n"},
      {"no end", "DTSTART;TZID=Europe/Berlin:20240710T100000\r\n"},
      {"duration", "DTSTART;TZID=Europe/Berlin:20240710T100000\r\nDURATION:PT45M\r\n"},
      {"weekly", "DTSTART;TZID=Europe/Berlin:20240710T100000\r\nDTEND;TZID=Europe/Berlin:20240710T110000\r\n"
                 "RRULE:FREQ=WEEKLY;COUNT=10;INTERVAL=1;BYDAY=MO,WE\r\n"},
      {"monthly until", "DTSTART;TZID=America/New_York:20240131T183000\r\n"
                        "DTEND;TZID=America/New_York:20240131T190000\r\n"
                        "RRULE:FREQ=MONTHLY;UNTIL=20241231T233000Z;INTERVAL=1;BYMONTHDAY=31\r\n"},
      {"yearly all-day", "DTSTART;VALUE=DATE:19880714\r\nDTEND;VALUE=DATE:19880715\r\nRRULE:FREQ=YEARLY\r\n"},
      {"alarms", "DTSTART;TZID=Europe/Berlin:20240710T100000\r\nDTEND;TZID=Europe/Berlin:20240710T110000\r\n"
                 "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER;RELATED=END:-PT10M\r\nEND:VALARM\r\n"
                 "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT1H\r\nEND:VALARM\r\n"},
      {"all-day alarm", "DTSTART;VALUE=DATE:20240710\r\n"
                        "BEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20240709T170000Z\r\nEND:VALARM\r\n"},
  };
  for (const char* zone : {"Europe/Berlin", "America/Los_Angeles", "Asia/Tokyo"}) {
    ScopedLocalZone local(zone);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(zone) + ", " + c.Name);
      // SUMMARY is added to every case, since the title is part of pairing.
      auto event = ServerEvent(std::string(c.Lines) + "SUMMARY:Review\r\n");
      const std::string text = event->iCal();
      const TSBinary id = ToOutlook(*event);
      EXPECT_TRUE(Same(id, *event));
      // Outlook's copy read back into the server's item changes nothing in it.
      CopyAppointmentToEvent(Store(), Calendar(), id, *event);
      EXPECT_EQ(LineDiff(text, event->iCal()), "");
      // Outlook's copy made into a new server item is paired with the appointment.
      auto created = ToServer(id);
      EXPECT_TRUE(Same(id, *created)) << created->iCal();
      // A recurring source must give a recurring new item, and a single one a single item.
      EXPECT_EQ(created->RepeatRule().empty(), event->RepeatRule().empty());
    }
  }
}

TEST_F(AppointmentMapping, OutlookPatternBecomesARuleAndBack) {
  ScopedLocalZone local("Europe/Berlin");
  // Builds Outlook's recurrence blob: weekly from 1 July, ten occurrences, 10:00 to 11:00.
  TRepeatInfo info;
  info.SetStartDate(At(2024, 7, 1));
  info.SetRepeatType(rtWeekly);
  info.SetWeekMask(0x05);  // Monday and Wednesday
  info.SetOccurCount(10);
  const TRecurrenceBlob blob = WriteRecurrenceBlob(
      SaveToRecurrenceData(info, At(2024, 7, 1, 10), info.EndDate() + EncodeTime(11, 0, 0, 0), 1.0 / 24));
  // 08:00 UTC is 10:00 in Berlin in July (UTC+2), matching the pattern's start.
  const TSBinary id = NewAppointment(At(2024, 7, 1, 8), At(2024, 7, 1, 9), "Training", [&](TMAPIProps& props) {
    props.SetProp(Tag(npAppIsRecurring), true);
    props.SetProp(Tag(npAppRecurrenceState), blob.data(), static_cast<int>(blob.size()));
  });
  auto event = ToServer(id);
  // The rule comes out with its parts in this fixed order.
  EXPECT_EQ(event->RepeatRule(), "FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10;INTERVAL=1");

  auto fetched = ServerItem<TCDEvent>(event->iCal());
  const TSBinary copy = ToOutlook(*fetched);
  EXPECT_TRUE(PropValueIsTrue(Prop(Calendar(), copy, Tag(npAppIsRecurring))));
  const TRecurrenceData data =
      ReadRecurrenceBlob(std::get<mapi::Binary>(Prop(Calendar(), copy, Tag(npAppRecurrenceState)).Value));
  EXPECT_EQ(data.Kind, rtWeekly);
  // 0x0A is bits 1 and 3: with Sunday as bit 0, that is Monday and Wednesday, the days TRepeatInfo
  // held as 0x05 with Monday at bit 0.
  EXPECT_EQ(data.PatternValue, 0x0Au);  // Monday and Wednesday, Sunday first
  EXPECT_EQ(data.Count, 10u);

  // A rule that says the same in other words is left as the server wrote it; no pattern, no rule.
  auto other = ServerEvent(
      "DTSTART;TZID=Europe/Berlin:20240701T100000\r\nDTEND;TZID=Europe/Berlin:20240701T110000\r\n"
      "RRULE:FREQ=WEEKLY;BYDAY=WE,MO;COUNT=10\r\nSUMMARY:Training\r\n");
  // The server's BYDAY=WE,MO without INTERVAL means the same as Outlook's pattern, so the rule is
  // not rewritten.
  CopyAppointmentToEvent(Store(), Calendar(), id, *other);
  EXPECT_EQ(other->RepeatRule(), "FREQ=WEEKLY;BYDAY=WE,MO;COUNT=10");
  // Turning recurrence off in Outlook must drop the server's rule altogether.
  EditItem(Calendar(), id, [&](TMAPIProps& props) {
    props.SetProp(Tag(npAppIsRecurring), false);
    props.DeleteProp(Tag(npAppRecurrenceState));
  });
  CopyAppointmentToEvent(Store(), Calendar(), id, *other);
  EXPECT_EQ(other->RepeatRule(), "");
  EXPECT_EQ(other->iCal().find("RRULE:FREQ=WEEKLY"), std::string::npos);
}

TEST_F(AppointmentMapping, OutlookReminderBecomesTheFirstAlarm) {
  const struct {
    const char* Name;
    int Minutes;  // -1: none
    TReminderPeriod Period;
    int Count;
    const char* Trigger;
  } cases[] = {
      {"at the start", 0, rpDays, 0, "TRIGGER;RELATED=START:-P0D"},
      {"90 minutes", 90, rpMinutes, 90, "TRIGGER;RELATED=START:-PT90M"},
      {"two days", 2880, rpDays, 2, "TRIGGER;RELATED=START:-P2D"},
      {"a moment", -1, rpDateTime, 0, "TRIGGER;VALUE=DATE-TIME:20240115T083000Z"},
  };
  // A whole number of days becomes a day period: 2880 minutes / 1440 = 2 days. 90 minutes stays in
  // minutes, and 0 is written as zero days.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSBinary id = NewAppointment(At(2024, 1, 15, 9), At(2024, 1, 15, 10), "Call", [&](TMAPIProps& props) {
      props.SetProp(Tag(npReminderSet), true);
      // Minutes of -1 leave npReminderMinBefore unset, so only the reminder time is present and
      // the trigger becomes that absolute moment.
      if (c.Minutes >= 0) props.SetProp(Tag(npReminderMinBefore), c.Minutes);
      props.SetDateTimeProp(Tag(npReminderTime), At(2024, 1, 15, 8, 30));
    });
    auto event = ToServer(id);
    // Outlook has one reminder, so exactly one alarm results.
    ASSERT_EQ(event->ReminderCount(), 1);
    EXPECT_EQ(event->GetReminder(0)->Period(), c.Period);
    if (c.Period != rpDateTime) {
      EXPECT_EQ(event->GetReminder(0)->PeriodsCount(), c.Count);
    } else {
      EXPECT_EQ(event->GetReminder(0)->DateTime(), At(2024, 1, 15, 8, 30));
    }
    EXPECT_TRUE(HasLine(*event, c.Trigger)) << event->iCal();
  }
}

TEST_F(AppointmentMapping, ReminderEditsOnlyTheFirstAlarm) {
  auto event = ServerEvent(
      "DTSTART:20240115T090000Z\r\nDTEND:20240115T100000Z\r\nSUMMARY:Call\r\n"
      "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-PT1H\r\nATTACH:file:///chime.wav\r\nEND:VALARM\r\n"
      "BEGIN:VALARM\r\nACTION:EMAIL\r\nSUMMARY:Call\r\nTRIGGER:-P1D\r\nEND:VALARM\r\n");
  // Two alarms: the first fires one hour before and holds lines Outlook cannot show.
  const std::string text = event->iCal();
  // The same time before the start: both alarms stay as they are.
  const TSBinary id = NewAppointment(At(2024, 1, 15, 9), At(2024, 1, 15, 10), "Call", [&](TMAPIProps& props) {
    props.SetProp(Tag(npReminderSet), true);
    props.SetProp(Tag(npReminderMinBefore), 60);
  });
  // 60 minutes equals the first alarm's -PT1H, so nothing is rewritten, not even the alarm's form.
  CopyAppointmentToEvent(Store(), Calendar(), id, *event);
  EXPECT_EQ(LineDiff(text, event->iCal()), "");

  EditItem(Calendar(), id, [&](TMAPIProps& props) { props.SetProp(Tag(npReminderMinBefore), 30); });
  // A changed reminder rewrites only the first alarm; the e-mail alarm keeps its lines.
  CopyAppointmentToEvent(Store(), Calendar(), id, *event);
  ASSERT_EQ(event->ReminderCount(), 2);
  EXPECT_EQ(event->GetReminder(0)->PeriodsCount(), 30);
  EXPECT_TRUE(HasLine(*event, "ACTION:EMAIL"));
  EXPECT_TRUE(HasLine(*event, "TRIGGER:-P1D"));

  EditItem(Calendar(), id, [&](TMAPIProps& props) { props.SetProp(Tag(npReminderSet), false); });
  // With the reminder off, every alarm goes, the second included.
  CopyAppointmentToEvent(Store(), Calendar(), id, *event);
  EXPECT_EQ(event->ReminderCount(), 0);
  EXPECT_EQ(event->iCal().find("VALARM"), std::string::npos);
}

// Outlook's reminder time is a UTC moment: the start in UTC less the minutes, an all-day
// appointment's counted from local midnight.
TEST_F(AppointmentMapping, ReminderTimeIsCountedFromTheStartInUTC) {
  ScopedLocalZone local("Asia/Tokyo");
  const struct {
    const char* Name;
    const char* Lines;
    TDateTime Time;
    int Minutes;
  } cases[] = {
      {"zoned", "DTSTART;TZID=Europe/Berlin:20240115T100000\r\nBEGIN:VALARM\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n",
       At(2024, 1, 15, 8, 45), 15},
      {"all-day", "DTSTART;VALUE=DATE:20240305\r\nBEGIN:VALARM\r\nTRIGGER:-PT15H\r\nEND:VALARM\r\n",
       At(2024, 3, 4), 900},
      {"a moment", "DTSTART:20240115T090000Z\r\nBEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20240115T084540Z\r\n"
                   "END:VALARM\r\n",
       At(2024, 1, 15, 8, 45, 40), 14},
      {"before the end", "DTSTART:20240115T090000Z\r\nDTEND:20240115T100000Z\r\nBEGIN:VALARM\r\n"
                         "TRIGGER;RELATED=END:-PT15M\r\nEND:VALARM\r\n",
       At(2024, 1, 15, 9, 45), -45},
  };
  // Worked cases: 10:00 Berlin is 09:00 UTC, less 15 minutes gives 08:45 and 15. Tokyo's midnight
  // on 5 March is 15:00 UTC on 4 March, less 15 hours gives 4 March 00:00 and 900. 08:45:40 is 14
  // minutes 20 seconds before 09:00, kept as 14. 15 minutes before a 10:00 end is 09:45, 45
  // minutes after the start, so -45.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto event = ServerEvent(std::string(c.Lines) + "SUMMARY:Call\r\n");
    const TSBinary id = ToOutlook(*event);
    EXPECT_TRUE(PropValueIsTrue(Prop(Calendar(), id, Tag(npReminderSet))));
    EXPECT_EQ(UTCProp(id, npReminderTime), c.Time);
    EXPECT_EQ(std::get<int32_t>(Prop(Calendar(), id, Tag(npReminderMinBefore)).Value), c.Minutes);
  }
  // Without an alarm no reminder is set, and neither reminder property is written.
  auto none = ServerEvent("DTSTART:20240115T090000Z\r\nSUMMARY:Call\r\n");
  const TSBinary id = ToOutlook(*none);
  EXPECT_FALSE(PropValueIsTrue(Prop(Calendar(), id, Tag(npReminderSet))));
  EXPECT_FALSE(HasProp(Calendar(), id, Tag(npReminderTime)));
  EXPECT_FALSE(HasProp(Calendar(), id, Tag(npReminderMinBefore)));
}

TEST_F(AppointmentMapping, PrivacyBusyStatusAndCategories) {
  auto event = ServerEvent(
      "DTSTART:20240115T090000Z\r\nSUMMARY:Trip\r\nCLASS:PRIVATE\r\nCATEGORIES:Business Trip,Home\r\n");
  const std::string text = event->iCal();
  const TSBinary id = ToOutlook(*event);
  // CLASS:PRIVATE sets Outlook's private flag and a sensitivity of 2, with busy status 2 expected,
  // and the categories split at the comma.
  EXPECT_TRUE(PropValueIsTrue(Prop(Calendar(), id, Tag(npPrivate))));
  EXPECT_EQ(std::get<int32_t>(Prop(Calendar(), id, PR_SENSITIVITY).Value), 2);
  EXPECT_EQ(std::get<int32_t>(Prop(Calendar(), id, Tag(npAppBusyStatus)).Value), 2);
  EXPECT_EQ(std::get<std::vector<std::string>>(Prop(Calendar(), id, Tag(npCategories)).Value),
            (std::vector<std::string>{"Business Trip", "Home"}));
  CopyAppointmentToEvent(Store(), Calendar(), id, *event);
  // Copying back writes the same lines.
  EXPECT_EQ(LineDiff(text, event->iCal()), "");

  // CONFIDENTIAL is private to Outlook and stays while Outlook says so; no CLASS stays none.
  auto confidential = ServerEvent("DTSTART:20240115T090000Z\r\nSUMMARY:Trip\r\nCLASS:CONFIDENTIAL\r\n");
  const TSBinary secret = ToOutlook(*confidential);
  EXPECT_TRUE(PropValueIsTrue(Prop(Calendar(), secret, Tag(npPrivate))));
  // While Outlook keeps the item private, CONFIDENTIAL is not reduced to PRIVATE.
  CopyAppointmentToEvent(Store(), Calendar(), secret, *confidential);
  EXPECT_TRUE(HasLine(*confidential, "CLASS:CONFIDENTIAL"));
  auto open = ServerEvent("DTSTART:20240115T090000Z\r\nSUMMARY:Trip\r\n");
  const TSBinary openID = ToOutlook(*open);
  // No CLASS gives sensitivity 0 and no private flag, and copying back writes no CLASS.
  EXPECT_EQ(std::get<int32_t>(Prop(Calendar(), openID, PR_SENSITIVITY).Value), 0);
  EXPECT_FALSE(PropValueIsTrue(Prop(Calendar(), openID, Tag(npPrivate))));
  // Categories holding a comma and quotes exercise the escaping.
  EditItem(Calendar(), openID, [&](TMAPIProps& props) {
    TStringList categories;
    categories.Add("With space");
    categories.Add("a, \"b\"");
    props.SetProp(Tag(npCategories), categories);
  });
  CopyAppointmentToEvent(Store(), Calendar(), openID, *open);
  EXPECT_EQ(open->iCal().find("CLASS"), std::string::npos);
  // The comma inside a category is escaped with a backslash so it is not read as a separator; the
  // quotes stay as they are.
  EXPECT_TRUE(HasLine(*open, "CATEGORIES:With space,a\\, \"b\"")) << open->iCal();
  // Read back into Outlook, the escaped line gives the same two categories.
  const TSBinary back = ToOutlook(*ServerItem<TCDEvent>(open->iCal()));
  EXPECT_EQ(std::get<std::vector<std::string>>(Prop(Calendar(), back, Tag(npCategories)).Value),
            (std::vector<std::string>{"With space", "a, \"b\""}));
  // Marking the item private in Outlook now adds CLASS:PRIVATE.
  EditItem(Calendar(), openID, [&](TMAPIProps& props) { props.SetProp(Tag(npPrivate), true); });
  CopyAppointmentToEvent(Store(), Calendar(), openID, *open);
  EXPECT_TRUE(HasLine(*open, "CLASS:PRIVATE"));
}

// Pairing needs an event rather than a task, the title in exact case, and start and end equal to
// the millisecond.
TEST_F(AppointmentMapping, SameNeedsTheKindTitleAndTimesToTheMillisecond) {
  const TSBinary id = NewAppointment(At(2024, 1, 15, 9), At(2024, 1, 15, 10), "Call");
  auto event = ServerEvent("DTSTART:20240115T090000Z\r\nDTEND:20240115T100000Z\r\nSUMMARY:Call\r\n");
  EXPECT_TRUE(Same(id, *event));
  auto task = ServerTask("DTSTART:20240115T090000Z\r\nDUE:20240115T100000Z\r\nSUMMARY:Call\r\n");
  EXPECT_FALSE(Same(id, *task));
  auto other = ServerEvent("DTSTART:20240115T090000Z\r\nDTEND:20240115T100000Z\r\nSUMMARY:call\r\n");
  EXPECT_FALSE(Same(id, *other));
  // These mismatches are refused without writing to the log.
  EXPECT_EQ(SyncLogText(), "");

  TCompareInfo info;
  ReadAppointmentCompareInfo(Store(), Calendar(), id, info);
  // One millisecond later on the end alone is enough to refuse the pair.
  info.EndTime = IncMilliSecond(info.EndTime, 1);
  EXPECT_FALSE(SameCalendarItem(info, *event));
  const std::string log = SyncLogText();
  // The log shows times with milliseconds, so a one-millisecond difference is visible:
  // 10:00:00.001 against 10:00:00.000.
  EXPECT_THAT(log, HasSubstr("09:00:00.000\r\n"));
  EXPECT_THAT(log, HasSubstr("10:00:00.001\r\n"));
  EXPECT_THAT(log, HasSubstr("10:00:00.000\r\n"));
}

TEST_F(AppointmentMapping, AFailedCopyIsLoggedAndRaisedWithTheEvent) {
  auto event = ServerEvent("DTSTART:20240115T090000Z\r\nSUMMARY:Lost\r\n");
  // An ID that no appointment in the folder has, so both copies fail.
  const TSBinary missing = IDOf("00000000DEADBEEF");
  try {
    CopyAppointmentToEvent(Store(), Calendar(), missing, *event);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_THAT(e.what(), HasSubstr("Mapi Error: "));
    // The event's SUMMARY is appended after CR LF to the error text.
    EXPECT_THAT(e.what(), ::testing::EndsWith("\r\nEvent: Lost"));
  }
  // The failed event is not marked for storing.
  EXPECT_FALSE(event->ToStore());
  // The other direction fails too.
  EXPECT_THROW(CopyEventToAppointment(*event, Store(), Calendar(), &missing), Exception);
  EXPECT_THAT(SyncLogText(), HasSubstr("Error: Mapi Error: "));
}

}  // namespace
}  // namespace qb::testing
