#include "sync/contact_mapping.h"

#include <array>

#include "carddav/contact.h"
#include "outlook_store/msg_store.h"
#include "sync/categories_text.h"
#include "sync/contact_fields.h"
#include "sync/contact_photo.h"
#include "sync/outlook_item.h"
#include "sync/sync_log.h"

namespace qb {

using namespace mapi;

namespace {

// Outlook's phone properties and the numbers they take: a number whose attributes hold every
// attribute of Include and none of Exclude.
struct TPhoneType {
  ULONG Tag;
  TVCardPhoneAttributes Include;
  TVCardPhoneAttributes Exclude;
};

const std::array<TPhoneType, 9> kPhoneTable = {{
    {PR_HOME_TELEPHONE_NUMBER_W, {tpaHome}, {tpaFax, tpaCellular}},
    {PR_BUSINESS_TELEPHONE_NUMBER_W, {tpaWork}, {tpaFax, tpaCellular}},
    {PR_MOBILE_TELEPHONE_NUMBER_W, {tpaCellular}, {tpaWork, tpaiPhone}},
    {PR_HOME_FAX_NUMBER_W, {tpaHome, tpaFax}, {}},
    {PR_BUSINESS_FAX_NUMBER_W, {tpaWork, tpaFax}, {}},
    {PR_PAGER_TELEPHONE_NUMBER_W, {tpaPager}, {}},
    {PR_CAR_TELEPHONE_NUMBER_W, {tpaCar}, {}},
    {PR_ISDN_NUMBER_W, {tpaISDN}, {}},
    {PR_BUSINESS2_TELEPHONE_NUMBER_W, {tpaWork, tpaCellular}, {}},
}};

// The contact column set, in this order.
enum TContactColumn {
  ccGivenName, ccSurname, ccMiddleName, ccPrefix, ccGeneration, ccNickname, ccCompany, ccTitle, ccDepartment,
  ccBody, ccDisplayName,
  ccPhones,  // the nine of kPhoneTable
  ccEMail = ccPhones + kPhoneTable.size(), ccEMail2, ccEMail3,
  ccHomeAddress,  // street, city, state, postal code, country
  ccBusinessAddress = ccHomeAddress + 5,
  ccPersonalHomePage = ccBusinessAddress + 5, ccBusinessHomePage, ccCategories, ccHasAttach
};
constexpr int kAddressParts = 5;

const std::array<ULONG, kAddressParts> kHomeAddress = {PR_HOME_ADDRESS_STREET_W, PR_HOME_ADDRESS_CITY_W,
                                                       PR_HOME_ADDRESS_STATE_OR_PROVINCE_W,
                                                       PR_HOME_ADDRESS_POSTAL_CODE_W, PR_HOME_ADDRESS_COUNTRY_W};
const std::array<TNamedProperty, kAddressParts> kBusinessAddress = {
    npBusinessAddrStreet, npBusinessAddrCity, npBusinessAddrState, npBusinessAddrPostal, npBusinessAddrCountry};
const std::array<TNamedProperty, 3> kEMails = {npContactEmail, npContactEmail2, npContactEmail3};

std::array<ULONG, kAddressParts> BusinessAddressTags(TMsgStore& Store) {
  std::array<ULONG, kAddressParts> tags{};
  for (int i = 0; i < kAddressParts; ++i) tags[i] = Store.GetPropertyID(kBusinessAddress[i]);
  return tags;
}

using TAddressParts = std::array<std::string, kAddressParts>;

// The street, city, region, postal code and country of the first address of the kind, the one
// Outlook shows; empty texts for none.
TAddressParts ShownAddress(const TCDContact& Contact, TVCardAddressAttribute Kind) {
  const int index = IndexOfAddressOfKind(Contact, Kind);
  if (index < 0) return {};
  const TVCardAddress& a = *Contact.Addresses(index);
  return {a.StreetAddress, a.City, a.Region, a.PostalCode, a.Country};
}

// What the card shows in each of Outlook's fields, read before an Outlook copy changes anything.
// A field whose Outlook text is still that text was not edited in Outlook and leaves the card's
// entries alone; one that differs changes only the entry it shows.
struct TShownFields {
  std::array<std::string, kPhoneTable.size()> Phones;
  std::array<std::string, kEMails.size()> EMails;
  TAddressParts Home, Business;
  std::string PersonalHomePage, BusinessHomePage;
};

TShownFields ShownFields(const TCDContact& Contact) {
  TShownFields shown;
  for (size_t i = 0; i < kPhoneTable.size(); ++i)
    shown.Phones[i] = GetPhoneNumberOfType(Contact, kPhoneTable[i].Include, kPhoneTable[i].Exclude);
  for (size_t i = 0; i < kEMails.size(); ++i) shown.EMails[i] = GetEMailAddressAt(Contact, static_cast<int>(i));
  shown.Home = ShownAddress(Contact, tatHome);
  shown.Business = ShownAddress(Contact, tatWork);
  shown.PersonalHomePage = GetURLOfType(Contact, utHome);
  shown.BusinessHomePage = GetURLOfType(Contact, utWork);
  return shown;
}

void CopyAddressToContact(const std::vector<SPropValue>& Values, int First, TVCardAddressAttribute Kind,
                          const TAddressParts& Shown, TCDContact& Contact) {
  TAddressParts parts;
  for (int i = 0; i < kAddressParts; ++i) parts[i] = PropValueToWide(Values[First + i]);
  if (parts != Shown) SetAddressOfKind(Contact, Kind, parts[0], parts[1], parts[2], parts[3], parts[4]);
}

// E-mail addresses are shown by their place: the edited ones change in place (or are added)
// first, then the cleared ones go from the last, so that no deletion moves an address another
// field still refers to.
void CopyEMailsToContact(const std::vector<SPropValue>& Values, const TShownFields& Shown, TCDContact& Contact) {
  const int count = static_cast<int>(kEMails.size());
  for (int i = 0; i < count; ++i) {
    const std::string address = PropValueToWide(Values[ccEMail + i]);
    if (!address.empty() && address != Shown.EMails[i]) SetEMailAddressAt(Contact, i, address);
  }
  for (int i = count - 1; i >= 0; --i)
    if (PropValueToWide(Values[ccEMail + i]).empty() && !Shown.EMails[i].empty()) SetEMailAddressAt(Contact, i, "");
}

void WriteAddressProps(TMAPIProps& Props, const std::array<ULONG, kAddressParts>& Tags, TVCardAddressAttribute Kind,
                       const TCDContact& Contact) {
  const int index = IndexOfAddressOfKind(Contact, Kind);
  if (index < 0) {
    for (ULONG tag : Tags) Props.DeleteProp(tag);
    return;
  }
  const TVCardAddress& address = *Contact.Addresses(index);
  const std::string* parts[] = {&address.StreetAddress, &address.City, &address.Region, &address.PostalCode,
                                &address.Country};
  for (int i = 0; i < kAddressParts; ++i) Props.SetProp(Tags[i], *parts[i]);
}

// The bytes of the contact's photo, fetched when the server names it by address; null when the
// fetch fails, which is logged: what such a photo holds is unknown, so neither side's photo is
// changed for it, and the rest of the contact is copied.
const std::string* PhotoBytes(TCDContact& Contact) {
  try {
    return &Contact.Photo()->DataStream();
  } catch (const std::exception& e) {
    SyncLog("Photo skipped, it could not be fetched: " + std::string(e.what()) + "\r\nContact: " +
            Contact.FormattedName());
    return nullptr;
  }
}

// Outlook's photo (none when PR_HASATTACH says there is no attachment) onto the contact. A photo
// that already holds the same bytes stays, so that its line is not rewritten.
void CopyPhotoToContact(const std::shared_ptr<IMessage>& Item, const SPropValue& HasAttach, TCDContact& Contact) {
  const std::string* current = Contact.Photo() != nullptr ? PhotoBytes(Contact) : nullptr;
  if (Contact.Photo() != nullptr && current == nullptr) return;
  const std::optional<std::string> bytes = PropValueIsTrue(HasAttach) ? ReadOutlookPhoto(Item) : std::nullopt;
  if (!bytes) {
    Contact.SetPhoto(nullptr);
  } else if (current == nullptr || *current != *bytes) {
    auto object = std::make_unique<TVCardEmbeddedObject>();
    object->DataStream() = *bytes;
    Contact.SetPhoto(std::move(object));
  }
}

// The contact's photo into the Outlook item's photo attachment and its three photo flags.
void WritePhoto(TMAPIProps& Props, TMsgStore& Store, const std::shared_ptr<IMessage>& Item, TCDContact& Contact) {
  const std::string* bytes = Contact.Photo() != nullptr ? PhotoBytes(Contact) : nullptr;
  if (Contact.Photo() != nullptr && bytes == nullptr) return;
  const bool hasPhoto = bytes != nullptr;
  Props.SetProp(PR_HASATTACH, hasPhoto);
  Props.SetProp(Store.GetPropertyID(npHasPicture), hasPhoto);
  Props.SetProp(Store.GetPropertyID(npSmartNoAttach), hasPhoto);
  WriteOutlookPhoto(Item, bytes);
}

}  // namespace

SPropTagArray InitContactPropTags(TMsgStore& MsgStore) {
  SPropTagArray tags = {PR_GIVEN_NAME_W,  PR_SURNAME_W,         PR_MIDDLE_NAME_W,
                        PR_DISPLAY_NAME_PREFIX_W, PR_GENERATION_W, PR_NICKNAME_W,
                        PR_COMPANY_NAME_W, PR_TITLE_W,          PR_DEPARTMENT_NAME_W,
                        PR_BODY_W,        PR_DISPLAY_NAME_W};
  for (const TPhoneType& phone : kPhoneTable) tags.push_back(phone.Tag);
  for (TNamedProperty email : kEMails) tags.push_back(MsgStore.GetPropertyID(email));
  tags.insert(tags.end(), kHomeAddress.begin(), kHomeAddress.end());
  for (ULONG tag : BusinessAddressTags(MsgStore)) tags.push_back(tag);
  tags.push_back(PR_PERSONAL_HOME_PAGE_W);
  tags.push_back(PR_BUSINESS_HOME_PAGE_W);
  tags.push_back(MsgStore.GetPropertyID(npCategories));
  tags.push_back(PR_HASATTACH);
  return tags;
}

void CopyContactToCDContact(TMsgStore& MsgStore, const std::shared_ptr<IMAPIFolder>& Folder, const TSBinary& ItemID,
                            TCDContact& Contact) {
  try {
    const auto item = OpenOutlookItem(Folder, ItemID);
    const std::vector<SPropValue> values = ReadOutlookProps(item, InitContactPropTags(MsgStore));
    const auto text = [&](int Column) { return PropValueToWide(values[Column]); };
    Contact.SetFormattedName(text(ccDisplayName));
    Contact.SetFirstName(text(ccGivenName));
    Contact.SetLastName(text(ccSurname));
    Contact.SetOtherNames(text(ccMiddleName));
    Contact.SetPrefix(text(ccPrefix));
    Contact.SetSuffix(text(ccGeneration));
    Contact.SetNickNames(text(ccNickname));
    Contact.SetOrganization(text(ccCompany));
    Contact.SetTitle(text(ccTitle));
    Contact.SetDivisions(text(ccDepartment));
    // Outlook drops one line break at the end of a text it returns: notes that differ from
    // Outlook's only by it stay as the server wrote them.
    const std::string notes = ReadStringProp(values[ccBody], item, PR_BODY_W);
    if (Contact.Notes() != notes + "\r\n") Contact.SetNotes(notes);
    const TShownFields shown = ShownFields(Contact);
    for (size_t i = 0; i < kPhoneTable.size(); ++i)
      if (text(ccPhones + i) != shown.Phones[i])
        SetPhoneNumberOfType(Contact, kPhoneTable[i].Include, kPhoneTable[i].Exclude, text(ccPhones + i));
    CopyEMailsToContact(values, shown, Contact);
    CopyAddressToContact(values, ccHomeAddress, tatHome, shown.Home, Contact);
    CopyAddressToContact(values, ccBusinessAddress, tatWork, shown.Business, Contact);
    if (text(ccPersonalHomePage) != shown.PersonalHomePage) SetURLOfType(Contact, utHome, text(ccPersonalHomePage));
    if (text(ccBusinessHomePage) != shown.BusinessHomePage) SetURLOfType(Contact, utWork, text(ccBusinessHomePage));
    CopyPhotoToContact(item, values[ccHasAttach], Contact);
    Contact.SetCategories(CategoriesCommaText(values[ccCategories]));
    Contact.Store(true);
  } catch (const std::exception& e) {
    RaiseCopyError(e.what(), "Contact: " + Contact.FirstName() + " " + Contact.LastName());
  }
}

std::string CopyCDContactToContact(TCDContact& Contact, TMsgStore& MsgStore,
                                   const std::shared_ptr<IMAPIFolder>& Folder, const TSBinary* ItemID) {
  try {
    const auto item = OpenOrCreateOutlookItem(Folder, ItemID);
    TMAPIProps props(item);
    props.SetProp(PR_MESSAGE_CLASS_W, "IPM.Contact");
    props.SetProp(MsgStore.GetPropertyID(npContactFileAs), Contact.FormattedName());
    props.SetProp(PR_SUBJECT_W, Contact.FormattedName());
    props.SetProp(PR_DISPLAY_NAME_W, Contact.FormattedName());
    props.SetProp(PR_GIVEN_NAME_W, Contact.FirstName());
    props.SetProp(PR_SURNAME_W, Contact.LastName());
    props.SetProp(PR_MIDDLE_NAME_W, Contact.OtherNames());
    props.SetProp(PR_DISPLAY_NAME_PREFIX_W, Contact.Prefix());
    props.SetProp(PR_GENERATION_W, Contact.Suffix());
    props.SetProp(PR_NICKNAME_W, Contact.NickNames());
    // An organisation of "|" alone stands for none; an empty one is written as it is.
    props.SetProp(PR_COMPANY_NAME_W, Contact.Organization(), "|");
    props.SetProp(PR_TITLE_W, Contact.Title());
    props.SetProp(PR_DEPARTMENT_NAME_W, Contact.Divisions());
    props.SetProp(PR_BODY_W, Contact.Notes());
    for (const TPhoneType& phone : kPhoneTable)
      props.SetProp(phone.Tag, GetPhoneNumberOfType(Contact, phone.Include, phone.Exclude));
    // Outlook's list of the e-mail slots in use, and the same as a mask (bit i for slot i).
    std::vector<int> used;
    int mask = 0;
    for (int i = 0; i < static_cast<int>(kEMails.size()); ++i) {
      const std::string address = GetEMailAddressAt(Contact, i);
      props.SetProp(MsgStore.GetPropertyID(kEMails[i]), address);
      if (address.empty()) continue;
      used.push_back(i);
      mask |= 1 << i;
    }
    props.SetProp(MsgStore.GetPropertyID(npAddressBookProviderEmailList), used);
    props.SetProp(MsgStore.GetPropertyID(npAddressBookProviderArrayType), mask);
    WriteAddressProps(props, kHomeAddress, tatHome, Contact);
    WriteAddressProps(props, BusinessAddressTags(MsgStore), tatWork, Contact);
    props.SetProp(PR_PERSONAL_HOME_PAGE_W, GetURLOfType(Contact, utHome));
    props.SetProp(PR_BUSINESS_HOME_PAGE_W, GetURLOfType(Contact, utWork));
    WritePhoto(props, MsgStore, item, Contact);
    props.SetProp(MsgStore.GetPropertyID(npCategories), CommaTextCategories(Contact.Categories()));
    props.Save();
    return props.SavedEntryIDStr();
  } catch (const std::exception& e) {
    RaiseCopyError(e.what(), "Contact: " + Contact.FormattedName());
  }
}

void ReadContactCompareInfo(const std::shared_ptr<IMAPIFolder>& Folder, const TSBinary& ItemID, TCompareInfo& Info) {
  const std::vector<SPropValue> values =
      ReadOutlookProps(OpenOutlookItem(Folder, ItemID), {PR_GIVEN_NAME_W, PR_SURNAME_W, PR_COMPANY_NAME_W});
  Info.ItemType = itContact;
  Info.FirstName = PropValueToWide(values[0]);
  Info.LastName = PropValueToWide(values[1]);
  Info.Company = PropValueToWide(values[2]);
}

// Contacts without any of the three key fields say nothing about who they are: pairing two of
// them would let the newer overwrite an unrelated contact.
bool SameContact(const TCompareInfo& Info, const TCDContact& Contact) {
  if (Info.FirstName.empty() && Info.LastName.empty() && Info.Company.empty()) return false;
  return Info.FirstName == Contact.FirstName() && Info.LastName == Contact.LastName() &&
         Info.Company == Contact.Organization();
}

}  // namespace qb
