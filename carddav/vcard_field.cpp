#include "carddav/vcard_field.h"

#include <algorithm>

#include "carddav/vcard_folding.h"
#include "carddav/vcard_text.h"
#include "foundation/encodings.h"
#include "foundation/ical_values.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace qb {

TVCStringList::TVCStringList() {
  Delimiter = ';';
  NameValueSeparator = '=';
  QuoteChar = '"';
  StrictDelimiter = true;
}

const std::string& TVCStringList::Strings(int Index) const {
  static const std::string empty;
  if (Index < 0) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return Index < Count() ? TStringList::Strings(Index) : empty;
}

std::string TVCStringList::DelimitedText() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    if (i) out += Delimiter;
    out += TStringList::Strings(i);
  }
  return out;
}

void TVCStringList::SetDelimitedText(std::string_view Text) {
  BeginUpdate();
  Clear();
  if (!Text.empty()) {
    size_t start = 0;
    bool escaped = false;
    for (size_t i = 0; i <= Text.size(); ++i) {
      if (i < Text.size() && (escaped || Text[i] != Delimiter)) {
        escaped = !escaped && Text[i] == '\\';
        continue;
      }
      Add(std::string(Text.substr(start, i - start)));
      start = i + 1;
    }
  }
  EndUpdate();
}

namespace {

// The encodings that a vCard 2.1 line names by a bare word; every other bare word is a type.
bool IsEncodingWord(std::string_view word) {
  return SameText(word, "QUOTED-PRINTABLE") || SameText(word, "BASE64") || SameText(word, "8BIT") ||
         SameText(word, "7BIT");
}

// The part of a line before its value: "item1.TEL;TYPE=cell" is group "item1", name "TEL" and
// the parameter text "TYPE=cell". The group ends at a "." before the first ";"; a "." inside a
// parameter value (ADR;LABEL="1 Main St.") is not one.
struct THead {
  std::string_view Prefix;
  std::string_view Rest;  // all after the group's "."
  std::string_view Name;
  std::string_view Params;
};

THead SplitHead(std::string_view head) {
  THead out;
  const size_t dot = head.find('.');
  if (dot != std::string_view::npos && dot < head.find(';')) {
    out.Prefix = head.substr(0, dot);
    head.remove_prefix(dot + 1);
  }
  out.Rest = head;
  const size_t semi = head.find(';');
  out.Name = head.substr(0, semi);
  if (semi != std::string_view::npos) out.Params = head.substr(semi + 1);
  return out;
}

std::string WithoutQuotes(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '"') out += c;
  return out;
}

// Calls Visit(name, value) for each parameter of the text, cut at every ";" outside double
// quotes: names upper-case, values without their double quotes; vCard 2.1 names types and
// encodings by their bare values (TEL;WORK;VOICE), which are given as TYPE and ENCODING.
template <typename Visit>
void ForEachParameter(std::string_view params, Visit visit) {
  size_t start = 0;
  bool quoted = false;
  for (size_t i = 0; i <= params.size(); ++i) {
    if (i < params.size() && params[i] == '"') quoted = !quoted;
    if (i < params.size() && (quoted || params[i] != ';')) continue;
    const std::string_view item = params.substr(start, i - start);
    start = i + 1;
    if (Trim(item).empty()) continue;
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      const std::string word = Trim(item);
      visit(std::string(IsEncodingWord(word) ? "ENCODING" : "TYPE"), word);
    } else {
      visit(UpperCase(Trim(item.substr(0, eq))), WithoutQuotes(item.substr(eq + 1)));
    }
  }
}

bool IsQuotedPrintableName(std::string_view encoding) { return SameText(Trim(encoding), "QUOTED-PRINTABLE"); }

// Line breaks inside a value would break the line: they travel as the "\n" escape.
std::string OneLine(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\r' && value[i] != '\n') {
      out += value[i];
      continue;
    }
    const char pair = value[i] == '\r' ? '\n' : '\r';
    if (i + 1 < value.size() && value[i + 1] == pair) ++i;
    out += "\\n";
  }
  return out;
}

// A parameter value part as written: quoted when it holds ":" or ";", never with a line break
// or a double quote inside.
std::string ParamPart(std::string_view part) {
  std::string text;
  for (char c : part) {
    if (c == '"') continue;
    text += (c == '\r' || c == '\n') ? ' ' : c;
  }
  if (text.find_first_of(":;") != std::string::npos) return '"' + text + '"';
  return text;
}

// A parameter name as written: without double quotes, which would hide the value's ":" from a
// reader; '' when what is left cannot be read back as a name (a name holding ":" or ";").
std::string ParamName(std::string_view name) {
  std::string text;
  for (char c : name)
    if (c != '"') text += c;
  return text.find_first_of(":;") == std::string::npos ? text : std::string();
}

bool IsPrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= ' ' && c < 0x7F) || c == '\t'; });
}

}  // namespace

bool NamesQuotedPrintable(std::string_view Line) {
  const size_t colon = ICalValueColon(Line);
  if (colon == std::string_view::npos) return false;
  bool quotedPrintable = false;
  ForEachParameter(SplitHead(Line.substr(0, colon)).Params, [&](const std::string& name, const std::string& value) {
    if (name == "ENCODING" && IsQuotedPrintableName(value)) quotedPrintable = true;
  });
  return quotedPrintable;
}

TVCardField::TVCardField(std::string_view avText) {
  FAttributes.OnChange = [this] { FHeadModified = true; };
  FValues.OnChange = [this] { FValuesModified = true; };
  if (std::any_of(avText.begin(), avText.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; }))
    SetvText(avText);
}

void TVCardField::SetFieldName(std::string Value) {
  FFieldName = std::move(Value);
  FHeadModified = true;
}

void TVCardField::SetFieldPrefix(std::string Value) {
  FFieldPrefix = std::move(Value);
  FHeadModified = true;
}

void TVCardField::SetQuotedPrintable(bool Value) {
  FQuotedPrintable = Value;
  FHeadModified = true;
}

std::vector<std::string> TVCardField::ParamParts(std::string_view Name) const {
  std::vector<std::string> parts;
  for (const std::string& part : SplitString(FAttributes.Values(Name), ','))
    if (std::string trimmed = Trim(part); !trimmed.empty()) parts.push_back(std::move(trimmed));
  return parts;
}

void TVCardField::SetParam(std::string_view Name, std::string_view Value) {
  if (!SameText(FAttributes.Values(Name), Value)) FAttributes.SetValue(Name, Value);
}

bool TVCardField::IsBase64Of21() const { return SameText(Trim(FAttributes.Values("ENCODING")), "BASE64"); }

void TVCardField::SetvText(std::string_view S) {
  FQuotedPrintable = false;
  FFieldName.clear();
  FFieldPrefix.clear();
  FAttributes.Clear();
  FValues.Clear();

  const size_t colon = ICalValueColon(S);
  const THead head = SplitHead(S.substr(0, colon));
  if (colon == std::string_view::npos) {
    // A bare name ("TEL"), as the contact writer creates its new fields.
    FFieldPrefix = std::string(head.Prefix);
    FFieldName = UpperCase(head.Rest);
  } else if (colon > 0) {
    FFieldPrefix = std::string(head.Prefix);
    FFieldName = UpperCase(head.Name);
    ForEachParameter(head.Params, [&](const std::string& name, const std::string& value) {
      const int index = FAttributes.IndexOfName(name);
      if (index < 0) {
        FAttributes.Add(name + '=' + value);
      } else if (const std::string earlier = FAttributes.ValueFromIndex(index); earlier != value) {
        FAttributes.SetString(index, FAttributes.Names(index) + '=' + earlier + ',' + value);
      }
    });
    FValues.SetDelimitedText(S.substr(colon + 1));
    if (FValues.Count() == 0) FValues.Add(std::string());

    const int encoding = FAttributes.IndexOfName("ENCODING");
    if (encoding >= 0 && IsQuotedPrintableName(FAttributes.ValueFromIndex(encoding))) {
      // Each value decoded apart, so that an encoded ";" stays inside its value; the bytes are
      // read by the line's CHARSET.
      FQuotedPrintable = true;
      FAttributes.Delete(encoding);
      const std::string charset = FAttributes.Values("CHARSET");
      for (int i = 0; i < FValues.Count(); ++i)
        FValues.SetString(i, DecodeCharset(DecodeQuotedPrintableBytes(FValues.Strings(i)), charset));
    }
  }
  FReadText = std::string(S);
  FReadHead = std::string(S.substr(0, colon));
  FPhysicalText.clear();
  FHeadModified = FValuesModified = false;
}

std::string TVCardField::vText() const {
  if (!FHeadModified && !FValuesModified) return FReadText;
  bool softBreaks;
  return Generate(softBreaks);
}

std::string TVCardField::FoldedText() const {
  const bool changed = FHeadModified || FValuesModified;
  if (!changed && !FPhysicalText.empty() && !(EndsWith(FPhysicalText, "=\r\n") && NamesQuotedPrintable(FReadText)))
    return FPhysicalText;
  bool softBreaks = FForm == TVCardForm::vf21 && NamesQuotedPrintable(FReadText);
  const std::string line = changed ? Generate(softBreaks) : FReadText;
  std::string out;
  AppendFoldedLine(out, line, softBreaks ? TVCardFolding::vfSoftBreaks : TVCardFolding::vfBlanks);
  if (FForm == TVCardForm::vf21 && IsBase64Of21()) out += "\r\n";
  return out;
}

std::string TVCardField::Generate(bool& SoftBreaks) const {
  if (FForm == TVCardForm::vf21) return Generate21(SoftBreaks);
  SoftBreaks = false;
  // A quoted-printable line is written as plain UTF-8 text, which its parameters must say.
  std::string out = FHeadModified || FQuotedPrintable ? Head30() : FReadHead;
  out += ':';
  for (int i = 0; i < FValues.Count(); ++i) {
    if (i) out += ';';
    out += OneLine(FValues.Strings(i));
  }
  return out;
}

std::string TVCardField::Head30() const {
  std::string out;
  if (!Trim(FFieldPrefix).empty()) out += FFieldPrefix + '.';
  out += FFieldName;
  for (int i = 0; i < FAttributes.Count(); ++i) {
    const std::string name = ParamName(FAttributes.Names(i));
    if (name.empty()) continue;
    // The decoded value is UTF-8 now, whatever set it was read in.
    const std::string value =
        FQuotedPrintable && name == "CHARSET" ? std::string("UTF-8") : FAttributes.ValueFromIndex(i);
    if (name != "TYPE") {
      if (!Trim(value).empty()) out += ';' + name + '=' + ParamPart(value);
      continue;
    }
    // TYPE=home,pref goes out as TYPE=home;TYPE=pref, which every version reads.
    for (const std::string& part : SplitString(value, ',')) {
      const std::string trimmed = Trim(part);
      if (!trimmed.empty()) out += ';' + name + '=' + ParamPart(trimmed);
    }
  }
  return out;
}

// A value that is short printable ASCII, or base64 data, goes as it is; any other is
// quoted-printable, in the line's own character set when that can hold the text, else in UTF-8,
// and folded by soft line breaks, which is how vCard 2.1 readers take long lines and line breaks
// in values.
std::string TVCardField::Generate21(bool& SoftBreaks) const {
  std::string value;
  for (int i = 0; i < FValues.Count(); ++i) {
    if (i) value += ';';
    value += FValues.Strings(i);
  }
  const std::string charset = FAttributes.Values("CHARSET");
  // Base64 data is folded as it is: its readers pass over the blanks.
  const std::string encoding = FAttributes.Values("ENCODING");
  const bool base64 = SameText(encoding, "b") || SameText(encoding, "BASE64");
  if (!FQuotedPrintable && (base64 || IsPrintableAscii(value))) {
    std::string line = (FHeadModified ? Head21(charset, false) : FReadHead) + ':' + value;
    if (base64 || line.size() <= kVCardLineOctets) {
      SoftBreaks = false;
      return line;
    }
  }
  std::string bytes;
  std::string used = charset;
  if (!EncodeCharset(value, charset, bytes)) {
    used = "UTF-8";
    bytes = value;
  }
  const bool headAsRead = !FHeadModified && FQuotedPrintable && used == charset;
  SoftBreaks = true;
  return (headAsRead ? FReadHead : Head21(used, true)) + ':' + EncodeQuotedPrintableValue(bytes);
}

// TEL;WORK;VOICE;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE
std::string TVCardField::Head21(std::string_view Charset, bool QuotedPrintable) const {
  std::string out;
  if (!Trim(FFieldPrefix).empty()) out += FFieldPrefix + '.';
  out += FFieldName;
  bool charsetWritten = false;
  for (int i = 0; i < FAttributes.Count(); ++i) {
    const std::string name = ParamName(FAttributes.Names(i));
    std::string value = FAttributes.ValueFromIndex(i);
    if (name.empty() || (name == "ENCODING" && QuotedPrintable)) continue;
    if (name == "CHARSET") {
      if (Charset.empty()) continue;
      value = std::string(Charset);
      charsetWritten = true;
    }
    if (name != "TYPE") {
      if (!Trim(value).empty()) out += ';' + name + '=' + ParamPart(value);
      continue;
    }
    for (const std::string& part : SplitString(value, ',')) {
      const std::string trimmed = Trim(part);
      if (trimmed.empty()) continue;
      // A bare word unless it would read as a parameter of its own name.
      out += ';' + (trimmed.find('=') == std::string::npos ? std::string() : name + '=') + ParamPart(trimmed);
    }
  }
  if (!Charset.empty() && !charsetWritten) out += ";CHARSET=" + std::string(Charset);
  if (QuotedPrintable) out += ";ENCODING=QUOTED-PRINTABLE";
  return out;
}

}  // namespace qb
