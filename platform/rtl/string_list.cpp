#include "platform/rtl/string_list.h"

#include <algorithm>
#include <array>

#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace qb {
namespace {
bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }
}  // namespace

TStringList::TStringList(const TStringList& other)
    : Delimiter(other.Delimiter),
      QuoteChar(other.QuoteChar),
      NameValueSeparator(other.NameValueSeparator),
      StrictDelimiter(other.StrictDelimiter),
      CaseSensitive(other.CaseSensitive),
      Duplicates(other.Duplicates),
      items_(other.items_),
      sorted_(other.sorted_) {}

TStringList& TStringList::operator=(const TStringList& other) {
  if (this != &other) Assign(other);
  return *this;
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
}

void TStringList::Changed() {
  if (updateCount_ > 0) {
    changedInUpdate_ = true;
    return;
  }
  if (OnChange) OnChange();
}

void TStringList::BeginUpdate() { ++updateCount_; }

void TStringList::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0 && changedInUpdate_) {
    changedInUpdate_ = false;
    if (OnChange) OnChange();
  }
}

int TStringList::Compare(std::string_view a, std::string_view b) const {
  return CaseSensitive ? a.compare(b) : CompareText(a, b);
}

const std::string& TStringList::Strings(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].Str;
}

void TStringList::SetString(int index, std::string value) {
  CheckIndex(index);
  items_[static_cast<size_t>(index)].Str = std::move(value);
  Changed();
}

const std::shared_ptr<TObject>& TStringList::Objects(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].Obj;
}

void TStringList::SetObject(int index, std::shared_ptr<TObject> object) {
  CheckIndex(index);
  items_[static_cast<size_t>(index)].Obj = std::move(object);
  Changed();
}

int TStringList::Add(std::string value) { return AddObject(std::move(value), nullptr); }

int TStringList::AddObject(std::string value, std::shared_ptr<TObject> object) {
  int index = Count();
  if (sorted_) {
    if (Find(value, index)) {
      if (Duplicates == TDuplicates::dupIgnore) return index;
      if (Duplicates == TDuplicates::dupError) throw EListError("String list does not allow duplicates");
    }
  }
  items_.insert(items_.begin() + index, Item{std::move(value), std::move(object)});
  Changed();
  return index;
}

void TStringList::Insert(int index, std::string value, std::shared_ptr<TObject> object) {
  if (sorted_) throw EListError("Operation not allowed on sorted list");
  if (index < 0 || index > Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
  items_.insert(items_.begin() + index, Item{std::move(value), std::move(object)});
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  items_.clear();
  Changed();
}

void TStringList::Assign(const TStringList& other) {
  BeginUpdate();
  items_ = other.items_;
  Delimiter = other.Delimiter;
  QuoteChar = other.QuoteChar;
  NameValueSeparator = other.NameValueSeparator;
  StrictDelimiter = other.StrictDelimiter;
  CaseSensitive = other.CaseSensitive;
  Duplicates = other.Duplicates;
  sorted_ = other.sorted_;
  Changed();
  EndUpdate();
}

int TStringList::IndexOf(std::string_view value) const {
  if (sorted_) {
    int index;
    return Find(value, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (Compare(items_[static_cast<size_t>(i)].Str, value) == 0) return i;
  return -1;
}

int TStringList::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].Obj.get() == object) return i;
  return -1;
}

int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& s = items_[static_cast<size_t>(i)].Str;
    size_t sep = s.find(NameValueSeparator);
    if (sep != std::string::npos && Compare(std::string_view(s).substr(0, sep), name) == 0) return i;
  }
  return -1;
}

std::string TStringList::Names(int index) const {
  const std::string& s = Strings(index);
  size_t sep = s.find(NameValueSeparator);
  return sep == std::string::npos ? std::string() : s.substr(0, sep);
}

std::string TStringList::ValueFromIndex(int index) const {
  const std::string& s = Strings(index);
  size_t sep = s.find(NameValueSeparator);
  return sep == std::string::npos ? std::string() : s.substr(sep + 1);
}

std::string TStringList::Values(std::string_view name) const {
  int index = IndexOfName(name);
  return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  int index = IndexOfName(name);
  std::string line = std::string(name) + NameValueSeparator + std::string(value);
  if (value.empty()) {
    if (index >= 0) Delete(index);
  } else if (index >= 0) {
    SetString(index, std::move(line));
  } else {
    Add(std::move(line));
  }
}

std::string TStringList::Text() const {
  std::string out;
  for (const auto& item : items_) {
    out += item.Str;
    out += "\r\n";
  }
  return out;
}

void TStringList::SetText(std::string_view text) {
  BeginUpdate();
  Clear();
  ForEachLine(text, [this](std::string_view line) { Add(std::string(line)); });
  EndUpdate();
}

std::string TStringList::DelimitedText() const {
  if (Count() == 1 && items_[0].Str.empty()) return std::string(2, QuoteChar);
  // The bytes that make an item quoted.
  std::array<bool, 256> quoted{};
  quoted[static_cast<unsigned char>(Delimiter)] = quoted[static_cast<unsigned char>(QuoteChar)] = true;
  for (int c = 1; c <= ' ' && !StrictDelimiter; ++c) quoted[c] = true;
  size_t size = items_.size();
  for (const Item& item : items_) size += item.Str.size() + 2;
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i) out += Delimiter;
    const std::string& s = items_[i].Str;
    bool quote = std::any_of(s.begin(), s.end(), [&](char c) { return quoted[static_cast<unsigned char>(c)]; });
    if (!quote) {
      out += s;
      continue;
    }
    out += QuoteChar;
    for (size_t from = 0; from < s.size();) {
      const size_t quoteAt = std::min(s.find(QuoteChar, from), s.size() - 1);
      out.append(s, from, quoteAt + 1 - from);
      if (s[quoteAt] == QuoteChar) out += QuoteChar;
      from = quoteAt + 1;
    }
    out += QuoteChar;
  }
  return out;
}

void TStringList::SetDelimitedText(std::string_view text) {
  BeginUpdate();
  Clear();
  size_t p = 0, n = text.size();
  auto skipBlanks = [&] {
    if (!StrictDelimiter)
      while (p < n && IsBlank(text[p])) ++p;
  };
  skipBlanks();
  while (p < n) {
    std::string item;
    if (text[p] == QuoteChar) {
      // Taken by runs up to the next quote character: a doubled one stands for itself, a single
      // one (or the end of the text) ends the item.
      ++p;
      while (p < n) {
        const size_t quote = std::min(text.find(QuoteChar, p), n);
        item.append(text, p, quote - p);
        p = quote + 1;
        if (p < n && text[p] == QuoteChar) {
          item += QuoteChar;
          ++p;
          continue;
        }
        break;
      }
      p = std::min(p, n);
    } else {
      size_t start = p;
      while (p < n && text[p] != Delimiter && (StrictDelimiter || !IsBlank(text[p]))) ++p;
      item.assign(text.substr(start, p - start));
    }
    Add(std::move(item));
    skipBlanks();
    if (p < n && text[p] == Delimiter) {
      if (p + 1 == n) Add(std::string());
      ++p;
      skipBlanks();
    }
  }
  EndUpdate();
}

std::string TStringList::CommaText() const {
  TStringList copy(*this);
  copy.Delimiter = ',';
  copy.QuoteChar = '"';
  copy.StrictDelimiter = false;
  return copy.DelimitedText();
}

void TStringList::SetSorted(bool sorted) {
  if (sorted && !sorted_) {
    sorted_ = true;
    Sort();
  }
  sorted_ = sorted;
}

bool TStringList::Find(std::string_view value, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = Compare(items_[static_cast<size_t>(mid)].Str, value);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (Duplicates != TDuplicates::dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TStringList::Sort() {
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const Item& a, const Item& b) { return Compare(a.Str, b.Str) < 0; });
  Changed();
}

std::vector<std::string> TStringList::ToVector() const {
  std::vector<std::string> out;
  out.reserve(items_.size());
  for (const auto& item : items_) out.push_back(item.Str);
  return out;
}

}  // namespace qb
