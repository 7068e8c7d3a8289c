#include "platform/rtl/string_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>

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

// The reading as plainly as it can be put, one character at a time: the list's own reading
// takes runs, and must read every text as this one does.
std::vector<std::string> ReadDelimitedPlainly(std::string_view text, char delimiter, char quote, bool strict) {
  std::vector<std::string> items;
  size_t p = 0;
  const auto blank = [](char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; };
  const auto skipBlanks = [&] {
    while (!strict && p < text.size() && blank(text[p])) ++p;
  };
  skipBlanks();
  while (p < text.size()) {
    std::string item;
    if (text[p] == quote) {
      for (++p; p < text.size(); ++p) {
        if (text[p] != quote) {
          item += text[p];
        } else if (p + 1 < text.size() && text[p + 1] == quote) {
          item += quote;
          ++p;
        } else {
          ++p;
          break;
        }
      }
    } else {
      while (p < text.size() && text[p] != delimiter && (strict || !blank(text[p]))) item += text[p++];
    }
    items.push_back(item);
    skipBlanks();
    if (p < text.size() && text[p] == delimiter) {
      if (p + 1 == text.size()) items.emplace_back();
      ++p;
      skipBlanks();
    }
  }
  return items;
}

// Texts as files and hands leave them: quotes doubled, unpaired, at either end, blanks and
// delimiters inside and outside quotes, a zero byte, non-ASCII; each read as the plain reading
// reads it, with either delimiter and strictness, and a seeded sweep of random texts besides.
TEST(StringList, DelimitedTextReadingTakesRunsAsThePlainReadingTakesCharacters) {
  std::vector<std::string> texts = {
      "", "\"", "\"\"", "\"\"\"", "\"\"\"\"", "|", "||", "a|", "|a", "\"a", "a\"", "\"a\"b|c", "\"a\"\"",
      "\"a\"\"b\"", "\" a | b \" | c ", "\"x,\"\"y\"\"\"|\"\"", "\"\"\"\"|\"a\"\"\"\"b\"\" \"",
      "\"0001,a.ics,1,\"\"e|1\"\"\"|\"0002,b.ics\"", "\t\"q\"\t|\r\n", std::string("a\0b|\"\0\"", 8),
      "\"w\xC3\xB6rd\"|\xE2\x82\xAC", "\"" + std::string(100000, 'x') + "\"\"" + std::string(3, 'y') + "\"",
  };
  std::mt19937 random(29);
  const std::string alphabet = std::string("ab \"|,\t\r\n\xC3\xB6", 11) + '\0';
  for (int i = 0; i < 3000; ++i) {
    std::string text(random() % 24, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  for (const std::string& text : texts)
    for (const char delimiter : {'|', ','})
      for (const bool strict : {false, true}) {
        SCOPED_TRACE(testing::Message() << "\"" << text.substr(0, 60) << "\" " << delimiter << " " << strict);
        TStringList list;
        list.Delimiter = delimiter;
        list.StrictDelimiter = strict;
        list.SetDelimitedText(text);
        ASSERT_EQ(list.ToVector(), ReadDelimitedPlainly(text, delimiter, '"', strict));
      }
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
