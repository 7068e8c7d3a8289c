/*
 * Checks how the contact setters map one Outlook field onto vCard entries of a TCDContact built
 * from inline card text. The phone type check is tested first on its own: an entry matches only if
 * it has every included attribute and none of the excluded ones. The table test then applies one
 * edit per case to a fresh card and reads back all phone numbers, street addresses, e-mail
 * addresses and URLs, along with the count of other lines. This shows which entry each setter
 * writes to and which lines go with it when it is cleared.
 */
#include "sync/contact_fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "carddav/contact.h"

namespace qb {
namespace {

// Wraps the given lines, each ending in CRLF, between a fixed vCard 3.0 header with FN:A and
// END:VCARD, so each case starts from a complete card.
std::unique_ptr<TCDContact> ContactWithPhones(std::string_view Lines) {
  auto contact = std::make_unique<TCDContact>(nullptr);
  contact->SetvCard("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\n" + std::string(Lines) + "END:VCARD\r\n");
  return contact;
}

// {home, fax} fails because fax is excluded even though home is present; {work} fails because
// cellular is required as well; an empty exclude list rejects nothing.
TEST(ContactFields, PhoneTypeNeedsEveryIncludedAndNoExcludedAttribute) {
  const TVCardPhoneAttributes homeVoice{tpaHome, tpaVoice};
  EXPECT_TRUE(PhoneTypeMatches(homeVoice, {tpaHome}, {tpaFax, tpaCellular}));
  EXPECT_FALSE(PhoneTypeMatches({tpaHome, tpaFax}, {tpaHome}, {tpaFax, tpaCellular}));
  EXPECT_TRUE(PhoneTypeMatches({tpaHome, tpaFax}, {tpaHome, tpaFax}, {}));
  EXPECT_FALSE(PhoneTypeMatches({tpaWork}, {tpaWork, tpaCellular}, {}));
}

// Each setter touches the one entry Outlook shows in its field: later entries of the kind and
// grouped ones, with their label lines, stay whatever the edit.
TEST(ContactFields, ASetterChangesOnlyTheEntryOutlookShows) {
  // Holds four phones, three addresses, four e-mails and two URLs. The lines item1.X-ABLabel,
  // item2.X-ABADR, item3.X-ABLabel, item3.X-ABADR and item4.X-ABLabel give the baseline of 5 other
  // lines.
  const std::string card =
      "TEL;TYPE=HOME:1\r\nTEL;TYPE=CELL:2\r\nitem1.TEL:3\r\nitem1.X-ABLabel:boat\r\nTEL;TYPE=HOME,VOICE:4\r\n"
      "ADR;TYPE=HOME:;;A St;;;;\r\nitem2.ADR;TYPE=HOME:;;B St;;;;\r\nitem2.X-ABADR:us\r\n"
      "item3.ADR:;;C St;;;;\r\nitem3.X-ABLabel:_$!<Other>!$_\r\nitem3.X-ABADR:us\r\n"
      "EMAIL:a@x\r\nEMAIL:b@x\r\nEMAIL:c@x\r\nitem4.EMAIL:d@x\r\nitem4.X-ABLabel:club\r\n"
      "URL;TYPE=HOME:h1\r\nURL;TYPE=HOME:h2\r\n";
  // otherLines is the expected OtherFieldsCount after the edit; it drops only when a cleared entry
  // carried a label line.
  struct Case {
    const char* name;
    std::function<void(TCDContact&)> edit;
    std::vector<std::string> phones, streets, emails, urls;
    int otherLines;
  } cases[] = {
      {"home phone changed", [](TCDContact& c) { SetPhoneNumberOfType(c, {tpaHome}, {tpaFax, tpaCellular}, "9"); },
       {"9", "2", "3", "4"}, {"A St", "B St", "C St"}, {"a@x", "b@x", "c@x", "d@x"}, {"h1", "h2"}, 5},
      {"home phone cleared", [](TCDContact& c) { SetPhoneNumberOfType(c, {tpaHome}, {tpaFax, tpaCellular}, ""); },
       {"2", "3", "4"}, {"A St", "B St", "C St"}, {"a@x", "b@x", "c@x", "d@x"}, {"h1", "h2"}, 5},
      {"pager added", [](TCDContact& c) { SetPhoneNumberOfType(c, {tpaPager}, {}, "7"); },
       {"1", "2", "3", "4", "7"}, {"A St", "B St", "C St"}, {"a@x", "b@x", "c@x", "d@x"}, {"h1", "h2"}, 5},
      {"home address changed", [](TCDContact& c) { SetAddressOfKind(c, tatHome, "Z St", "", "", "", ""); },
       {"1", "2", "3", "4"}, {"Z St", "B St", "C St"}, {"a@x", "b@x", "c@x", "d@x"}, {"h1", "h2"}, 5},
      {"home address cleared", [](TCDContact& c) { SetAddressOfKind(c, tatHome, "", "", "", "", ""); },
       {"1", "2", "3", "4"}, {"B St", "C St"}, {"a@x", "b@x", "c@x", "d@x"}, {"h1", "h2"}, 5},
      {"first e-mail changed", [](TCDContact& c) { SetEMailAddressAt(c, 0, "z@x"); },
       {"1", "2", "3", "4"}, {"A St", "B St", "C St"}, {"z@x", "b@x", "c@x", "d@x"}, {"h1", "h2"}, 5},
      {"second e-mail cleared", [](TCDContact& c) { SetEMailAddressAt(c, 1, ""); },
       {"1", "2", "3", "4"}, {"A St", "B St", "C St"}, {"a@x", "c@x", "d@x"}, {"h1", "h2"}, 5},
      {"fourth e-mail cleared with its label", [](TCDContact& c) { SetEMailAddressAt(c, 3, ""); },
       {"1", "2", "3", "4"}, {"A St", "B St", "C St"}, {"a@x", "b@x", "c@x"}, {"h1", "h2"}, 4},
      {"home page changed", [](TCDContact& c) { SetURLOfType(c, utHome, "h9"); },
       {"1", "2", "3", "4"}, {"A St", "B St", "C St"}, {"a@x", "b@x", "c@x", "d@x"}, {"h9", "h2"}, 5},
      {"home page cleared", [](TCDContact& c) { SetURLOfType(c, utHome, ""); },
       {"1", "2", "3", "4"}, {"A St", "B St", "C St"}, {"a@x", "b@x", "c@x", "d@x"}, {"h2"}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a newly parsed card, so one edit cannot leak into the next case.
    auto contact = ContactWithPhones(card);
    c.edit(*contact);
    std::vector<std::string> phones, streets, emails, urls;
    // Values are collected in card order, so an entry changed in place keeps its position, while
    // an added pager number appears at the end.
    for (int i = 0; i < contact->PhoneNumbersCount(); ++i) phones.push_back(contact->PhoneNumbers(i)->Number);
    for (int i = 0; i < contact->AddressesCount(); ++i) streets.push_back(contact->Addresses(i)->StreetAddress);
    for (int i = 0; i < contact->EMailAddressesCount(); ++i) emails.push_back(contact->EMailAddresses(i)->Address);
    for (int i = 0; i < contact->URLsCount(); ++i) urls.push_back(contact->URLs(i)->URL);
    EXPECT_EQ(phones, c.phones);
    EXPECT_EQ(streets, c.streets);
    EXPECT_EQ(emails, c.emails);
    EXPECT_EQ(urls, c.urls);
    EXPECT_EQ(contact->OtherFieldsCount(), c.otherLines);
  }
}

// Deleting a grouped entry takes the lines that describe it along: its label and, for an
// address, its country code.
TEST(ContactFields, ADeletedGroupedAddressTakesItsLabelAndCountryCode) {
  // Only item1 has an ADR, so the home setter's target here is the grouped one, and item2's lone
  // X-ABADR line is not tied to any address.
  auto contact = ContactWithPhones(
      "item1.ADR:;;C St;;;;\r\nitem1.X-ABLabel:_$!<Other>!$_\r\nitem1.X-ABADR:us\r\nitem2.X-ABADR:se\r\n");
  SetAddressOfKind(*contact, tatHome, "", "", "", "", "");
  EXPECT_EQ(contact->AddressesCount(), 0);
  // Of the four lines, only item2's country code survives: the ADR, its label and its X-ABADR go
  // together.
  ASSERT_EQ(contact->OtherFieldsCount(), 1);
  EXPECT_EQ(contact->OtherFields(0)->vText(), "item2.X-ABADR:se");
}

}  // namespace
}  // namespace qb
