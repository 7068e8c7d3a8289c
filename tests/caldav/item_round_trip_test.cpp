// Resources written by other clients come back from read -> edit one field -> write with every
// line that was not edited unchanged in meaning.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/caldav/item_round_trips.h"
#include "tests/caldav/item_test_support.h"

namespace qb {
namespace {

using namespace test;

TEST(ItemRoundTripTest, UneditedResourcesComeBackUnchangedInMeaning) {
  for (const char* fixture : {"apple_series_with_override.ics", "google_recurring_with_exceptions.ics",
                              "thunderbird_task.ics", "outlook_export.ics", "davx5_midnight_event.ics",
                              "apple_allday_birthday.ics", "exchange_display_name_tzid.ics",
                              "evolution_libical_tzid.ics", "apple_travel_alarm.ics"}) {
    SCOPED_TRACE(fixture);
    const std::string original = test::ReadFixture(fixture);
    const std::string written = ReadItem(original)->iCal();
    EXPECT_EQ(Components(written), Components(original));
    ExpectZonesComplete(written);
    // Read and written again, it stays the same in meaning (the X- lines swap their order).
    EXPECT_EQ(Components(ReadItem(written)->iCal()), Components(written));
  }
}

TEST(ItemRoundTripTest, OneEditChangesOnlyItsOwnLines) {
  for (const RoundTrip& trip : RoundTrips()) {
    SCOPED_TRACE(std::string(trip.fixture) + ", " + trip.edit);
    const std::string original = test::ReadFixture(trip.fixture);
    std::unique_ptr<TCDItem> item = ReadItem(original);
    trip.apply(*item);
    const std::string written = item->iCal();

    TComponents before = Components(original), after = Components(written);
    const std::string itemPath = ItemPath(original);
    const TComponents editedBefore = before;
    DropEdited(before, itemPath, trip.changed);
    DropEdited(after, itemPath, trip.changed);
    EXPECT_EQ(after, before);
    EXPECT_NE(Components(written), editedBefore) << "the edit did not reach the text";
    ExpectZonesComplete(written);
    trip.check(*ReadItem(written));
  }
}

TEST(ItemRoundTripTest, FixturesKeepWhatOtherClientsWrote) {
  // Spot checks on the parts most often lost: folded non-ASCII text, attachments whose base64
  // ends in "=", the end of the component after them, overridden occurrences.
  const std::string outlook = ReadItem(test::ReadFixture("outlook_export.ics"))->iCal();
  EXPECT_NE(outlook.find("dHp0ZW4gUXVhcnRhbHMgbWl0YnJpbmdlbi4gRGFua2UhIQ==\r\nEND:VEVENT\r\n"), std::string::npos);
  EXPECT_NE(outlook.find("DTSTART;TZID=\"W. Europe Standard Time\":20240215T140000\r\n"), std::string::npos);
  EXPECT_NE(outlook.find("\r\nTZID:W. Europe Standard Time\r\n"), std::string::npos);

  std::unique_ptr<TCDItem> google = ReadItem(test::ReadFixture("google_recurring_with_exceptions.ics"));
  EXPECT_EQ(google->Title(), "Stand-up ☕");
  EXPECT_NE(google->Description().find("– Fragen an Jörg."), std::string::npos);
  EXPECT_EQ(google->Categories(), "Arbeit,\"Team,intern\"");
  EXPECT_EQ(google->Location(), "Büro 3.14; Eingang Süd");

  std::unique_ptr<TCDItem> apple = ReadItem(test::ReadFixture("apple_series_with_override.ics"));
  EXPECT_EQ(apple->Title(), "Design sync");
  EXPECT_EQ(apple->RepeatRule(), "FREQ=WEEKLY;UNTIL=20240327T163000Z;BYDAY=WE");
  const std::vector<std::string> lines = test::Lines(apple->iCal());
  EXPECT_EQ(test::CountOf(lines, "BEGIN:VEVENT"), 2);
  EXPECT_EQ(test::CountOf(lines, "UID:3F2A9C41-7B0E-4D8A-9E55-1C6B2F0A77D3"), 2);
}

}  // namespace
}  // namespace qb
