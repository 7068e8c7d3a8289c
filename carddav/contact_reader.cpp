// Reading a contact from vCard text.

#include <algorithm>
#include <bitset>
#include <unordered_map>

#include "carddav/contact.h"
#include "carddav/vcard_folding.h"
#include "carddav/vcard_text.h"
#include "foundation/encodings.h"
#include "foundation/ical_values.h"
#include "platform/rtl/format.h"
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

bool HasType(const TVCardField& field) { return field.Attributes().IndexOfName("TYPE") >= 0; }

// "PREF" anywhere in the TYPE value.
bool PrefOccurs(const TVCardField& field) {
  return UpperCase(field.Attributes().Values("TYPE")).find("PREF") != std::string::npos;
}

// The first part of the TYPE value that the vocabulary knows; -1 when none.
int FirstRecognisedType(const TVCardField& field, std::span<const std::string_view> texts) {
  for (const std::string& part : field.ParamParts("TYPE"))
    if (const int index = IndexOfVCardText(texts, part); index >= 0) return index;
  return -1;
}

template <typename E, size_t N>
TVCardSet<E> RecognisedTypes(const TVCardField& field, const std::array<std::string_view, N>& texts) {
  TVCardSet<E> set;
  for (const std::string& part : field.ParamParts("TYPE"))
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

bool IsVCardEnd(const TVCardField& field) {
  return field.FieldName() == "END" && SameText(Trim(field.Values().DelimitedText()), "VCARD");
}

// BDAY:1984-07-21 or BDAY:19840721; without a year BDAY:--0721 (vCard 4), or in Apple's vCard
// 3.0 BDAY;X-APPLE-OMIT-YEAR=1604:1604-07-21 (the year that stands for none).
TDateTime ReadBirthDay(const TVCardField& field) {
  const std::string value = Trim(Part(field, 0));
  int month = 0, day = 0;
  if (StartsWith(value, "--")) {
    const std::string monthDay = StringReplace(value.substr(2, value.find('T') - 2), "-", "");
    if (monthDay.size() != 4) return 0;
    month = StrToIntDef(monthDay.substr(0, 2), 0);
    day = StrToIntDef(monthDay.substr(2), 0);
  } else {
    const TDateTime date = StrToICalDateTime(value, false);
    const std::string omitted = Trim(field.Attributes().Values("X-APPLE-OMIT-YEAR"));
    const TDateTimeParts parts = DecodeDateTime(date);
    if (date == 0 || omitted.empty() || parts.Year != StrToIntDef(omitted, -1)) return date;
    month = parts.Month;
    day = parts.Day;
  }
  TDateTime date = 0;
  return TryEncodeDate(TCDContact::kNoBirthYear, month, day, date) ? date : 0;
}

// CATEGORIES:Kunden\, extern,VIP: the list is cut at the commas that no backslash escapes; the
// categories are given as comma text.
std::string ReadCategories(std::string_view value) {
  TVCStringList items;
  items.Delimiter = ',';
  items.SetDelimitedText(value);
  TStringList categories;
  for (int i = 0; i < items.Count(); ++i)
    if (std::string category = Trim(UnescapeVCardText(items.Strings(i))); !category.empty())
      categories.Add(std::move(category));
  return categories.CommaText();
}

// A new contact's text: vCard 3.0 with its UID and empty names.
constexpr char kSkeleton[] = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%s\r\nFN:\r\nN:;;;;\r\nEND:VCARD\r\n";

// The text less the blanks and control characters it starts with.
std::string_view WithoutLeadingBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  return text;
}

// A content line as the contact keeps it. Only a first line can start with a blank (a
// continuation of nothing): written back as it came, it would continue the line before it.
std::shared_ptr<TVCardField> FieldOf(const TVCardLine& line) {
  auto field = std::make_shared<TVCardField>(WithoutLeadingBlanks(line.Text));
  std::string physical(WithoutLeadingBlanks(line.Physical));
  // Base64 data of vCard 2.1 ends at an empty line, which belongs to it.
  if (field->IsBase64Of21()) physical += line.BlankLines;
  field->SetPhysicalText(std::move(physical));
  return field;
}

}  // namespace

void TCDContact::MakeSkeletonLines() {
  if (!FSkeletonLines) return;
  FSkeletonLines = false;
  for (const TVCardLine& line : SplitVCardLines(Format(kSkeleton, {FInLines.UID})))
    FVCardFields.push_back(FieldOf(line));
}

void TCDContact::SetvCard(std::string_view Value) {
  // A text is the server's; the flag holds whatever the reading below makes of it.
  FStored = true;
  FSkeletonLines = false;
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
  for (const TVCardLine& line : SplitVCardLines(Value)) {
    if (WithoutLeadingBlanks(line.Text).empty()) continue;
    TFieldPtr field = FieldOf(line);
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
      case TKnown::BDay: FProps.BirthDay = ReadBirthDay(f); break;
      case TKnown::Mailer: FProps.EMailProgram = AllValues(f); break;
      case TKnown::Categories: FProps.Categories = ReadCategories(Part(f, 0)); break;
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
  // The card's END:VCARD (its last one) ends the known lines, as it ends the written text, and
  // new lines go before it: a card cut short is given one, and known lines after it (read as the
  // card's) go before it.
  if (!FVCardFields.empty()) {
    const auto end =
        std::find_if(FVCardFields.rbegin(), FVCardFields.rend(), [](const TFieldPtr& f) { return IsVCardEnd(*f); });
    if (end == FVCardFields.rend())
      FVCardFields.push_back(std::make_shared<TVCardField>("END:VCARD"));
    else
      std::rotate(end.base() - 1, end.base(), FVCardFields.end());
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
  // TEL;VALUE=uri:tel:+1-555-0100 (vCard 4): the number without the scheme.
  if (StartsText("tel:", p.Number)) p.Number.erase(0, 4);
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
