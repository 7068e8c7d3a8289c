/*
 * Tests the mapping of tasks between server iCalendar text and Outlook task items in the fixture's
 * task folder. The fixture wraps the copy functions: NewTask makes an Outlook task directly,
 * ToOutlook copies a server task into the folder, ToServer copies an Outlook task into a new
 * server task, and Same compares a stored item's compare info with a server item. The tests cover
 * round trips, tasks without dates, completion, priority against importance, reminders, and the
 * error a failed copy raises.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "caldav/recurrence_pattern.h"
#include "foundation/time_conversions.h"
#include "sync/item_mapping.h"
#include "tests/sync/item_mapping_support.h"
#include "tests/sync/mapping_fixture.h"

namespace qb::testing {
namespace {

using namespace mapi;

class TaskMapping : public MappingFixture {
 protected:
  std::shared_ptr<IMAPIFolder> Tasks() const { return Folder(olFolderTasks); }

  // More runs after the class and subject are set, so a test can add properties or override these
  // two.
  TSBinary NewTask(const std::string& Title, const std::function<void(TMAPIProps&)>& More = {}) {
    return NewItem(Tasks(), [&](TMAPIProps& props) {
      props.SetProp(PR_MESSAGE_CLASS_W, "IPM.Task");
      props.SetProp(PR_SUBJECT_W, Title);
      if (More) More(props);
    });
  }
  // ID, when given, is passed on to CopyCDTaskToTask; the ID of the item it returns is read back
  // with IDOf.
  TSBinary ToOutlook(TCDTask& Task, const TSBinary* ID = nullptr) {
    return IDOf(CopyCDTaskToTask(Task, Store(), Tasks(), ID));
  }
  // Each call builds a fresh TCDTask, so nothing from an earlier server task carries into the
  // result.
  std::unique_ptr<TCDTask> ToServer(const TSBinary& ID) {
    auto task = std::make_unique<TCDTask>(nullptr);
    CopyTaskToCDTask(Store(), Tasks(), ID, *task);
    return task;
  }
  // The comparison reads the item's compare info from the store, not the item as copied in memory.
  bool Same(const TSBinary& ID, const TCDItem& Item) {
    TCompareInfo info;
    ReadTaskCompareInfo(Store(), Tasks(), ID, info);
    return SameCalendarItem(info, Item);
  }
  SPropValue Get(const TSBinary& ID, uint32_t Tag) { return Prop(Tasks(), ID, Tag); }
};

TEST_F(TaskMapping, EveryCopyComparesEqualToItsSource) {
  // The machine zone differs from both UTC and the Vienna zone of one case, so each date must be
  // converted by its own zone.
  ScopedLocalZone local("America/Los_Angeles");
  const char* cases[] = {
      "",
      "DTSTART;VALUE=DATE:20240210\r\n",
      "DUE;VALUE=DATE:20240229\r\n",
      "DTSTART;VALUE=DATE:20240210\r\nDUE;VALUE=DATE:20240229\r\n",
      "DTSTART;TZID=Europe/Vienna:20240210T090000\r\nDUE;TZID=Europe/Vienna:20240229T170000\r\n",
      "DUE:20240229T170000Z\r\n",
      "DTSTART;VALUE=DATE:20240205\r\nRRULE:FREQ=WEEKLY;COUNT=4;INTERVAL=1;BYDAY=MO\r\n",
      "DUE;VALUE=DATE:20240131\r\nRRULE:FREQ=MONTHLY;UNTIL=20241231;INTERVAL=1;BYMONTHDAY=31\r\n",
  };
  // Each case is checked three ways: compare after the first copy, copy back over the source and
  // expect its text unchanged line for line, then copy into a new task and compare again; a
  // recurring case must stay recurring.
  for (const char* lines : cases) {
    SCOPED_TRACE(lines);
    auto task = ServerTask(std::string(lines) + "SUMMARY:File taxes\r\n");
    const std::string text = task->iCal();
    const TSBinary id = ToOutlook(*task);
    EXPECT_TRUE(Same(id, *task));
    CopyTaskToCDTask(Store(), Tasks(), id, *task);
    EXPECT_EQ(LineDiff(text, task->iCal()), "");
    auto created = ToServer(id);
    EXPECT_TRUE(Same(id, *created)) << created->iCal();
    EXPECT_EQ(created->RepeatRule().empty(), task->RepeatRule().empty());
  }
}

TEST_F(TaskMapping, TaskWithoutDatesHasNone) {
  const TSBinary id = NewTask("Someday");
  auto task = ToServer(id);
  // A task without dates must gain neither DTSTART nor DUE going to the server, nor date
  // properties coming back.
  EXPECT_EQ(task->iCal().find("DTSTART"), std::string::npos);
  EXPECT_EQ(task->iCal().find("DUE"), std::string::npos);
  EXPECT_TRUE(Same(id, *task));
  const TSBinary copy = ToOutlook(*task);
  EXPECT_FALSE(HasProp(Tasks(), copy, Tag(npTaskStartDate)));
  EXPECT_FALSE(HasProp(Tasks(), copy, Tag(npTaskDueDate)));
  EXPECT_TRUE(Same(copy, *task));
}

TEST_F(TaskMapping, CompletionBothWays) {
  auto done = ServerTask("SUMMARY:Done\r\nSTATUS:COMPLETED\r\nCOMPLETED:20240110T081500Z\r\n");
  const std::string text = done->iCal();
  const TSBinary id = ToOutlook(*done);
  // A completed server task gives status 2, percent 1.0 and the complete flag together.
  EXPECT_EQ(std::get<int32_t>(Get(id, Tag(npTaskStatus)).Value), 2);
  EXPECT_EQ(std::get<double>(Get(id, Tag(npTaskPercentCompl)).Value), 1.0);
  EXPECT_TRUE(PropValueIsTrue(Get(id, Tag(npTaskComplete))));
  EXPECT_TRUE(ToServer(id)->Completed());
  // Still completed: the completion time stays as the server has it.
  CopyTaskToCDTask(Store(), Tasks(), id, *done);
  EXPECT_EQ(LineDiff(text, done->iCal()), "");

  auto open = ServerTask("SUMMARY:Open\r\nSTATUS:IN-PROCESS\r\nPERCENT-COMPLETE:40\r\n");
  const TSBinary openID = ToOutlook(*open);
  // An in-process task at 40 percent gives status 0 and no percent property at all.
  EXPECT_EQ(std::get<int32_t>(Get(openID, Tag(npTaskStatus)).Value), 0);
  EXPECT_FALSE(HasProp(Tasks(), openID, Tag(npTaskPercentCompl)));
  EXPECT_FALSE(PropValueIsTrue(Get(openID, Tag(npTaskComplete))));
  EXPECT_FALSE(ToServer(openID)->Completed());
}

TEST_F(TaskMapping, PriorityAndImportance) {
  const struct {
    int Priority;
    int Importance;
  } toOutlook[] = {{0, 1}, {1, 2}, {4, 2}, {5, 1}, {6, 0}, {9, 0}};
  for (const auto& c : toOutlook) {
    SCOPED_TRACE(c.Priority);
    auto task = ServerTask("SUMMARY:T\r\nPRIORITY:" + std::to_string(c.Priority) + "\r\n");
    EXPECT_EQ(std::get<int32_t>(Get(ToOutlook(*task), PR_IMPORTANCE).Value), c.Importance);
  }
  const struct {
    int Importance;  // -1: none
    int Priority;
  } toServer[] = {{0, 9}, {1, 5}, {2, 1}, {-1, 5}};
  for (const auto& c : toServer) {
    SCOPED_TRACE(c.Importance);
    const TSBinary id = NewTask("T", [&](TMAPIProps& props) {
      if (c.Importance >= 0) props.SetProp(PR_IMPORTANCE, c.Importance);
    });
    EXPECT_EQ(ToServer(id)->Priority(), c.Priority);
  }
  // Outlook's high is the server's 1 to 4: a 3 stays a 3.
  const TSBinary high = NewTask("T", [&](TMAPIProps& props) { props.SetProp(PR_IMPORTANCE, 2); });
  auto three = ServerTask("SUMMARY:T\r\nPRIORITY:3\r\n");
  // Copying high importance onto a task with priority 3 keeps that 3, as 3 already lies in the
  // range high maps to.
  CopyTaskToCDTask(Store(), Tasks(), high, *three);
  EXPECT_TRUE(HasLine(*three, "PRIORITY:3"));
}

// A task's dates are local dates: a reminder counts from the start's local midnight in UTC.
TEST_F(TaskMapping, ReminderOfATaskWithAndWithoutStart) {
  ScopedLocalZone local("Europe/Berlin");
  // Start 2024-01-10 at Berlin midnight is 2024-01-09 23:00 UTC, 30 minutes earlier 22:30; 09:00
  // Vienna is 08:00 UTC, giving 07:30.
  const struct {
    const char* Name;
    const char* Lines;
    bool HasTime;
    TDateTime Time;
    bool HasMinutes;
    int Minutes;
  } cases[] = {
      {"start date", "DTSTART;VALUE=DATE:20240110\r\nBEGIN:VALARM\r\nTRIGGER:-PT30M\r\nEND:VALARM\r\n", true,
       At(2024, 1, 9, 22, 30), true, 30},
      {"zoned start", "DTSTART;TZID=Europe/Vienna:20240110T090000\r\nBEGIN:VALARM\r\nTRIGGER:-PT30M\r\nEND:VALARM\r\n",
       true, At(2024, 1, 10, 7, 30), true, 30},
      {"no start, relative", "DUE;VALUE=DATE:20240110\r\nBEGIN:VALARM\r\nTRIGGER:-PT30M\r\nEND:VALARM\r\n", false, 0,
       true, 30},
      {"no start, a moment",
       "DUE;VALUE=DATE:20240110\r\nBEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20240109T170000Z\r\nEND:VALARM\r\n", true,
       At(2024, 1, 9, 17), false, 0},
  };
  // Without a start, a relative trigger keeps only its minutes and sets no time, while an absolute
  // trigger sets the time and no minutes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto task = ServerTask(std::string(c.Lines) + "SUMMARY:Call back\r\n");
    const TSBinary id = ToOutlook(*task);
    EXPECT_TRUE(PropValueIsTrue(Get(id, Tag(npReminderSet))));
    EXPECT_EQ(HasProp(Tasks(), id, Tag(npReminderTime)), c.HasTime);
    if (c.HasTime) {
      EXPECT_EQ(PropValueToUTCTime(Get(id, Tag(npReminderTime))), c.Time);
    }
    EXPECT_EQ(HasProp(Tasks(), id, Tag(npReminderMinBefore)), c.HasMinutes);
    if (c.HasMinutes) {
      EXPECT_EQ(std::get<int32_t>(Get(id, Tag(npReminderMinBefore)).Value), c.Minutes);
    }
  }
  // A task without a VALARM must arrive with the reminder flag not set.
  auto none = ServerTask("SUMMARY:No reminder\r\n");
  const TSBinary id = ToOutlook(*none);
  EXPECT_FALSE(PropValueIsTrue(Get(id, Tag(npReminderSet))));
}

TEST_F(TaskMapping, AFailedCopyNamesTheTask) {
  auto task = ServerTask("SUMMARY:Lost task\r\n");
  // An ID naming no item in the folder makes the copy throw.
  const TSBinary missing = IDOf("00000000DEADBEEF");
  try {
    CopyTaskToCDTask(Store(), Tasks(), missing, *task);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // The message ends with a line naming the task by its summary, and the sync log also gets a
    // MAPI error line.
    EXPECT_THAT(e.what(), ::testing::EndsWith("\r\nTask: Lost task"));
  }
  EXPECT_THAT(SyncLogText(), ::testing::HasSubstr("Error: Mapi Error: "));
}

}  // namespace
}  // namespace qb::testing
