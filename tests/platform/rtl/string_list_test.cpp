#include "platform/rtl/string_list.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"

namespace qb {
namespace {

TEST(StringList, DelimitedTextWriting) {
  struct Case {
    std::vector<std::string> items;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "", "b"}, "a||b"},
      {{"with blank", "x"}, "\"with blank\"|x"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"a|b"}, "\"a|b\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"\"", "a\"\"b\" ", "\"x,\"y\""}, "\"\"\"\"|\"a\"\"\"\"b\"\" \"|\"\"\"x,\"\"y\"\"\""},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.Delimiter = '|';
    for (const auto& s : c.items) list.Add(s);
    EXPECT_EQ(list.DelimitedText(), c.text);
    TStringList back;
    back.Delimiter = '|';
    back.SetDelimitedText(c.text);
    EXPECT_EQ(back.ToVector(), c.items) << c.text;
  }
}

TEST(StringList, DelimitedTextReadingSkipsBlanks) {
  TStringList list;
  list.Delimiter = '|';
  list.SetDelimitedText("  a b|\"c|d\" |e|");
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"a", "b", "c|d", "e", ""}));
}

TEST(StringList, SortedIgnoresCaseAndDuplicates) {
  TStringList list;
  list.SetSorted(true);
  list.Add("beta");
  list.Add("Alpha");
  EXPECT_EQ(list.Add("ALPHA"), 0);
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"Alpha", "beta"}));
  EXPECT_EQ(list.IndexOf("BETA"), 1);
}

TEST(StringList, NameValueLinesAndText) {
  TStringList list;
  list.SetText("URL=http://x/a=b\r\nLogin=me\nEmpty\r");
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Values("url"), "http://x/a=b");
  list.SetValue("Login", "");
  EXPECT_EQ(list.IndexOfName("Login"), -1);
  EXPECT_EQ(list.Text(), "URL=http://x/a=b\r\nEmpty\r\n");
  EXPECT_THROW(list.Strings(5), EListError);
}

TEST(StringList, TextSplitsAtEveryKindOfLineEnd) {
  struct TCase {
    const char* Text;
    std::vector<std::string> Lines;
  } cases[] = {
      {"a\rb\rc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\n\r\nb\n", {"a", "", "b"}},
      {"\r\nlong line without end", {"", "long line without end"}},
      {"x\ry\nz\r\nw", {"x", "y", "z", "w"}},
      {"", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Text)));
    TStringList list;
    list.SetText(c.Text);
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
    EXPECT_EQ(c.Lines, lines);
  }
}

TEST(StringList, OwnsObjectsAndNotifiesOncePerUpdate) {
  auto inner = std::make_shared<TStringList>();
  std::weak_ptr<TStringList> watch = inner;
  int changes = 0;
  TStringList list;
  list.OnChange = [&] { ++changes; };
  list.BeginUpdate();
  list.AddObject("x", std::move(inner));
  list.Add("y");
  list.EndUpdate();
  EXPECT_EQ(changes, 1);
  EXPECT_NE(list.ObjectAs<TStringList>(0), nullptr);
  list.Clear();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace qb
