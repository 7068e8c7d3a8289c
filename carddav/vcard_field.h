#pragma once
// TVCardField: one unfolded vCard content line, parsed into its group prefix, upper-case name,
// parameters and values; TVCStringList: the list type of its parameters and values.
//
//   item1.TEL;TYPE=WORK;TYPE=voice:+1 555 0100
//   ^ group ^ name and parameters  ^ values, split at ";"
//
// A field that nobody changed since its line was read gives that line back exactly as it came
// (quoted-printable, quoted parameters, vCard 2.1 forms, its physical lines and all), so that
// what the contact code does not interpret travels back to the server unchanged. A field whose
// values changed keeps the text of its name and parameters as it was read; a field whose name,
// group or parameters changed is written anew. How a changed line is written depends on the
// form of the card it belongs to:
//
//   vCard 3.0 and 4.0   NOTE;CHARSET=UTF-8:Zeile eins\nZeile zwei
//     parameters in list order (TYPE as one parameter per comma-separated part, a value holding
//     ":" or ";" in double quotes, a name without double quotes and left out when it holds ":"
//     or ";"), line breaks in values as "\n", always UTF-8 text without quoted-printable,
//     folded with a blank at the start of each continuation.
//   vCard 2.1           NOTE;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:Zeile eins=0D=0AZ=
//                       eile zwei
//     TYPE parts as bare words (TEL;WORK;VOICE); a value that is not short printable ASCII is
//     quoted-printable in the line's CHARSET when it can hold the text (else UTF-8), line breaks
//     as =0D=0A, folded by soft line breaks; base64 data named ENCODING=BASE64 ends with an
//     empty line.

#include <string>
#include <string_view>
#include <vector>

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

// The rules a changed line is written by: those of vCard 3.0 (and 4.0), or those of vCard 2.1.
enum class TVCardForm { vf30, vf21 };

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
  // The parts of a parameter's value (TYPE=work,pref), trimmed; empty parts left out.
  std::vector<std::string> ParamParts(std::string_view Name) const;
  // Sets a parameter unless it already has that value (compared without regard to case), so
  // that the line keeps the text of its parameters as it was read; '' removes the parameter.
  void SetParam(std::string_view Name, std::string_view Value);
  TVCStringList& Values() { return FValues; }
  const TVCStringList& Values() const { return FValues; }

  // The form a changed line is written in; vf30 unless the contact says otherwise. Setting it
  // changes nothing that was read.
  TVCardForm Form() const { return FForm; }
  void SetForm(TVCardForm Value) { FForm = Value; }
  // Base64 data named the vCard 2.1 way (ENCODING=BASE64), which ends at an empty line.
  bool IsBase64Of21() const;

  // The line, unfolded: as it was read while the field is unchanged, else written anew.
  std::string vText() const;
  // Parses one unfolded content line.
  void SetvText(std::string_view S);

  // The physical lines the line was read from, each ended by CR LF ('' when unknown).
  void SetPhysicalText(std::string Value) { FPhysicalText = std::move(Value); }
  // The line as physical lines, each ended by CR LF: the lines it was read from while the field
  // is unchanged, else vText folded by the rules of its form. Read lines that end in a soft line
  // break before nothing are folded anew too: written as they came, they would take in the line
  // after them.
  std::string FoldedText() const;

 private:
  std::string Generate(bool& SoftBreaks) const;
  std::string Generate21(bool& SoftBreaks) const;
  std::string Head30() const;
  std::string Head21(std::string_view Charset, bool QuotedPrintable) const;

  TVCStringList FAttributes;
  TVCStringList FValues;
  std::string FFieldName;
  bool FQuotedPrintable = false;
  std::string FFieldPrefix;
  TVCardForm FForm = TVCardForm::vf30;
  std::string FReadText;     // the line as it was read
  std::string FReadHead;     // its group, name and parameters, up to the value's ":"
  std::string FPhysicalText;
  bool FHeadModified = true;    // group, name or parameters changed since the line was read
  bool FValuesModified = true;  // values changed since the line was read
};

// Whether the (unfolded) line's parameters say that its value is quoted-printable
// (ENCODING=QUOTED-PRINTABLE, or the bare vCard 2.1 word), as the field reads them.
bool NamesQuotedPrintable(std::string_view Line);

}  // namespace qb
