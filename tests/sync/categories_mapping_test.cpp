#include "sync/categories_text.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(CategoriesText, BothWays) {
  const struct {
    const char* Text;
    std::vector<std::string> Items;
  } cases[] = {
      {"Work,Home", {"Work", "Home"}},
      {"Business Trip,Home", {"Business Trip", "Home"}},
      {"\"a, \"\"b\"\"\",c", {"a, \"b\"", "c"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TStringList list;
    CommaTextToCategories(c.Text, list);
    EXPECT_EQ(list.ToVector(), c.Items);
    EXPECT_EQ(CategoriesToCommaText(list), c.Text);
  }
}

TEST(CategoriesText, ReadingSkipsBlanksAroundItems) {
  const struct {
    const char* Text;
    std::vector<std::string> Items;
  } cases[] = {
      {"  Work , Home ", {"Work", "Home"}},
      {"Work, Home", {"Work", "Home"}},
      {"Work,", {"Work", ""}},
      {"\"quoted, unclosed", {"quoted, unclosed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TStringList list;
    CommaTextToCategories(c.Text, list);
    EXPECT_EQ(list.ToVector(), c.Items);
  }
}

}  // namespace
}  // namespace qb
