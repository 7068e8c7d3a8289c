/*
 * Reads and edits the typed entries of a TCDContact that Outlook shows in its fields. Each finder
 * scans the entries in order and returns the first match's index, or -1. The getters turn that
 * index into text, or an empty string. The setters use the same finder to pick one of three
 * actions: edit the found entry in place, delete it for empty text, or append a new entry when
 * none was found. Phone and URL finders skip grouped entries (non-empty FieldPrefix), while the
 * address finder does not.
 */
#include "sync/contact_fields.h"

#include "carddav/contact.h"

namespace qb {

namespace {

// True when every attribute of Set is in Attributes, so an empty Set always passes. Only attribute
// values from tpaHome to tpaiPhone are checked.
bool AttributesContain(const TVCardPhoneAttributes& Attributes, const TVCardPhoneAttributes& Set) {
  for (int a = tpaHome; a <= tpaiPhone; ++a)
    if (Set.Contains(static_cast<TVCardPhoneAttribute>(a)) && !Attributes.Contains(static_cast<TVCardPhoneAttribute>(a)))
      return false;
  return true;
}

// True when Attributes and Set share at least one attribute, so an empty Set never meets and an
// empty Exclude rejects nothing.
bool AttributesMeet(const TVCardPhoneAttributes& Attributes, const TVCardPhoneAttributes& Set) {
  for (int a = tpaHome; a <= tpaiPhone; ++a)
    if (Set.Contains(static_cast<TVCardPhoneAttribute>(a)) && Attributes.Contains(static_cast<TVCardPhoneAttribute>(a)))
      return true;
  return false;
}

}  // namespace

// Example: attributes {tpaCellular, tpaWork} with Include {tpaCellular} and Exclude {tpaWork}
// contain the Include but meet the Exclude, so they do not match.
bool PhoneTypeMatches(const TVCardPhoneAttributes& Attributes, const TVCardPhoneAttributes& Include,
                      const TVCardPhoneAttributes& Exclude) {
  return AttributesContain(Attributes, Include) && !AttributesMeet(Attributes, Exclude);
}

int IndexOfPhoneNumber(const TCDContact& Contact, const TVCardPhoneAttributes& Include,
                       const TVCardPhoneAttributes& Exclude) {
  for (int i = 0; i < Contact.PhoneNumbersCount(); ++i) {
    const TVCardPhoneNumber& phone = *Contact.PhoneNumbers(i);
    // A number with a FieldPrefix belongs to a group and is never chosen, even when its attributes
    // match.
    if (phone.FieldPrefix.empty() && PhoneTypeMatches(phone.PhoneAttributes, Include, Exclude)) return i;
  }
  return -1;
}

int IndexOfAddressOfKind(const TCDContact& Contact, TVCardAddressAttribute Kind) {
  for (int i = 0; i < Contact.AddressesCount(); ++i)
    if (Contact.Addresses(i)->AddressAttributes.Contains(Kind)) return i;
  return -1;
}

int IndexOfURLOfType(const TCDContact& Contact, TVCardURLType URLType) {
  for (int i = 0; i < Contact.URLsCount(); ++i) {
    const TVCardURL& url = *Contact.URLs(i);
    if (url.FieldPrefix.empty() && url.URLType == URLType) return i;
  }
  return -1;
}

std::string GetPhoneNumberOfType(const TCDContact& Contact, const TVCardPhoneAttributes& Include,
                                 const TVCardPhoneAttributes& Exclude) {
  const int i = IndexOfPhoneNumber(Contact, Include, Exclude);
  return i < 0 ? std::string() : Contact.PhoneNumbers(i)->Number;
}

std::string GetEMailAddressAt(const TCDContact& Contact, int Index) {
  // Both bounds are checked, so a negative or too large Index gives an empty string rather than an
  // entry.
  return Index >= 0 && Index < Contact.EMailAddressesCount() ? Contact.EMailAddresses(Index)->Address : std::string();
}

std::string GetURLOfType(const TCDContact& Contact, TVCardURLType URLType) {
  const int i = IndexOfURLOfType(Contact, URLType);
  return i < 0 ? std::string() : Contact.URLs(i)->URL;
}

void SetPhoneNumberOfType(TCDContact& Contact, const TVCardPhoneAttributes& Include,
                          const TVCardPhoneAttributes& Exclude, const std::string& Number) {
  const int i = IndexOfPhoneNumber(Contact, Include, Exclude);
  // A found entry with empty text is deleted; a found entry with text is rewritten; no entry and
  // empty text changes nothing.
  if (i >= 0 && Number.empty()) {
    Contact.DeletePhoneNumber(i);
  } else if (i >= 0) {
    Contact.PhoneNumbers(i)->Number = Number;
  } else if (!Number.empty()) {
    TVCardPhoneNumber* phone = Contact.NewPhoneNumber();
    // The new number takes Include as its attributes, so the same lookup finds it next time as
    // long as Include and Exclude share no attribute.
    phone->PhoneAttributes = Include;
    phone->Number = Number;
  }
}

void SetEMailAddressAt(TCDContact& Contact, int Index, const std::string& Address) {
  // A negative Index is ignored in every case, including a non-empty Address.
  if (Index < 0) return;
  if (Index < Contact.EMailAddressesCount() && Address.empty()) {
    const TVCardEMailAddress* email = Contact.EMailAddresses(Index);
    // The group's X-ABLABEL lines are removed while the entry's FieldPrefix can still be read,
    // before the entry itself is deleted.
    Contact.DeleteOtherFields(email->FieldPrefix, "X-ABLABEL");
    Contact.DeleteEMailAddress(email);
  } else if (Index < Contact.EMailAddressesCount()) {
    Contact.EMailAddresses(Index)->Address = Address;
  } else if (!Address.empty()) {
    TVCardEMailAddress* email = Contact.NewEMailAddress();
    email->EMailTypes = TVCardEMailTypes{ematInternet};
    email->Address = Address;
  }
}

void SetAddressOfKind(TCDContact& Contact, TVCardAddressAttribute Kind, const std::string& Street,
                      const std::string& City, const std::string& Region, const std::string& PostalCode,
                      const std::string& Country) {
  const int i = IndexOfAddressOfKind(Contact, Kind);
  // The address is deleted only when all five parts are empty; one non-empty part keeps or creates
  // it.
  const bool cleared = Street.empty() && City.empty() && Region.empty() && PostalCode.empty() && Country.empty();
  if (cleared) {
    if (i >= 0) Contact.DeleteAddress(i);
    return;
  }
  TVCardAddress* address = i >= 0 ? Contact.Addresses(i) : Contact.NewAddress();
  // Only a new address gets Kind as its attributes. An existing one keeps its own attributes and
  // any fields not assigned below.
  if (i < 0) address->AddressAttributes = TVCardAddressAttributes{Kind};
  address->StreetAddress = Street;
  address->City = City;
  address->Region = Region;
  address->PostalCode = PostalCode;
  address->Country = Country;
}

void SetURLOfType(TCDContact& Contact, TVCardURLType URLType, const std::string& URL) {
  const int i = IndexOfURLOfType(Contact, URLType);
  if (i >= 0 && URL.empty()) {
    Contact.DeleteURL(i);
  } else if (i >= 0) {
    Contact.URLs(i)->URL = URL;
  } else if (!URL.empty()) {
    TVCardURL* url = Contact.NewURL();
    url->URLType = URLType;
    url->URL = URL;
  }
}

}  // namespace qb
