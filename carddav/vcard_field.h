#pragma once
// TVCardField: one unfolded vCard content line, parsed into its group prefix, upper-case name,
// parameters and values; TVCStringList: the list type of its parameters and values.
//
//   item1.TEL;TYPE=WORK;TYPE=voice:+1 555 0100
//   ^ group ^ name and parameters  ^ values, split at ";"
//
// A field that nobody changed since its line was read gives that line back exactly as it came
// (quoted-printable, quoted parameters, vCard 2.1 forms and all), so that what the contact code
// does not interpret travels back to the server unchanged. A changed field is written anew:
// parameters in list order (TYPE as one parameter per comma-separated part, a value holding
// ":" or ";" in double quotes, a name without double quotes and left out when it holds ":" or
// ";"), values joined with ";", line breaks in values as "\n", always
// as UTF-8 text without quoted-printable.

#include <string>
#include <string_view>

#include "platform/rtl/string_list.h"

namespace qb {

// The parameter and value lists of a field. Reading an item at or beyond the end gives '' (a
// missing part of a structured value is empty); a negative index is the list's index error.
// Delimited text is split at every delimiter that no backslash escapes ("\;" stays inside its
// value) and joined with the delimiter, with no quoting: a value holding a double quote, or
// nothing at all, is written as it is.
class TVCStringList : public TStringList {
 public:
  TVCStringList();

  const std::string& Strings(int Index) const;
  // The items joined with the delimiter; '' for no items.
  std::string DelimitedText() const;
  // The list cleared and cut at every delimiter that no backslash escapes: '' gives no items,
  // n such delimiters n + 1 items.
  void SetDelimitedText(std::string_view Text);
};

class TVCardField : public TObject {
 public:
  // A blank text gives an empty field: no name, no parameters, no values.
  explicit TVCardField(std::string_view avText = {});
  TVCardField(const TVCardField&) = delete;
  TVCardField& operator=(const TVCardField&) = delete;

  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(std::string Value);
  const std::string& FieldPrefix() const { return FFieldPrefix; }
  void SetFieldPrefix(std::string Value);
  // The value was read quoted-printable (and decoded by its CHARSET).
  bool QuotedPrintable() const { return FQuotedPrintable; }
  void SetQuotedPrintable(bool Value);

  // "NAME=value" items, names upper-case, one item per name (repeated parameters joined by ",").
  TVCStringList& Attributes() { return FAttributes; }
  const TVCStringList& Attributes() const { return FAttributes; }
  TVCStringList& Values() { return FValues; }
  const TVCStringList& Values() const { return FValues; }

  // The line: as it was read while the field is unchanged, else written anew.
  std::string vText() const;
  // Parses one unfolded content line.
  void SetvText(std::string_view S);

 private:
  std::string Generate() const;

  TVCStringList FAttributes;
  TVCStringList FValues;
  std::string FFieldName;
  bool FQuotedPrintable = false;
  std::string FFieldPrefix;
  std::string FReadText;  // the line as it was read
  bool FModified = true;  // changed since it was read (or never read)
};

}  // namespace qb
