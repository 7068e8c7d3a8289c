// Writing a contact back as vCard text.

#include "carddav/contact.h"
#include "carddav/vcard_folding.h"
#include "carddav/vcard_text.h"
#include "foundation/encodings.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace qb {

namespace {

// One word of a TYPE vocabulary, as a new part writes it, whether the entry has it now and
// whether it had it when it was tied to its line. The preference of an e-mail address, URL or IM
// entry counts in any part that holds "PREF", as reading takes it.
struct TTypeWord {
  std::string Text;
  bool Wanted;
  bool Was;
  bool Inside = false;
};

bool Names(const TTypeWord& word, std::string_view part) {
  return word.Inside ? ContainsText(part, word.Text) : SameText(part, word.Text);
}

// Rewrites the line's TYPE parameter for the words the edit changed: a part that names a word the
// entry no longer has goes, a word it has gained is added unless a part names it already, and
// every other part stays as it is written (the entry's other words, X- types, words of no
// vocabulary).
void WriteTypes(TVCardField& line, const std::vector<TTypeWord>& words) {
  std::vector<std::string> parts;
  std::vector<bool> named(words.size(), false);
  for (std::string& part : line.ParamParts("TYPE")) {
    bool keep = true;
    for (size_t i = 0; i < words.size(); ++i) {
      if (!Names(words[i], part)) continue;
      named[i] = true;
      keep = keep && (words[i].Wanted || !words[i].Was);
    }
    if (keep) parts.push_back(std::move(part));
  }
  for (size_t i = 0; i < words.size(); ++i)
    if (words[i].Wanted && !words[i].Was && !named[i]) parts.push_back(words[i].Text);
  line.SetParam("TYPE", JoinStrings(parts, ","));
}

// The words of a vocabulary, lower-case unless AsListed, wanted where the set holds them; Was is
// the set the line was written for (null for a new line).
template <typename E, size_t N>
std::vector<TTypeWord> SetWords(const TVCardSet<E>& set, const TVCardSet<E>* was,
                                const std::array<std::string_view, N>& texts, bool AsListed = false) {
  std::vector<TTypeWord> words;
  for (size_t i = 0; i < N; ++i) {
    const auto member = static_cast<E>(i);
    words.push_back({AsListed ? std::string(texts[i]) : LowerCase(texts[i]), set.Contains(member),
                     was && was->Contains(member)});
  }
  return words;
}

// The words of a vocabulary of which an entry has one (URL, IMPP), and its preference, written
// Pref; the choice and preference the line was written for, where it was (WasChosen is N for a
// new line).
template <size_t N>
std::vector<TTypeWord> ChoiceWords(const std::array<std::string_view, N>& texts, size_t chosen, size_t wasChosen,
                                   bool preferred, bool wasPreferred, std::string_view pref) {
  std::vector<TTypeWord> words;
  for (size_t i = 0; i < N; ++i)
    if (!texts[i].empty()) words.push_back({LowerCase(texts[i]), i == chosen, i == wasChosen});
  words.push_back({std::string(pref), preferred, wasPreferred, true});
  return words;
}

void SetPart(TVCStringList& values, int index, const std::string& text) {
  while (values.Count() <= index) values.Add(std::string());
  values.SetString(index, text);
}

bool IsBase64Name(std::string_view encoding) { return SameText(encoding, "b") || SameText(encoding, "base64"); }

// The characters of a (lower-case) media type's name (RFC 6838); anything else cannot stand in
// a data: URI, where a "," ends the type and a ";" starts a parameter.
std::string MediaTypeName(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool named = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       std::string_view("!#$&-^_.+").find(c) != std::string_view::npos;
    if (named) out += c;
  }
  return out;
}

// The media type of a vCard 4 data: URI: the first type the object names ("JPEG,X" read from a
// TYPE parameter is "jpeg"), without parameters, as type/subtype.
std::string MediaType(const std::string& name, const std::string& objectType) {
  std::string type = LowerCase(Trim(objectType));
  type = type.substr(0, type.find_first_of(",;"));
  const size_t slash = type.find('/');
  if (slash != std::string::npos) {
    const std::string top = MediaTypeName(type.substr(0, slash));
    const std::string sub = MediaTypeName(type.substr(slash + 1));
    return top.empty() || sub.empty() ? "application/octet-stream" : top + '/' + sub;
  }
  const std::string sub = MediaTypeName(type);
  if (sub.empty()) return "application/octet-stream";
  if (name == "SOUND") return "audio/" + sub;
  if (name == "KEY") return "application/" + sub;
  return "image/" + sub;
}

}  // namespace

bool TCDContact::IsVCard21() const { return Trim(FProps.VCardVersion) == "2.1"; }

std::string TCDContact::Escaped(std::string_view Text) const {
  return IsVCard21() ? EscapeVCard21Text(Text) : EscapeVCardText(Text);
}

std::string TCDContact::vCard() {
  MakeSkeletonLines();
  if (FVCardFields.empty()) throw EListError("The contact has no vCard lines (no BEGIN or END).");
  WriteProperties();
  WriteEmbeddedObject("PHOTO", FPhoto);
  WriteEmbeddedObject("LOGO", FLogo);
  WriteEmbeddedObject("SOUND", FSound);
  WriteEmbeddedObject("KEY", FKey);

  // ADR;TYPE=work:;;1 Main St;Springfield;IL;62701;USA
  WriteEntries("ADR", FAddresses, [this](const TVCardAddress& a, const TVCardAddress* was, TVCardField& line) {
    if (!was || a.AddressAttributes != was->AddressAttributes)
      WriteTypes(line, SetWords(a.AddressAttributes, was ? &was->AddressAttributes : nullptr, AddressAttributeTexts));
    static constexpr std::string TVCardAddress::*kParts[] = {
        &TVCardAddress::POBox,  &TVCardAddress::ExtendedAddress, &TVCardAddress::StreetAddress, &TVCardAddress::City,
        &TVCardAddress::Region, &TVCardAddress::PostalCode,      &TVCardAddress::Country};
    for (int i = 0; i < 7; ++i)
      if (!was || a.*kParts[i] != was->*kParts[i]) SetPart(line.Values(), i, Escaped(a.*kParts[i]));
  });
  WriteEntries("LABEL", FAddressLabels,
               [this](const TVCardAddressLabel& l, const TVCardAddressLabel* was, TVCardField& line) {
                 if (!was || l.AddressAttributes != was->AddressAttributes)
                   WriteTypes(line, SetWords(l.AddressAttributes, was ? &was->AddressAttributes : nullptr,
                                             AddressAttributeTexts, true));
                 if (!was || l.MailingLabel != was->MailingLabel)
                   line.Values().SetDelimitedText(Escaped(l.MailingLabel));
               });
  WriteEntries("TEL", FPhoneNumbers, [](const TVCardPhoneNumber& p, const TVCardPhoneNumber* was, TVCardField& line) {
    if (!was || p.PhoneAttributes != was->PhoneAttributes)
      WriteTypes(line, SetWords(p.PhoneAttributes, was ? &was->PhoneAttributes : nullptr, PhoneAttributeTexts));
    if (!was || p.Number != was->Number) {
      // A number the line holds as a tel: URI (vCard 4) stays one.
      const bool uri = StartsText("tel:", line.Values().Strings(0)) && !StartsText("tel:", p.Number);
      line.Values().SetDelimitedText(uri ? "tel:" + p.Number : p.Number);
    }
  });
  WriteEntries("EMAIL", FEMailAddresses,
               [](const TVCardEMailAddress& e, const TVCardEMailAddress* was, TVCardField& line) {
                 if (!was || e.EMailTypes != was->EMailTypes || e.Preferred != was->Preferred) {
                   std::vector<TTypeWord> words = SetWords(e.EMailTypes, was ? &was->EMailTypes : nullptr, EMailTypeTexts);
                   words.push_back({"pref", e.Preferred, was && was->Preferred, true});
                   WriteTypes(line, words);
                 }
                 if (!was || e.Address != was->Address) line.Values().SetDelimitedText(e.Address);
               });
  WriteEntries("URL", FURLs, [](const TVCardURL& u, const TVCardURL* was, TVCardField& line) {
    if (!was || u.URLType != was->URLType || u.Preferred != was->Preferred)
      WriteTypes(line, ChoiceWords(URLTypeTexts, u.URLType, was ? was->URLType : URLTypeTexts.size(), u.Preferred,
                                   was && was->Preferred, "PREF"));
    if (!was || u.URL != was->URL) line.Values().SetDelimitedText(u.URL);
  });
  // IMPP;X-SERVICE-TYPE=skype;TYPE=PREF:skype:someone
  WriteEntries("IMPP", FIMs, [](const TVCardIM& im, const TVCardIM* was, TVCardField& line) {
    if (!was || im.IMType != was->IMType || im.Preferred != was->Preferred)
      WriteTypes(line, ChoiceWords(IMTypeTexts, im.IMType, was ? was->IMType : IMTypeTexts.size(), im.Preferred,
                                   was && was->Preferred, "PREF"));
    const bool serviceChanged = !was || im.OCIMServiceType != was->OCIMServiceType;
    if (serviceChanged) line.SetParam("X-SERVICE-TYPE", IMServiceTexts[im.OCIMServiceType]);
    if (serviceChanged || im.Value != was->Value || im.Protocol != was->Protocol) {
      const std::string scheme =
          im.OCIMServiceType == imstNone ? im.Protocol : std::string(IMServiceSchemes[im.OCIMServiceType]);
      // Without a protocol the address goes alone: a leading ":" would grow on every round.
      line.Values().SetDelimitedText(scheme.empty() ? im.Value : scheme + ':' + im.Value);
    }
  });

  const TVCardForm form = IsVCard21() ? TVCardForm::vf21 : TVCardForm::vf30;
  for (const auto* lines : {&FVCardFields, &FOtherFields})
    for (const TFieldPtr& field : *lines) field->SetForm(form);
  // The known lines, the other lines, then the card's END:VCARD.
  std::string out;
  for (size_t i = 0; i + 1 < FVCardFields.size(); ++i) out += FVCardFields[i]->FoldedText();
  for (const TFieldPtr& field : FOtherFields) out += field->FoldedText();
  out += FVCardFields.back()->FoldedText();
  return out;
}

// Only the lines of properties whose values changed since the lines were read (or last
// written) are touched; every other line stays exactly as it came, also one this code cannot
// read (a vCard 4 geo: URI).
void TCDContact::WriteProperties() {
  const TProperties& now = FProps;
  const TProperties& was = FInLines;
  auto changed = [&](auto member) { return now.*member != was.*member; };
  using P = TProperties;

  if (changed(&P::UID)) SetFieldText("UID", now.UID, true);
  // The formatted name is a text like any other: servers keep only what stands before an
  // unescaped comma ("Doe, Jo").
  if (changed(&P::FormattedName) || !HasField("FN"))
    FieldWithName("FN")->Values().SetDelimitedText(Escaped(now.FormattedName));

  // A group of Apple's address book has no name parts: N repeats the formatted name. N names a
  // person: in vCard 4.0 the card of an organisation or a group gains none unless its name is
  // set. Older versions require N on every card, and strict servers refuse one without it (a
  // 4.0 card served as 3.0 may come without).
  const bool group = OtherValues("X-ADDRESSBOOKSERVER-KIND") == "group";
  auto kindIs = [&](std::string_view kind) {
    return SameText(OtherValues("KIND"), kind) || SameText(OtherValues("X-ADDRESSBOOKSERVER-KIND"), kind);
  };
  const bool needsN = (!kindIs("org") && !kindIs("group")) || now.VCardVersion != "4.0";
  if (changed(&P::LastName) || changed(&P::FirstName) || changed(&P::OtherNames) || changed(&P::Prefix) ||
      changed(&P::Suffix) || (group && changed(&P::FormattedName)) || (needsN && !HasField("N"))) {
    TVCStringList& values = FieldWithName("N")->Values();
    if (group) {
      values.SetDelimitedText(Escaped(now.FormattedName));
    } else {
      values.Clear();
      for (const std::string& part : {now.LastName, now.FirstName, StringReplace(now.OtherNames, ",", " "),
                                      now.Prefix, now.Suffix})
        values.Add(Escaped(part));
    }
  }
  if (changed(&P::SortString)) SetFieldText("SORT-STRING", Escaped(now.SortString), true);
  if (changed(&P::NickNames)) SetFieldText("NICKNAME", Escaped(now.NickNames), true);
  if (changed(&P::VCardVersion)) SetFieldText("VERSION", now.VCardVersion, false);
  if (changed(&P::ProductID)) SetFieldText("PRODID", now.ProductID, true);
  if (changed(&P::Classification)) SetFieldText("CLASS", now.Classification, true);
  if (changed(&P::BirthDay)) WriteBirthDay();
  if (changed(&P::EMailProgram)) SetFieldText("MAILER", now.EMailProgram, true);
  if (changed(&P::Categories)) {
    // From comma text to the list of the line, each category's own commas escaped.
    TStringList categories;
    categories.SetDelimitedText(now.Categories);
    std::vector<std::string> items;
    for (int i = 0; i < categories.Count(); ++i)
      if (!Trim(categories.Strings(i)).empty()) items.push_back(EscapeVCardText(categories.Strings(i)));
    SetFieldText("CATEGORIES", JoinStrings(items, ","), false);
  }
  if (changed(&P::Notes)) {
    if (!Trim(now.Notes).empty())
      FieldWithName("NOTE")->Values().SetDelimitedText(Escaped(now.Notes));
    else
      DeleteFieldsNamed("NOTE");
  }
  if (changed(&P::Organization) || changed(&P::Divisions)) {
    if (!Trim(now.Organization).empty()) {
      TVCStringList& values = FieldWithName("ORG")->Values();
      values.Clear();
      values.Add(Escaped(now.Organization));
      if (!now.Divisions.empty())
        for (const std::string& division : SplitString(now.Divisions, ',')) values.Add(Escaped(division));
    } else {
      DeleteFieldsNamed("ORG");
    }
  }
  if (changed(&P::Title)) SetFieldText("TITLE", Escaped(now.Title), true);
  if (changed(&P::Role)) SetFieldText("ROLE", Escaped(now.Role), true);
  if (changed(&P::TimeZoneStr)) SetFieldText("TZ", now.TimeZoneStr, false);
  if (changed(&P::Latitude) || changed(&P::Longitude)) {
    if (!Trim(now.Latitude).empty() && !Trim(now.Longitude).empty()) {
      TVCStringList& values = FieldWithName("GEO")->Values();
      values.Clear();
      values.Add(now.Latitude);
      values.Add(now.Longitude);
    } else {
      DeleteFieldsNamed("GEO");
    }
  }
  FInLines = FProps;
}

// BDAY;VALUE=DATE:1984-07-21. A birthday without a year is written the way the card's version
// has for it: vCard 4 leaves the year out (--0721); before it there is no such form, and Apple's
// address book names the year that stands for none (X-APPLE-OMIT-YEAR), which a line that
// already does so keeps doing.
void TCDContact::WriteBirthDay() {
  const TDateTime day = DateOf(FProps.BirthDay);
  if (day == 0) {
    DeleteFieldsNamed("BDAY");
    return;
  }
  TVCardField* bday = FieldWithName("BDAY");
  std::string value = FormatVCardDateTime(day, false);
  if (DecodeDateTime(day).Year == kNoBirthYear) {
    if (StartsWith(Trim(FProps.VCardVersion), "4") && bday->Attributes().IndexOfName("X-APPLE-OMIT-YEAR") < 0)
      value = "--" + FormatDateTime("mmdd", day);
    else
      bday->SetParam("X-APPLE-OMIT-YEAR", IntToStr(kNoBirthYear));
  }
  bday->SetParam("VALUE", "DATE");
  bday->Values().SetDelimitedText(value);
}

void TCDContact::SetFieldText(const std::string& FieldName, const std::string& Text, bool Delimited) {
  if (Trim(Text).empty()) {
    DeleteFieldsNamed(FieldName);
    return;
  }
  TVCStringList& values = FieldWithName(FieldName)->Values();
  if (Delimited)
    values.SetDelimitedText(Text);
  else
    values.SetText(Text);
}

// An object keeps its line while its URI, or for inline data its bytes, are what the line says.
// A changed object is written in the form of the card's version: inline data as base64, named
// ENCODING=BASE64 in vCard 2.1 and ENCODING=b in vCard 3.0 (the servers refuse to store
// BASE64 there), in vCard 4 as a data: URI; a line that already names its base64 data in a form
// its version allows keeps that name.
void TCDContact::WriteEmbeddedObject(const std::string& Name, TEmbedded& Slot) {
  if (!Slot.Object) {
    DeleteFieldsNamed(Name);
    Slot = {};
    return;
  }
  const TVCardEmbeddedObject& object = *Slot.Object;
  const bool unchanged = Slot.Line && (object.ObjectURL().empty()
                                           ? Slot.LineURL.empty() && object.Data() == Slot.LineData
                                           : object.ObjectURL() == Slot.LineURL);
  if (unchanged) return;

  TVCardField* line = FieldWithName(Name);
  const std::string& encoding = object.Encoding();
  if (!Trim(object.ObjectURL()).empty()) {
    line->SetParam("ENCODING", "");
    line->SetParam("VALUE", IsVCard21() ? "URL" : "uri");
    line->Values().SetText(object.ObjectURL());
  } else if (encoding.empty() || IsBase64Name(encoding)) {
    // An object without an encoding (a picture taken from Outlook) is inline binary data too.
    const std::string data = StringReplace(EncodeBase64Stream(object.Data()), "\r\n", "");
    line->SetParam("VALUE", "");
    if (StartsWith(Trim(FProps.VCardVersion), "4")) {
      line->SetParam("ENCODING", "");
      line->Values().SetDelimitedText("data:" + MediaType(Name, object.ObjectType()) + ";base64," + data);
    } else {
      const std::string written = line->Attributes().Values("ENCODING");
      if (IsVCard21())
        line->SetParam("ENCODING", IsBase64Name(written) ? written : "BASE64");
      else
        line->SetParam("ENCODING", "b");
      if (!Trim(object.ObjectType()).empty()) line->SetParam("TYPE", object.ObjectType());
      line->Values().Clear();
      line->Values().Add(data);
    }
  } else {
    if (!Trim(object.ObjectType()).empty()) line->SetParam("TYPE", object.ObjectType());
    line->Values().SetDelimitedText(Escaped(object.Data()));
  }
  for (const TFieldPtr& f : FVCardFields)
    if (f.get() == line) Slot.Line = f;
  Slot.LineURL = object.ObjectURL();
  Slot.LineData = object.Data();
}

template <typename T, typename WriteEntry>
void TCDContact::WriteEntries(const std::string& Name, TVCardEntryList<T>& List, WriteEntry Write) {
  DeleteFieldsNamed(Name);
  for (int i = 0; i < List.Count(); ++i) {
    const T& entry = *List.Get(i);
    const T* was = List.AsRead(i);
    TFieldPtr line = List.Source(i);
    if (!line) line = std::make_shared<TVCardField>(Name);
    if (!was || !(entry == *was)) {
      if (!was || entry.FieldPrefix != was->FieldPrefix) line->SetFieldPrefix(entry.FieldPrefix);
      Write(entry, was, *line);
    }
    InsertBeforeLast(line);
    List.SetSource(i, line);
  }
}

}  // namespace qb
