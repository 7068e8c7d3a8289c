#include "sync/contact_fields.h"

#include "carddav/contact.h"

namespace qb {

namespace {

bool AttributesContain(const TVCardPhoneAttributes& Attributes, const TVCardPhoneAttributes& Set) {
  for (int a = tpaHome; a <= tpaiPhone; ++a)
    if (Set.Contains(static_cast<TVCardPhoneAttribute>(a)) && !Attributes.Contains(static_cast<TVCardPhoneAttribute>(a)))
      return false;
  return true;
}

bool AttributesMeet(const TVCardPhoneAttributes& Attributes, const TVCardPhoneAttributes& Set) {
  for (int a = tpaHome; a <= tpaiPhone; ++a)
    if (Set.Contains(static_cast<TVCardPhoneAttribute>(a)) && Attributes.Contains(static_cast<TVCardPhoneAttribute>(a)))
      return true;
  return false;
}

}  // namespace

bool PhoneTypeMatches(const TVCardPhoneAttributes& Attributes, const TVCardPhoneAttributes& Include,
                      const TVCardPhoneAttributes& Exclude) {
  return AttributesContain(Attributes, Include) && !AttributesMeet(Attributes, Exclude);
}

int IndexOfPhoneNumber(const TCDContact& Contact, const TVCardPhoneAttributes& Include,
                       const TVCardPhoneAttributes& Exclude) {
  for (int i = 0; i < Contact.PhoneNumbersCount(); ++i) {
    const TVCardPhoneNumber& phone = *Contact.PhoneNumbers(i);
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
  return Index >= 0 && Index < Contact.EMailAddressesCount() ? Contact.EMailAddresses(Index)->Address : std::string();
}

std::string GetURLOfType(const TCDContact& Contact, TVCardURLType URLType) {
  const int i = IndexOfURLOfType(Contact, URLType);
  return i < 0 ? std::string() : Contact.URLs(i)->URL;
}

void SetPhoneNumberOfType(TCDContact& Contact, const TVCardPhoneAttributes& Include,
                          const TVCardPhoneAttributes& Exclude, const std::string& Number) {
  int i = IndexOfPhoneNumber(Contact, Include, Exclude);
  if (Number.empty()) {
    for (; i >= 0; i = IndexOfPhoneNumber(Contact, Include, Exclude)) Contact.DeletePhoneNumber(i);
    return;
  }
  if (i < 0) {
    TVCardPhoneNumber* phone = Contact.NewPhoneNumber();
    phone->PhoneAttributes = Include;
    phone->Number = Number;
    return;
  }
  Contact.PhoneNumbers(i)->Number = Number;
  for (int j = Contact.PhoneNumbersCount() - 1; j > i; --j)
    if (PhoneTypeMatches(Contact.PhoneNumbers(j)->PhoneAttributes, Include, Exclude)) Contact.DeletePhoneNumber(j);
}

void SetEMailAddressAt(TCDContact& Contact, int Index, const std::string& Address) {
  if (Address.empty()) {
    while (Contact.EMailAddressesCount() > Index && Index >= 0) Contact.DeleteEMailAddress(Contact.EMailAddressesCount() - 1);
    return;
  }
  if (Index < Contact.EMailAddressesCount()) {
    Contact.EMailAddresses(Index)->Address = Address;
    return;
  }
  TVCardEMailAddress* email = Contact.NewEMailAddress();
  email->EMailTypes = TVCardEMailTypes{ematInternet};
  email->Address = Address;
}

void SetAddressOfKind(TCDContact& Contact, TVCardAddressAttribute Kind, const std::string& Street,
                      const std::string& City, const std::string& Region, const std::string& PostalCode,
                      const std::string& Country) {
  int i = IndexOfAddressOfKind(Contact, Kind);
  if (Street.empty() && City.empty() && Region.empty() && PostalCode.empty() && Country.empty()) {
    for (; i >= 0; i = IndexOfAddressOfKind(Contact, Kind)) Contact.DeleteAddress(i);
    return;
  }
  TVCardAddress* address = i >= 0 ? Contact.Addresses(i) : Contact.NewAddress();
  if (i < 0) address->AddressAttributes = TVCardAddressAttributes{Kind};
  address->StreetAddress = Street;
  address->City = City;
  address->Region = Region;
  address->PostalCode = PostalCode;
  address->Country = Country;
  if (i < 0) return;
  for (int j = Contact.AddressesCount() - 1; j > i; --j)
    if (Contact.Addresses(j)->AddressAttributes.Contains(Kind)) Contact.DeleteAddress(j);
}

void SetURLOfType(TCDContact& Contact, TVCardURLType URLType, const std::string& URL) {
  int i = IndexOfURLOfType(Contact, URLType);
  if (URL.empty()) {
    for (; i >= 0; i = IndexOfURLOfType(Contact, URLType)) Contact.DeleteURL(i);
    return;
  }
  if (i < 0) {
    TVCardURL* url = Contact.NewURL();
    url->URLType = URLType;
    url->URL = URL;
    return;
  }
  Contact.URLs(i)->URL = URL;
  for (int j = Contact.URLsCount() - 1; j > i; --j)
    if (Contact.URLs(j)->URLType == URLType) Contact.DeleteURL(j);
}

}  // namespace qb
