#pragma once
// TStringList: an ordered list of strings, each with an optional object, in the manner the
// system uses it: name=value lines, delimited text with a quote character, optional sorting by
// text without regard to case, and a change event.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// The root of objects that lists carry; objects are shared, so a list entry keeps its object
// alive for as long as the entry exists.
class TObject {
 public:
  virtual ~TObject() = default;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TObject {
 public:
  TStringList() = default;
  TStringList(const TStringList& other);
  TStringList& operator=(const TStringList& other);

  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }

  // Index errors raise EListError "List index out of bounds (%d)".
  const std::string& Strings(int index) const;
  void SetString(int index, std::string value);
  const std::shared_ptr<TObject>& Objects(int index) const;
  void SetObject(int index, std::shared_ptr<TObject> object);
  template <typename T>
  T* ObjectAs(int index) const {
    return dynamic_cast<T*>(Objects(index).get());
  }

  // With Sorted on, Add places the text by order and, under dupIgnore, returns the index of an
  // equal text instead of adding it again.
  int Add(std::string value);
  int AddObject(std::string value, std::shared_ptr<TObject> object);
  void Insert(int index, std::string value, std::shared_ptr<TObject> object = nullptr);
  void Delete(int index);
  void Clear();
  void Assign(const TStringList& other);  // texts and objects (shared)

  int IndexOf(std::string_view value) const;
  int IndexOfObject(const TObject* object) const;

  // name=value lines (NameValueSeparator).
  int IndexOfName(std::string_view name) const;
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  std::string Values(std::string_view name) const;
  // An empty value removes the line; otherwise the line is replaced or added.
  void SetValue(std::string_view name, std::string_view value);

  // All lines, each followed by CR LF; setting splits at CR LF, CR or LF.
  std::string Text() const;
  void SetText(std::string_view text);

  // Delimited text: items joined by Delimiter; an item holding the delimiter, the quote character
  // or (unless StrictDelimiter) any character from U+0001 to the space is quoted, inner quotes
  // doubled; a list of one empty item is two quote characters. Reading skips such characters
  // around unquoted items unless StrictDelimiter.
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  std::string CommaText() const;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  bool Find(std::string_view value, int& index) const;  // binary search of a sorted list
  void Sort();

  void BeginUpdate();
  void EndUpdate();

  std::vector<std::string> ToVector() const;

  char Delimiter = ',';
  char QuoteChar = '"';
  char NameValueSeparator = '=';
  bool StrictDelimiter = false;
  bool CaseSensitive = false;
  TDuplicates Duplicates = TDuplicates::dupIgnore;
  // Fired after every change, once at the end of an update.
  std::function<void()> OnChange;

 private:
  struct Item {
    std::string Str;
    std::shared_ptr<TObject> Obj;
  };
  int Compare(std::string_view a, std::string_view b) const;
  void CheckIndex(int index) const;
  void Changed();

  std::vector<Item> items_;
  bool sorted_ = false;
  int updateCount_ = 0;
  bool changedInUpdate_ = false;
};

}  // namespace qb
