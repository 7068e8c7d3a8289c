/*
 * Tests the mapping between server contacts held as vCard text and Outlook contact items in the
 * contacts folder. ServerContact builds a server contact from a few vCard lines. The
 * ContactMapping fixture wraps both copy directions, the compare step that decides pairing, and
 * readers for Outlook properties and photos. Most tests copy one way, check Outlook properties or
 * card lines, edit one side, and copy back into an existing contact to see what is replaced, kept
 * or dropped. The last tests check that a failed copy names the contact in its error and in the
 * sync log.
 */
#include "sync/contact_mapping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "carddav/contact.h"
#include "sync/contact_photo.h"
#include "tests/sync/item_mapping_support.h"
#include "tests/sync/mapping_fixture.h"

namespace qb::testing {
namespace {

using namespace mapi;
using ::testing::HasSubstr;

// Wraps Lines in a vCard 3.0 with UID contact-1, as a server hands a contact over. Each line in
// Lines must end with CR LF, because the text goes straight before END:VCARD. Every contact built
// here shares that UID.
std::unique_ptr<TCDContact> ServerContact(std::string_view Lines) {
  auto contact = std::make_unique<TCDContact>(nullptr);
  contact->SetvCard("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:contact-1\r\n" + std::string(Lines) + "END:VCARD\r\n");
  return contact;
}

// Whether the contact's text holds that line.
bool HasCardLine(TCDContact& Contact, std::string_view Line) {
  // Both the text and the line are framed by CR LF, so the first line matches like any other and a
  // line that only starts with Line does not: "TEL:1" is not found in "\r\nTEL:12\r\n".
  return ("\r\n" + Contact.vCard()).find("\r\n" + std::string(Line) + "\r\n") != std::string::npos;
}

// Each helper works on the store's contacts folder, so an item made in one step can be read,
// edited and copied again in the next.
class ContactMapping : public MappingFixture {
 protected:
  std::shared_ptr<IMAPIFolder> Contacts() const { return Folder(olFolderContacts); }

  // The message class is set before Fill runs, so Fill can still replace it.
  TSBinary NewContact(const std::function<void(TMAPIProps&)>& Fill) {
    return NewItem(Contacts(), [&](TMAPIProps& props) {
      props.SetProp(PR_MESSAGE_CLASS_W, "IPM.Contact");
      Fill(props);
    });
  }
  // With no ID the copy makes a new Outlook contact; with one it writes into that item, as the
  // company checks below do by passing &id.
  TSBinary ToOutlook(TCDContact& Contact, const TSBinary* ID = nullptr) {
    return IDOf(CopyCDContactToContact(Contact, Store(), Contacts(), ID));
  }
  // Copies into a blank contact, so the result shows only what Outlook holds; tests that check
  // what a merge keeps copy into an existing contact instead.
  std::unique_ptr<TCDContact> ToServer(const TSBinary& ID) {
    auto contact = std::make_unique<TCDContact>(nullptr);
    CopyContactToCDContact(Store(), Contacts(), ID, *contact);
    return contact;
  }
  // Reads the compare info of the Outlook item and asks SameContact whether the two would be
  // paired.
  bool Same(const TSBinary& ID, const TCDContact& Contact) {
    TCompareInfo info;
    ReadContactCompareInfo(Contacts(), ID, info);
    return SameContact(info, Contact);
  }
  // An absent property reads as "" here, which the phone table relies on for the properties a line
  // does not fill.
  std::string Text(const TSBinary& ID, ULONG Tag) { return PropValueToWide(Prop(Contacts(), ID, Tag)); }
  bool Flag(const TSBinary& ID, ULONG Tag) { return PropValueIsTrue(Prop(Contacts(), ID, Tag)); }
  // The Outlook contact's photo attachment, null for none, saved at once.
  void SetOutlookPhoto(const TSBinary& ID, const std::string* Bytes) {
    const auto item = Open(Contacts(), ID);
    WriteOutlookPhoto(item, Bytes);
    // Saving with KEEP_OPEN_READWRITE commits the attachment change so the next Open sees it, and
    // the save's result is checked rather than ignored.
    CheckMAPIResult(item->SaveChanges(KEEP_OPEN_READWRITE), item);
  }
};

// Each TEL line, alone on a contact, must land in its expected Outlook phone property and in no
// other. A Tag of 0 means the line has no Outlook property, as for the IPHONE cell number and a
// grouped item1 line.
TEST_F(ContactMapping, PhoneTableToOutlook) {
  const struct {
    const char* Line;
    ULONG Tag;  // the one phone property that takes the number; 0: none
  } cases[] = {
      {"TEL;TYPE=HOME,VOICE:1", PR_HOME_TELEPHONE_NUMBER_W},
      {"TEL;TYPE=HOME,FAX:1", PR_HOME_FAX_NUMBER_W},
      {"TEL;TYPE=WORK:1", PR_BUSINESS_TELEPHONE_NUMBER_W},
      {"TEL;TYPE=WORK,FAX:1", PR_BUSINESS_FAX_NUMBER_W},
      {"TEL;TYPE=WORK,CELL:1", PR_BUSINESS2_TELEPHONE_NUMBER_W},
      {"TEL;TYPE=CELL,VOICE:1", PR_MOBILE_TELEPHONE_NUMBER_W},
      {"TEL;TYPE=IPHONE,CELL:1", 0},
      {"TEL;TYPE=PAGER:1", PR_PAGER_TELEPHONE_NUMBER_W},
      {"TEL;TYPE=CAR:1", PR_CAR_TELEPHONE_NUMBER_W},
      {"TEL;TYPE=ISDN:1", PR_ISDN_NUMBER_W},
      {"item1.TEL;TYPE=CELL:1", 0},
  };
  // All nine phone properties are checked for each case, so a line written into a second property,
  // or into the wrong one, fails.
  const ULONG phones[] = {PR_HOME_TELEPHONE_NUMBER_W, PR_BUSINESS_TELEPHONE_NUMBER_W, PR_MOBILE_TELEPHONE_NUMBER_W,
                          PR_HOME_FAX_NUMBER_W,       PR_BUSINESS_FAX_NUMBER_W,       PR_PAGER_TELEPHONE_NUMBER_W,
                          PR_CAR_TELEPHONE_NUMBER_W,  PR_ISDN_NUMBER_W,               PR_BUSINESS2_TELEPHONE_NUMBER_W};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    auto contact = ServerContact("FN:A\r\nN:A;;;;\r\n" + std::string(c.Line) + "\r\n");
    const TSBinary id = ToOutlook(*contact);
    // When c.Tag is 0 no tag equals it, so all nine must read empty; PropTagName labels the
    // failing property.
    for (ULONG tag : phones) EXPECT_EQ(Text(id, tag), tag == c.Tag ? "1" : "") << PropTagName(tag);
  }
}

TEST_F(ContactMapping, PhoneTableFromOutlook) {
  auto contact = ServerContact(
      "FN:A\r\nTEL;TYPE=CELL:a\r\nTEL;TYPE=CELL,VOICE:b\r\nTEL;TYPE=WORK,CELL:c\r\nTEL;TYPE=IPHONE,CELL:d\r\n"
      "item2.TEL;TYPE=CELL:e\r\nTEL;TYPE=HOME:f\r\nTEL;TYPE=HOME:g\r\n");
  // The Outlook side sets home, business 2 and pager. Copying it into the server contact merges
  // with the seven numbers already there rather than replacing them.
  const TSBinary id = NewContact([](TMAPIProps& props) {
    props.SetProp(PR_HOME_TELEPHONE_NUMBER_W, "F");
    props.SetProp(PR_BUSINESS2_TELEPHONE_NUMBER_W, "c");
    props.SetProp(PR_PAGER_TELEPHONE_NUMBER_W, "P");
  });
  CopyContactToCDContact(Store(), Contacts(), id, *contact);
  std::vector<std::string> numbers;
  // Collects the numbers in the contact's order, which is what the expectation below checks.
  for (int i = 0; i < contact->PhoneNumbersCount(); ++i) numbers.push_back(contact->PhoneNumbers(i)->Number);
  // No mobile number: the plain cellular number Outlook showed goes, the next one, the work,
  // iPhone and grouped ones stay; the first home number takes Outlook's and the second, which
  // Outlook never showed, stays; business 2 is what it showed; the pager is new.
  EXPECT_EQ(numbers, (std::vector<std::string>{"b", "c", "d", "e", "F", "g", "P"}));
  // Index 6 is the pager number, added after all kept numbers and carrying the pager attribute
  // alone.
  EXPECT_TRUE(contact->PhoneNumbers(6)->PhoneAttributes == TVCardPhoneAttributes{tpaPager});
}

// Outlook's three e-mail slots map to the contact's addresses by position; a list property names
// the filled slots and an array type property is written alongside it.
TEST_F(ContactMapping, EMailOrderListAndMask) {
  // E-mail 2 alone becomes the contact's one address.
  auto second = ToServer(NewContact([&](TMAPIProps& props) {
    props.SetProp(Tag(npContactEmail2), "two@example.org");
  }));
  // The empty first and third slots produce no addresses, so e-mail 2 becomes index 0 rather than
  // 1.
  ASSERT_EQ(second->EMailAddressesCount(), 1);
  EXPECT_EQ(second->EMailAddresses(0)->Address, "two@example.org");

  auto contact = ServerContact("FN:A\r\nEMAIL:one@example.org\r\nEMAIL:x@example.org\r\nEMAIL:three@example.org\r\n"
                               "EMAIL:four@example.org\r\n");
  // Clearing the second address leaves Outlook's e-mail 2 empty while the third still goes to
  // e-mail 3, so slots keep their places rather than closing up.
  contact->EMailAddresses(1)->Address.clear();
  const TSBinary id = ToOutlook(*contact);
  EXPECT_EQ(Text(id, Tag(npContactEmail)), "one@example.org");
  EXPECT_EQ(Text(id, Tag(npContactEmail2)), "");
  EXPECT_EQ(Text(id, Tag(npContactEmail3)), "three@example.org");
  // The list holds the zero-based slots that got an address, 0 and 2 here; the fourth address has
  // no slot.
  EXPECT_EQ(std::get<std::vector<int32_t>>(Prop(Contacts(), id, Tag(npAddressBookProviderEmailList)).Value),
            (std::vector<int32_t>{0, 2}));
  // 5 matches one bit per filled slot: bit 0 for slot 0 plus bit 2 for slot 2, 1 + 4. The contact
  // without addresses below gets 0.
  EXPECT_EQ(std::get<int32_t>(Prop(Contacts(), id, Tag(npAddressBookProviderArrayType)).Value), 5);

  // Outlook's three go to the first three places; a fourth, which Outlook cannot hold, stays.
  auto four = ServerContact("FN:A\r\nEMAIL:one@example.org\r\nEMAIL:two@example.org\r\nEMAIL:three@example.org\r\n"
                            "EMAIL:four@example.org\r\n");
  // Only e-mail 2 changes in Outlook; e-mail 1 and e-mail 3 still hold the first and third
  // addresses written above.
  EditItem(Contacts(), id, [&](TMAPIProps& props) { props.SetProp(Tag(npContactEmail2), "new@example.org"); });
  // Copied into a second contact holding four addresses, not the one the item came from, so
  // Outlook's slots replace addresses by position.
  CopyContactToCDContact(Store(), Contacts(), id, *four);
  ASSERT_EQ(four->EMailAddressesCount(), 4);
  EXPECT_EQ(four->EMailAddresses(1)->Address, "new@example.org");
  EXPECT_EQ(four->EMailAddresses(3)->Address, "four@example.org");

  auto none = ServerContact("FN:A\r\n");
  const TSBinary noneID = ToOutlook(*none);
  // With no addresses the list property is left off the item entirely, while the array type is
  // still written, as 0.
  EXPECT_FALSE(HasProp(Contacts(), noneID, Tag(npAddressBookProviderEmailList)));
  EXPECT_EQ(std::get<int32_t>(Prop(Contacts(), noneID, Tag(npAddressBookProviderArrayType)).Value), 0);
}

// N's five parts (family;given;additional;prefix;suffix) go to surname, given, middle, prefix and
// generation. FN fills display name, subject and file-as, and ORG's two parts become company and
// department.
TEST_F(ContactMapping, NamesAndCompany) {
  auto contact = ServerContact("FN:Dr. Ada B. Lovelace Jr.\r\nN:Lovelace;Ada;B.;Dr.;Jr.\r\nNICKNAME:Ada\r\n"
                               "ORG:Analytical;Engines\r\nTITLE:Countess\r\nNOTE:First programmer\r\n");
  const TSBinary id = ToOutlook(*contact);
  EXPECT_EQ(Text(id, PR_DISPLAY_NAME_W), "Dr. Ada B. Lovelace Jr.");
  EXPECT_EQ(Text(id, PR_SUBJECT_W), "Dr. Ada B. Lovelace Jr.");
  EXPECT_EQ(Text(id, Tag(npContactFileAs)), "Dr. Ada B. Lovelace Jr.");
  EXPECT_EQ(Text(id, PR_GIVEN_NAME_W), "Ada");
  EXPECT_EQ(Text(id, PR_SURNAME_W), "Lovelace");
  EXPECT_EQ(Text(id, PR_MIDDLE_NAME_W), "B.");
  EXPECT_EQ(Text(id, PR_DISPLAY_NAME_PREFIX_W), "Dr.");
  EXPECT_EQ(Text(id, PR_GENERATION_W), "Jr.");
  EXPECT_EQ(Text(id, PR_NICKNAME_W), "Ada");
  EXPECT_EQ(Text(id, PR_COMPANY_NAME_W), "Analytical");
  EXPECT_EQ(Text(id, PR_DEPARTMENT_NAME_W), "Engines");
  EXPECT_EQ(Text(id, PR_TITLE_W), "Countess");
  EXPECT_EQ(Text(id, PR_BODY_W), "First programmer");
  // The copy pairs with its source. Below, a fresh server contact made from the item pairs too and
  // keeps the same formatted name.
  EXPECT_TRUE(Same(id, *contact));
  auto back = ToServer(id);
  EXPECT_TRUE(Same(id, *back));
  EXPECT_EQ(back->FormattedName(), contact->FormattedName());
  // The department comes back as the organisation's second part.
  EXPECT_EQ(back->Divisions(), "Engines");

  // "|" alone stands for no company; an empty organisation is written empty.
  contact->SetOrganization("|");
  // Written into the same item through &id, so the company property set by the first copy must be
  // removed, not merely left unwritten.
  CopyCDContactToContact(*contact, Store(), Contacts(), &id);
  EXPECT_FALSE(HasProp(Contacts(), id, PR_COMPANY_NAME_W));
  contact->SetOrganization("");
  CopyCDContactToContact(*contact, Store(), Contacts(), &id);
  // Unlike "|", an empty organisation keeps the property, holding "".
  EXPECT_TRUE(HasProp(Contacts(), id, PR_COMPANY_NAME_W));
  EXPECT_EQ(Text(id, PR_COMPANY_NAME_W), "");
}

// ADR parts are box;extended;street;city;region;postal;country, so "Old St 1" is the street and
// "111" the postal code. Only the first WORK address reaches Outlook's business fields, and the
// grouped item1 URL fills no Outlook page.
TEST_F(ContactMapping, AddressesAndWebPages) {
  auto contact = ServerContact(
      "FN:A\r\nADR;TYPE=WORK:Box 7;Floor 2;Old St 1;Town;;111;Land\r\nADR;TYPE=WORK:;;Second St 2;Town;;222;Land\r\n"
      "ADR;TYPE=HOME:;;Home St 3;Village;;333;Land\r\nURL;TYPE=HOME:https://home.example\r\n"
      "item1.URL;TYPE=WORK:https://grouped.example\r\n");
  const TSBinary id = ToOutlook(*contact);
  EXPECT_EQ(Text(id, Tag(npBusinessAddrStreet)), "Old St 1");
  EXPECT_EQ(Text(id, Tag(npBusinessAddrPostal)), "111");
  EXPECT_EQ(Text(id, PR_HOME_ADDRESS_CITY_W), "Village");
  EXPECT_EQ(Text(id, PR_PERSONAL_HOME_PAGE_W), "https://home.example");
  EXPECT_EQ(Text(id, PR_BUSINESS_HOME_PAGE_W), "");

  EditItem(Contacts(), id, [&](TMAPIProps& props) {
    props.SetProp(Tag(npBusinessAddrStreet), "New St 9");
    // Deleting every home field the first copy wrote, and the personal page, makes both the home
    // address and the home URL read as removed in Outlook.
    for (ULONG tag : {PR_HOME_ADDRESS_STREET_W, PR_HOME_ADDRESS_CITY_W, PR_HOME_ADDRESS_POSTAL_CODE_W,
                      PR_HOME_ADDRESS_COUNTRY_W, PR_PERSONAL_HOME_PAGE_W})
      props.DeleteProp(tag);
    props.SetProp(PR_BUSINESS_HOME_PAGE_W, "https://work.example");
  });
  // Copied back into the contact the item came from, so lines Outlook never showed can be kept.
  CopyContactToCDContact(Store(), Contacts(), id, *contact);
  // The first work address takes Outlook's, keeping its box and extended address; the second
  // work address, which Outlook never showed, stays; the cleared home address goes.
  ASSERT_EQ(contact->AddressesCount(), 2);
  EXPECT_EQ(contact->Addresses(0)->StreetAddress, "New St 9");
  EXPECT_EQ(contact->Addresses(0)->POBox, "Box 7");
  EXPECT_EQ(contact->Addresses(0)->ExtendedAddress, "Floor 2");
  EXPECT_EQ(contact->Addresses(1)->StreetAddress, "Second St 2");
  ASSERT_EQ(contact->URLsCount(), 2);
  // The grouped URL, untouched by Outlook, keeps its place; the home URL is gone and the new
  // business page is added after it as a work URL.
  EXPECT_EQ(contact->URLs(0)->URL, "https://grouped.example");
  EXPECT_EQ(contact->URLs(1)->URL, "https://work.example");
  EXPECT_EQ(contact->URLs(1)->URLType, utWork);
}

TEST_F(ContactMapping, PhotoBothWays) {
  // The explicit length keeps the bytes after the embedded zero byte, where construction from the
  // literal alone would stop: 4 + 9 + 1 + 6 = 20 bytes.
  const std::string picture("\xFF\xD8\xFF\xE0 picture \x00 bytes", 20);
  const TSBinary id = NewContact([](TMAPIProps& props) { props.SetProp(PR_GIVEN_NAME_W, "Pic"); });
  SetOutlookPhoto(id, &picture);
  auto contact = ServerContact("FN:Pic\r\nN:;Pic;;;\r\n");
  // The Outlook attachment becomes the contact's photo with every byte intact.
  CopyContactToCDContact(Store(), Contacts(), id, *contact);
  ASSERT_NE(contact->Photo(), nullptr);
  EXPECT_EQ(contact->Photo()->Data(), picture);

  // The server's photo into Outlook, and back unchanged: its line stays as the server wrote it.
  auto fetched = ServerContact("FN:Pic\r\nN:;Pic;;;\r\n");
  // The contact's text is loaded into a new server item, as a later fetch would deliver it. That
  // text is kept for the line comparison.
  fetched->SetvCard(contact->vCard());
  const std::string text = fetched->vCard();
  const TSBinary copy = ToOutlook(*fetched);
  EXPECT_EQ(ReadOutlookPhoto(Open(Contacts(), copy)), picture);
  // A photo copied to Outlook sets all three flags checked here; the removal below must clear each
  // of them.
  EXPECT_TRUE(Flag(copy, Tag(npHasPicture)));
  EXPECT_TRUE(Flag(copy, Tag(npSmartNoAttach)));
  EXPECT_TRUE(Flag(copy, PR_HASATTACH));
  CopyContactToCDContact(Store(), Contacts(), copy, *fetched);
  // Reading the item back must leave the PHOTO line and every other line exactly as fetched.
  EXPECT_EQ(LineDiff(text, fetched->vCard()), "");

  // A photo removed on the server goes in Outlook, with its flags.
  fetched->SetPhoto(nullptr);
  // Updating the copy through &copy with no photo must remove Outlook's attachment, not just leave
  // it.
  CopyCDContactToContact(*fetched, Store(), Contacts(), &copy);
  EXPECT_EQ(ReadOutlookPhoto(Open(Contacts(), copy)), std::nullopt);
  EXPECT_FALSE(Flag(copy, Tag(npHasPicture)));
  EXPECT_FALSE(Flag(copy, Tag(npSmartNoAttach)));
  EXPECT_FALSE(Flag(copy, PR_HASATTACH));
  // And one removed in Outlook goes on the server.
  SetOutlookPhoto(id, nullptr);
  CopyContactToCDContact(Store(), Contacts(), id, *contact);
  EXPECT_EQ(contact->Photo(), nullptr);
  // No PHOTO text of any kind may remain in the card.
  EXPECT_EQ(contact->vCard().find("PHOTO"), std::string::npos);
}

// A photo the server names by an address that cannot be fetched leaves both sides' photos as
// they are; the rest of the contact is copied both ways.
TEST_F(ContactMapping, PhotoThatCannotBeFetchedIsSkipped) {
  // The photo is named by a URI whose fetch fails, and the copy must go on without it.
  const std::string picture = "outlook picture";
  const TSBinary id = NewContact([](TMAPIProps& props) { props.SetProp(PR_GIVEN_NAME_W, "Old"); });
  SetOutlookPhoto(id, &picture);
  auto contact = ServerContact("FN:New Name\r\nN:Name;New;;;\r\nPHOTO;VALUE=uri:http://127.0.0.1:9/gone.jpg\r\n");
  // Updates the existing item through &id, which already has an Outlook photo.
  CopyCDContactToContact(*contact, Store(), Contacts(), &id);
  EXPECT_EQ(Text(id, PR_GIVEN_NAME_W), "New");
  // The failed fetch leaves Outlook's own photo in place rather than deleting it.
  EXPECT_EQ(ReadOutlookPhoto(Open(Contacts(), id)), picture);
  EXPECT_THAT(SyncLogText(), HasSubstr("Photo skipped, it could not be fetched: "));
  // The log entry names the contact by its FN.
  EXPECT_THAT(SyncLogText(), HasSubstr("Contact: New Name"));

  EditItem(Contacts(), id, [](TMAPIProps& props) { props.SetProp(PR_NICKNAME_W, "Newbie"); });
  // Copied back into the same contact, which still holds the unfetched URI.
  CopyContactToCDContact(Store(), Contacts(), id, *contact);
  EXPECT_EQ(contact->NickNames(), "Newbie");
  // The PHOTO line is kept word for word although Outlook holds a different photo.
  EXPECT_TRUE(HasCardLine(*contact, "PHOTO;VALUE=uri:http://127.0.0.1:9/gone.jpg"));
}

// Pairing compares given name, surname and company, each in exact case: a lowercase surname or a
// missing ORG is enough to refuse a pair.
TEST_F(ContactMapping, SameContactNeedsAKeyAndItsExactCase) {
  const TSBinary id = NewContact([](TMAPIProps& props) {
    props.SetProp(PR_GIVEN_NAME_W, "Ada");
    props.SetProp(PR_SURNAME_W, "Lovelace");
    props.SetProp(PR_COMPANY_NAME_W, "Engines");
  });
  EXPECT_TRUE(Same(id, *ServerContact("FN:x\r\nN:Lovelace;Ada;;;\r\nORG:Engines\r\n")));
  EXPECT_FALSE(Same(id, *ServerContact("FN:x\r\nN:lovelace;Ada;;;\r\nORG:Engines\r\n")));
  EXPECT_FALSE(Same(id, *ServerContact("FN:x\r\nN:Lovelace;Ada;;;\r\n")));

  // Two contacts known by none of the three are never taken for one another.
  const TSBinary nameless = NewContact([](TMAPIProps& props) { props.SetProp(PR_DISPLAY_NAME_W, "x"); });
  // Only a display name is set; the FN "x" equals it, yet no pair is made.
  EXPECT_FALSE(Same(nameless, *ServerContact("FN:x\r\n")));
  auto copy = ToServer(nameless);
  // Even the item's own server copy is not paired, since neither has any of the three keys.
  EXPECT_FALSE(Same(nameless, *copy));
}

TEST_F(ContactMapping, AFailedCopyNamesTheContact) {
  auto contact = ServerContact("FN:Lost Contact\r\nN:Contact;Lost;;;\r\n");
  // An ID that no item in the folder has, so both copies fail.
  const TSBinary missing = IDOf("00000000DEADBEEF");
  try {
    CopyContactToCDContact(Store(), Contacts(), missing, *contact);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // The contact's FN is appended after CR LF to the error text, so the message says which
    // contact failed.
    EXPECT_THAT(e.what(), ::testing::EndsWith("\r\nContact: Lost Contact"));
  }
  try {
    // The other direction fails with the same contact name.
    CopyCDContactToContact(*contact, Store(), Contacts(), &missing);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_THAT(e.what(), ::testing::EndsWith("\r\nContact: Lost Contact"));
  }
  // After the failure the contact is not marked for storing.
  EXPECT_FALSE(contact->ToStore());
  // The failures also reach the sync log with the MAPI error.
  EXPECT_THAT(SyncLogText(), HasSubstr("Error: Mapi Error: "));
}

}  // namespace
}  // namespace qb::testing
