#include "sync/categories_text.h"

namespace qb {

namespace {

bool IsBlank(char C) { return static_cast<unsigned char>(C) <= ' '; }

}  // namespace

std::string CategoriesToCommaText(const TStringList& Categories) {
  std::string text;
  for (int i = 0; i < Categories.Count(); ++i) {
    const std::string& item = Categories.Strings(i);
    if (i > 0) text += ',';
    if (item.find_first_of(",\"") == std::string::npos) {
      text += item;
      continue;
    }
    text += '"';
    for (char c : item) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

void CommaTextToCategories(std::string_view Text, TStringList& Categories) {
  size_t p = 0;
  const size_t n = Text.size();
  auto skipBlanks = [&] {
    while (p < n && IsBlank(Text[p])) ++p;
  };
  skipBlanks();
  while (p < n) {
    std::string item;
    if (Text[p] == '"') {
      for (++p; p < n; ++p) {
        if (Text[p] == '"') {
          if (p + 1 < n && Text[p + 1] == '"') {
            ++p;
          } else {
            ++p;
            break;
          }
        }
        item += Text[p];
      }
    } else {
      const size_t start = p;
      while (p < n && Text[p] != ',') ++p;
      size_t end = p;
      while (end > start && IsBlank(Text[end - 1])) --end;
      item.assign(Text.substr(start, end - start));
    }
    Categories.Add(std::move(item));
    skipBlanks();
    if (p < n && Text[p] == ',') {
      ++p;
      skipBlanks();
      if (p == n) Categories.Add("");
    }
  }
}

}  // namespace qb
