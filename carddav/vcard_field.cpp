#include "carddav/vcard_field.h"

#include "carddav/vcard_text.h"
#include "foundation/encodings.h"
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

// The position of the ":" that starts the value: the first one outside a double-quoted
// parameter value (vCard 4: ADR;GEO="geo:12.3,4.5":...); npos when there is none.
size_t ValueColon(std::string_view s) {
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') quoted = !quoted;
    else if (s[i] == ':' && !quoted) return i;
  }
  return std::string_view::npos;
}

std::string WithoutQuotes(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '"') out += c;
  return out;
}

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

}  // namespace

TVCardField::TVCardField(std::string_view avText) {
  FAttributes.OnChange = [this] { FModified = true; };
  FValues.OnChange = [this] { FModified = true; };
  if (!Trim(avText).empty()) SetvText(avText);
}

void TVCardField::SetFieldName(std::string Value) {
  FFieldName = std::move(Value);
  FModified = true;
}

void TVCardField::SetFieldPrefix(std::string Value) {
  FFieldPrefix = std::move(Value);
  FModified = true;
}

void TVCardField::SetQuotedPrintable(bool Value) {
  FQuotedPrintable = Value;
  FModified = true;
}

void TVCardField::SetvText(std::string_view S) {
  FQuotedPrintable = false;
  FFieldName.clear();
  FFieldPrefix.clear();
  FAttributes.Clear();
  FValues.Clear();

  const size_t colon = ValueColon(S);
  const std::string_view head = S.substr(0, colon);
  // The group prefix ends at a "." before the first ";" and ":"; a "." inside a parameter
  // value (ADR;LABEL="1 Main St.") is not one.
  const size_t dot = head.find('.');
  const bool grouped = dot != std::string_view::npos && dot < head.find(';');
  if (colon == std::string_view::npos) {
    // A bare name ("TEL"), as the contact writer creates its new fields.
    if (grouped) FFieldPrefix = std::string(head.substr(0, dot));
    FFieldName = UpperCase(grouped ? head.substr(dot + 1) : head);
  } else if (colon > 0) {
    std::string_view rest = head;
    if (grouped) {
      FFieldPrefix = std::string(head.substr(0, dot));
      rest = head.substr(dot + 1);
    }
    const size_t semi = rest.find(';');
    FFieldName = UpperCase(rest.substr(0, semi));
    if (semi != std::string_view::npos) {
      // Parameters, cut at every ";" outside double quotes.
      std::string_view params = rest.substr(semi + 1);
      size_t start = 0;
      bool quoted = false;
      for (size_t i = 0; i <= params.size(); ++i) {
        if (i < params.size() && params[i] == '"') quoted = !quoted;
        if (i < params.size() && (quoted || params[i] != ';')) continue;
        const std::string_view item = params.substr(start, i - start);
        start = i + 1;
        if (Trim(item).empty()) continue;
        const size_t eq = item.find('=');
        std::string name, value;
        if (eq == std::string_view::npos) {
          // vCard 2.1 names types and encodings by their bare values: TEL;WORK;VOICE.
          value = Trim(item);
          name = IsEncodingWord(value) ? "ENCODING" : "TYPE";
        } else {
          name = UpperCase(Trim(item.substr(0, eq)));
          value = WithoutQuotes(item.substr(eq + 1));
        }
        const int index = FAttributes.IndexOfName(name);
        if (index < 0) {
          FAttributes.Add(name + '=' + value);
        } else if (const std::string earlier = FAttributes.ValueFromIndex(index); earlier != value) {
          FAttributes.SetString(index, FAttributes.Names(index) + '=' + earlier + ',' + value);
        }
      }
    }
    FValues.SetDelimitedText(S.substr(colon + 1));
    if (FValues.Count() == 0) FValues.Add(std::string());

    const int encoding = FAttributes.IndexOfName("ENCODING");
    if (encoding >= 0 && SameText(Trim(FAttributes.ValueFromIndex(encoding)), "QUOTED-PRINTABLE")) {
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
  FModified = false;
}

std::string TVCardField::vText() const { return FModified ? Generate() : FReadText; }

std::string TVCardField::Generate() const {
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
  out += ':';
  for (int i = 0; i < FValues.Count(); ++i) {
    if (i) out += ';';
    out += OneLine(FValues.Strings(i));
  }
  return out;
}

}  // namespace qb
