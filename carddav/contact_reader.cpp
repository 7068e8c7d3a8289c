// Reading a contact from vCard text.

#include <bitset>
#include <unordered_map>

#include "caldav/ical_text.h"
#include "carddav/contact.h"
#include "carddav/vcard_text.h"
#include "foundation/encodings.h"
#include "foundation/ical_values.h"
#include "platform/rtl/text.h"

namespace qb {

namespace {

// The properties the contact knows; every other line is kept apart, unread.
enum class TKnown {
  Version, Rev, UID, ProdID, Class, BDay, Mailer, Categories, Note, FN, NickName, Title, Role,
  SortString, N, Org, Geo, TZ, Photo, Logo, Sound, Key, Adr, Label, Tel, EMail, URL, IMPP,
  Begin, End, Count
};

bool KnownProperty(const std::string& name, TKnown& kind) {
  static const std::unordered_map<std::string_view, TKnown> names = {
      {"VERSION", TKnown::Version}, {"REV", TKnown::Rev},         {"UID", TKnown::UID},
      {"PRODID", TKnown::ProdID},   {"CLASS", TKnown::Class},     {"BDAY", TKnown::BDay},
      {"MAILER", TKnown::Mailer},   {"CATEGORIES", TKnown::Categories},
      {"NOTE", TKnown::Note},       {"FN", TKnown::FN},           {"NICKNAME", TKnown::NickName},
      {"TITLE", TKnown::Title},     {"ROLE", TKnown::Role},       {"SORT-STRING", TKnown::SortString},
      {"N", TKnown::N},             {"ORG", TKnown::Org},         {"GEO", TKnown::Geo},
      {"TZ", TKnown::TZ},           {"PHOTO", TKnown::Photo},     {"LOGO", TKnown::Logo},
      {"SOUND", TKnown::Sound},     {"KEY", TKnown::Key},         {"ADR", TKnown::Adr},
      {"LABEL", TKnown::Label},     {"TEL", TKnown::Tel},         {"EMAIL", TKnown::EMail},
      {"URL", TKnown::URL},         {"IMPP", TKnown::IMPP},       {"BEGIN", TKnown::Begin},
      {"END", TKnown::End}};
  const auto it = names.find(name);
  if (it == names.end()) return false;
  kind = it->second;
  return true;
}

// Properties that a vCard may hold any number of times: each line is an entry of its own.
bool Repeatable(TKnown kind) {
  switch (kind) {
    case TKnown::Adr: case TKnown::Label: case TKnown::Tel: case TKnown::EMail:
    case TKnown::URL: case TKnown::IMPP: case TKnown::Begin: case TKnown::End:
      return true;
    default:
      return false;
  }
}

const std::string& Part(const TVCardField& field, int index) { return field.Values().Strings(index); }
std::string AllValues(const TVCardField& field) { return field.Values().DelimitedText(); }

// The parts of the line's TYPE parameter (repeated TYPE parameters are joined by ",").
std::vector<std::string> TypeParts(const TVCardField& field) {
  std::vector<std::string> parts;
  for (const std::string& part : SplitString(field.Attributes().Values("TYPE"), ','))
    if (std::string trimmed = Trim(part); !trimmed.empty()) parts.push_back(std::move(trimmed));
  return parts;
}

bool HasType(const TVCardField& field) { return field.Attributes().IndexOfName("TYPE") >= 0; }

// "PREF" anywhere in the TYPE value.
bool PrefOccurs(const TVCardField& field) {
  return UpperCase(field.Attributes().Values("TYPE")).find("PREF") != std::string::npos;
}

// The first part of the TYPE value that the vocabulary knows; -1 when none.
int FirstRecognisedType(const TVCardField& field, std::span<const std::string_view> texts) {
  for (const std::string& part : TypeParts(field))
    if (const int index = IndexOfVCardText(texts, part); index >= 0) return index;
  return -1;
}

template <typename E, size_t N>
TVCardSet<E> RecognisedTypes(const TVCardField& field, const std::array<std::string_view, N>& texts) {
  TVCardSet<E> set;
  for (const std::string& part : TypeParts(field))
    if (const int index = IndexOfVCardText(texts, part); index >= 0) set.Include(static_cast<E>(index));
  return set;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "scheme:" at the start of a value: a URI, which base64 text can never be.
bool StartsWithScheme(std::string_view text) {
  if (text.empty() || !IsLetter(text[0])) return false;
  size_t i = 1;
  while (i < text.size() && (IsLetter(text[i]) || (text[i] >= '0' && text[i] <= '9') || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.'))
    ++i;
  return i < text.size() && text[i] == ':';
}

}  // namespace

void TCDContact::SetvCard(std::string_view Value) {
  // A text is the server's; the flag holds whatever the reading below makes of it.
  FStored = true;
  FVCardFields.clear();
  FOtherFields.clear();
  FProps = {};
  FLastRevised = 0;
  for (TEmbedded* slot : {&FPhoto, &FLogo, &FSound, &FKey}) *slot = {};
  FAddresses.Clear();
  FAddressLabels.Clear();
  FPhoneNumbers.Clear();
  FEMailAddresses.Clear();
  FURLs.Clear();
  FIMs.Clear();

  // A property that occurs twice is read from its first line, the one the writer updates, so
  // that writing an unchanged contact leaves both lines as they were.
  std::bitset<static_cast<size_t>(TKnown::Count)> read;
  for (const std::string& line : UnfoldICalText(Value)) {
    if (Trim(line).empty()) continue;
    // Only a first line can start with a blank (a continuation of nothing): written back as it
    // came, it would continue the line before it.
    auto field = std::make_shared<TVCardField>(TrimLeft(line));
    TKnown kind;
    if (!KnownProperty(field->FieldName(), kind)) {
      FOtherFields.push_back(std::move(field));
      continue;
    }
    FVCardFields.push_back(field);
    const auto bit = static_cast<size_t>(kind);
    if (!Repeatable(kind)) {
      if (read.test(bit)) continue;
      read.set(bit);
    }
    const TVCardField& f = *field;
    switch (kind) {
      case TKnown::Version: FProps.VCardVersion = Part(f, 0); break;
      case TKnown::Rev: FLastRevised = StrToICalDateTime(Part(f, 0), false); break;
      case TKnown::UID: FProps.UID = AllValues(f); break;
      case TKnown::ProdID: FProps.ProductID = AllValues(f); break;
      case TKnown::Class: FProps.Classification = AllValues(f); break;
      case TKnown::BDay: FProps.BirthDay = StrToICalDateTime(Part(f, 0), false); break;
      case TKnown::Mailer: FProps.EMailProgram = AllValues(f); break;
      case TKnown::Categories: FProps.Categories = UnescapeVCardText(Part(f, 0)); break;
      case TKnown::Note: FProps.Notes = UnescapeVCardText(AllValues(f)); break;
      case TKnown::FN: FProps.FormattedName = UnescapeVCardText(AllValues(f)); break;
      case TKnown::NickName: FProps.NickNames = UnescapeVCardText(AllValues(f)); break;
      case TKnown::Title: FProps.Title = UnescapeVCardText(AllValues(f)); break;
      case TKnown::Role: FProps.Role = UnescapeVCardText(AllValues(f)); break;
      case TKnown::SortString: FProps.SortString = UnescapeVCardText(AllValues(f)); break;
      case TKnown::N:
        FProps.LastName = UnescapeVCardText(Part(f, 0));
        FProps.FirstName = UnescapeVCardText(Part(f, 1));
        FProps.OtherNames = UnescapeVCardText(StringReplace(Part(f, 2), " ", ","));
        FProps.Prefix = UnescapeVCardText(Part(f, 3));
        FProps.Suffix = UnescapeVCardText(Part(f, 4));
        break;
      case TKnown::Org:
        FProps.Organization = UnescapeVCardText(Part(f, 0));
        for (int i = 1; i < f.Values().Count(); ++i) {
          if (i > 1) FProps.Divisions += ',';
          FProps.Divisions += UnescapeVCardText(Part(f, i));
        }
        break;
      case TKnown::Geo:
        FProps.Latitude = Part(f, 0);
        FProps.Longitude = Part(f, 1);
        break;
      case TKnown::TZ: FProps.TimeZoneStr = Part(f, 0); break;
      case TKnown::Photo: ReadEmbeddedObject(field, FPhoto); break;
      case TKnown::Logo: ReadEmbeddedObject(field, FLogo); break;
      case TKnown::Sound: ReadEmbeddedObject(field, FSound); break;
      case TKnown::Key: ReadEmbeddedObject(field, FKey); break;
      case TKnown::Adr: ParseAddress(field); break;
      case TKnown::Label: ParseAddressLabel(field); break;
      case TKnown::Tel: ParsePhoneNumber(field); break;
      case TKnown::EMail: ParseEMailAddress(field); break;
      case TKnown::URL: ParseURL(field); break;
      case TKnown::IMPP: ParseIM(field); break;
      case TKnown::Begin: case TKnown::End: case TKnown::Count: break;
    }
  }
  FInLines = FProps;
}

void TCDContact::ReadEmbeddedObject(const TFieldPtr& Field, TEmbedded& Slot) {
  Slot.Object = ParseEmbeddedObject(*Field);
  Slot.Line = Field;
  Slot.LineURL = Slot.Object->ObjectURL();
  Slot.LineData = Slot.Object->Data();
}

// PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ...          inline base64 (vCard 3.0)
// PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQ...     the same in vCard 2.1
// PHOTO;VALUE=uri:https://example.com/jo.jpg      a URI (VALUE=URL in vCard 2.1)
// PHOTO:data:image/jpeg;base64,/9j/4AAQ...        vCard 4: always a URI, data: URIs inline
std::unique_ptr<TVCardEmbeddedObject> TCDContact::ParseEmbeddedObject(const TVCardField& Field) const {
  auto object = std::make_unique<TVCardEmbeddedObject>();
  const TVCStringList& params = Field.Attributes();
  if (params.IndexOfName("TYPE") >= 0) object->SetObjectType(params.Values("TYPE"));
  const bool encoded = params.IndexOfName("ENCODING") >= 0;
  if (encoded) {
    const std::string encoding = params.Values("ENCODING");
    object->SetEncoding(SameText(encoding, "base64") ? "b" : encoding);
  }
  const std::string text = AllValues(Field);
  const std::string valueType = params.Values("VALUE");
  const bool uri = SameText(valueType, "uri") || SameText(valueType, "url") || (!encoded && StartsWithScheme(text));
  if (uri && StartsText("data:", text)) {
    // data:[<media type>][;base64],<data>
    const size_t comma = text.find(',');
    const std::string_view head = std::string_view(text).substr(5, comma == std::string::npos ? 0 : comma - 5);
    if (comma != std::string::npos && EndsText(";base64", head)) {
      object->SetObjectType(std::string(head.substr(0, head.size() - 7)));
      object->SetEncoding("b");
      DecodeBase64Stream(std::string_view(text).substr(comma + 1), object->DataStream());
      return object;
    }
  }
  if (uri) {
    object->SetEncoding("");
    object->SetObjectURL(text);
    return object;
  }
  if (SameText(object->Encoding(), "b"))
    DecodeBase64Stream(text, object->DataStream());
  else
    object->DataStream() = UnescapeVCardText(text);
  return object;
}

// ADR;TYPE=home:PO box;extended;street;city;region;postal code;country
void TCDContact::ParseAddress(const TFieldPtr& Field) {
  TVCardAddress& a = *FAddresses.New();
  a.FieldPrefix = Field->FieldPrefix();
  a.AddressAttributes = HasType(*Field) ? RecognisedTypes<TVCardAddressAttribute>(*Field, AddressAttributeTexts)
                                        : TVCardAddressAttributes{tatHome};
  std::string* parts[] = {&a.POBox, &a.ExtendedAddress, &a.StreetAddress, &a.City, &a.Region, &a.PostalCode, &a.Country};
  for (int i = 0; i < 7; ++i) *parts[i] = UnescapeVCardText(Part(*Field, i));
  FAddresses.SetSource(FAddresses.Count() - 1, Field);
}

void TCDContact::ParseAddressLabel(const TFieldPtr& Field) {
  TVCardAddressLabel& l = *FAddressLabels.New();
  l.FieldPrefix = Field->FieldPrefix();
  l.AddressAttributes = HasType(*Field) ? RecognisedTypes<TVCardAddressAttribute>(*Field, AddressAttributeTexts)
                                        : TVCardAddressAttributes{tatHome};
  l.MailingLabel = UnescapeVCardText(AllValues(*Field));
  FAddressLabels.SetSource(FAddressLabels.Count() - 1, Field);
}

void TCDContact::ParseEMailAddress(const TFieldPtr& Field) {
  TVCardEMailAddress& e = *FEMailAddresses.New();
  e.FieldPrefix = Field->FieldPrefix();
  e.EMailTypes = {};
  if (HasType(*Field)) {
    e.Preferred = PrefOccurs(*Field);
    e.EMailTypes = RecognisedTypes<TVCardEMailType>(*Field, EMailTypeTexts);
  }
  if (e.EMailTypes.Empty()) e.EMailTypes = {ematInternet};
  e.Address = AllValues(*Field);
  FEMailAddresses.SetSource(FEMailAddresses.Count() - 1, Field);
}

void TCDContact::ParsePhoneNumber(const TFieldPtr& Field) {
  TVCardPhoneNumber& p = *FPhoneNumbers.New();
  p.FieldPrefix = Field->FieldPrefix();
  p.PhoneAttributes = HasType(*Field) ? RecognisedTypes<TVCardPhoneAttribute>(*Field, PhoneAttributeTexts)
                                      : TVCardPhoneAttributes{tpaHome};
  p.Number = AllValues(*Field);
  FPhoneNumbers.SetSource(FPhoneNumbers.Count() - 1, Field);
}

void TCDContact::ParseURL(const TFieldPtr& Field) {
  TVCardURL& u = *FURLs.New();
  u.FieldPrefix = Field->FieldPrefix();
  if (HasType(*Field)) {
    u.Preferred = PrefOccurs(*Field);
    if (const int index = FirstRecognisedType(*Field, URLTypeTexts); index >= 0) u.URLType = static_cast<TVCardURLType>(index);
  }
  u.URL = AllValues(*Field);
  FURLs.SetSource(FURLs.Count() - 1, Field);
}

// IMPP;X-SERVICE-TYPE=Skype;TYPE=pref:skype:someone
void TCDContact::ParseIM(const TFieldPtr& Field) {
  TVCardIM& im = *FIMs.New();
  im.FieldPrefix = Field->FieldPrefix();
  if (HasType(*Field)) {
    im.Preferred = PrefOccurs(*Field);
    if (const int index = FirstRecognisedType(*Field, IMTypeTexts); index >= 0) im.IMType = static_cast<TVCardIMType>(index);
  }
  im.Value = AllValues(*Field);
  const size_t colon = im.Value.find(':');
  if (colon != std::string::npos && colon > 0 && colon + 1 < im.Value.size()) {
    im.Protocol = im.Value.substr(0, colon);
    im.Value.erase(0, colon + 1);
  }
  if (Field->Attributes().IndexOfName("X-SERVICE-TYPE") >= 0) {
    const int index = IndexOfVCardText(IMServiceTexts, Field->Attributes().Values("X-SERVICE-TYPE"));
    if (index >= 0) im.OCIMServiceType = static_cast<TVCardOCIMServiseType>(index);
  }
  FIMs.SetSource(FIMs.Count() - 1, Field);
}

}  // namespace qb
