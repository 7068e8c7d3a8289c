#include "platform/mapi/prop_id_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb::mapi {
namespace {

std::vector<ULONG> Ids(const PropIdSet& set) { return {set.begin(), set.end()}; }

// Each step is "+id" (insert) or "-id" (erase); the set must then hold `after`, in order.
TEST(PropIdSetTest, InsertsAndErasesInAnyOrderKeepOneSortedCopyOfEachId) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::vector<ULONG> after;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"ascending", {"+1", "+2", "+0x8000"}, {1, 2, 0x8000}},
      {"descending and in between", {"+0xFFFE", "+3", "+0x3007", "+0"}, {0, 3, 0x3007, 0xFFFE}},
      {"a repeated insert is kept once", {"+5", "+5", "+2", "+5"}, {2, 5}},
      {"erasing a missing id changes nothing", {"-4", "+5", "-4", "-6", "-0"}, {5}},
      {"first, middle and last erased", {"+1", "+2", "+3", "+4", "+5", "-1", "-3", "-5"}, {2, 4}},
      {"erased then inserted again", {"+7", "-7", "+7"}, {7}},
      {"everything erased", {"+9", "+8", "-8", "-9"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PropIdSet set;
    for (const std::string& step : c.steps) {
      ULONG id = static_cast<ULONG>(std::stoul(step.substr(1), nullptr, 0));
      if (step[0] == '+') {
        set.insert(id);
        EXPECT_TRUE(set.contains(id)) << step;
      } else {
        set.erase(id);
        EXPECT_FALSE(set.contains(id)) << step;
      }
    }
    EXPECT_EQ(Ids(set), c.after);
    EXPECT_EQ(set.size(), c.after.size());
    for (ULONG id : c.after) EXPECT_TRUE(set.contains(id)) << id;
    set.clear();
    EXPECT_EQ(set.size(), 0u);
    EXPECT_FALSE(set.contains(c.after.empty() ? 0 : c.after[0]));
  }
}

}  // namespace
}  // namespace qb::mapi
