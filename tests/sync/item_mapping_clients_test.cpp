// Items other clients wrote, copied to Outlook and back: every line the mapping does not cover,
// and every covered line Outlook did not change, stays as the client wrote it.

#include <gtest/gtest.h>

#include "sync/item_mapping.h"
#include "tests/sync/item_mapping_support.h"
#include "tests/sync/mapping_fixture.h"

namespace qb::testing {
namespace {

using namespace mapi;

// Loads fixture files as tasks or events by their text, and routes each step to the task or
// appointment functions and the folder that match the item's type.
class ClientItemMapping : public MappingFixture {
 protected:
  // The fixture as the server would hand it over, and the Outlook item copied from it.
  std::unique_ptr<TCDItem> Fetch(const std::string& Name) {
    // Any text containing BEGIN:VTODO is treated as a task; everything else is treated as an
    // event.
    const std::string text = SourceFile("tests/caldav/data/items/" + Name);
    if (text.find("BEGIN:VTODO") != std::string::npos) return ServerItem<TCDTask>(text);
    return ServerItem<TCDEvent>(text);
  }
  std::shared_ptr<IMAPIFolder> FolderOf(TCDItem& Item) const {
    return Folder(dynamic_cast<TCDTask*>(&Item) != nullptr ? olFolderTasks : olFolderCalendar);
  }
  TSBinary ToOutlook(TCDItem& Item) {
    // A null ID makes a new Outlook item each time.
    if (auto* task = dynamic_cast<TCDTask*>(&Item)) return IDOf(CopyCDTaskToTask(*task, Store(), FolderOf(Item), nullptr));
    return IDOf(CopyEventToAppointment(dynamic_cast<TCDEvent&>(Item), Store(), FolderOf(Item), nullptr));
  }
  void FromOutlook(const TSBinary& ID, TCDItem& Item) {
    // Copies back into the item that was fetched, so lines the mapping does not cover can be kept.
    if (auto* task = dynamic_cast<TCDTask*>(&Item)) CopyTaskToCDTask(Store(), FolderOf(Item), ID, *task);
    else CopyAppointmentToEvent(Store(), FolderOf(Item), ID, dynamic_cast<TCDEvent&>(Item));
  }
  bool Same(const TSBinary& ID, TCDItem& Item) {
    TCompareInfo info;
    if (dynamic_cast<TCDTask*>(&Item) != nullptr) ReadTaskCompareInfo(Store(), FolderOf(Item), ID, info);
    else ReadAppointmentCompareInfo(Store(), FolderOf(Item), ID, info);
    return SameCalendarItem(info, Item);
  }
};

// Each file is another client's output, and every test runs on all six.
const char* const kFixtures[] = {
    "apple_allday_birthday.ics",   "apple_series_with_override.ics", "davx5_midnight_event.ics",
    "google_recurring_with_exceptions.ics", "outlook_export.ics",    "thunderbird_task.ics",
};

TEST_F(ClientItemMapping, UneditedItemComesBackUnchanged) {
  // The result must not depend on the local zone: this test uses Berlin and the next uses New
  // York.
  ScopedLocalZone local("Europe/Berlin");
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    auto item = Fetch(name);
    const std::string text = item->iCal();
    const TSBinary id = ToOutlook(*item);
    EXPECT_TRUE(Same(id, *item));
    FromOutlook(id, *item);
    EXPECT_EQ(LineDiff(text, item->iCal()), "");
    // Unlike a failed copy, a successful round trip leaves the item marked for storing.
    EXPECT_TRUE(item->ToStore());
  }
}

TEST_F(ClientItemMapping, AnOutlookEditChangesOnlyItsLine) {
  ScopedLocalZone local("America/New_York");
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    auto item = Fetch(name);
    const std::string text = item->iCal();
    const TSBinary id = ToOutlook(*item);
    EditItem(FolderOf(*item), id, [](TMAPIProps& props) { props.SetProp(PR_SUBJECT_W, "Renamed in Outlook"); });
    FromOutlook(id, *item);
    EXPECT_EQ(item->Title(), "Renamed in Outlook");
    const std::string diff = LineDiff(text, item->iCal());
    // Each diff line starts with + or -, so the name is compared from pos + 1. Each such line ends
    // with '\n', so after the last one pos equals diff.size() and the loop ends.
    for (size_t pos = 0; pos < diff.size(); pos = diff.find('\n', pos) + 1)
      EXPECT_EQ(diff.compare(pos + 1, 7, "SUMMARY"), 0) << diff;
  }
}

}  // namespace
}  // namespace qb::testing
