#pragma once
// What the synchronisation makes of a server item's recurrence on its way through Outlook and
// back: the rule read into the model, stored as Outlook's recurrence pattern, read back from the
// pattern and written as RRULE text, all counted from the same start.

#include <string>

#include "caldav/recurrence_pattern.h"
#include "caldav/recurrence_rule.h"

namespace qb::test {

inline std::string RuleThroughOutlook(const std::string& rule, const TRuleStart& start) {
  TRepeatInfo server;
  server.SetStartDate(start.Time);
  ParseRepeatRule(rule, server, start);
  const TRecurrenceBlob blob =
      WriteRecurrenceBlob(SaveToRecurrenceData(server, start.Time, server.EndDate() + TimeOf(start.Time), 1.0 / 24));
  TRepeatInfo outlook;
  outlook.SetStartDate(start.Time);
  LoadFromRecurrenceData(ReadRecurrenceBlob(blob), outlook);
  return FormatRepeatRule(outlook, false, start);
}

}  // namespace qb::test
