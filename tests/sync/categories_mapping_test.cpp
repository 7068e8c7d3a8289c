#include "sync/categories_text.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(CategoriesText, OutlookListAndCommaText) {
  const struct {
    std::vector<std::string> Outlook;
    const char* Text;
  } cases[] = {
      {{"Work", "Home"}, "Work,Home"},
      {{"Business Trip", "Home"}, "\"Business Trip\",Home"},
      {{"a, \"b\"", "c"}, "\"a, \"\"b\"\"\",c"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(CategoriesCommaText({mapi::PROP_TAG(mapi::PT_MV_UNICODE, 0x8001), c.Outlook}), c.Text);
    EXPECT_EQ(CommaTextCategories(c.Text).ToVector(), c.Outlook);
  }
  // A comma followed by a blank separates two items; an item written without quotes ends at a
  // blank. No list at all gives no categories.
  EXPECT_EQ(CommaTextCategories("Work, Home").ToVector(), (std::vector<std::string>{"Work", "Home"}));
  EXPECT_EQ(CommaTextCategories("Business Trip").ToVector(), (std::vector<std::string>{"Business", "Trip"}));
  EXPECT_EQ(CategoriesCommaText(mapi::SPropValue::Error(mapi::PROP_TAG(mapi::PT_MV_UNICODE, 0x8001), 0)), "");
}

}  // namespace
}  // namespace qb
