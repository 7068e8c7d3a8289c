#include "sync/contact_fields.h"

#include <gtest/gtest.h>

#include <memory>

#include "carddav/contact.h"

namespace qb {
namespace {

std::unique_ptr<TCDContact> ContactWithPhones(std::string_view Lines) {
  auto contact = std::make_unique<TCDContact>(nullptr);
  contact->SetvCard("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\n" + std::string(Lines) + "END:VCARD\r\n");
  return contact;
}

TEST(ContactFields, PhoneTypeNeedsEveryIncludedAndNoExcludedAttribute) {
  const TVCardPhoneAttributes homeVoice{tpaHome, tpaVoice};
  EXPECT_TRUE(PhoneTypeMatches(homeVoice, {tpaHome}, {tpaFax, tpaCellular}));
  EXPECT_FALSE(PhoneTypeMatches({tpaHome, tpaFax}, {tpaHome}, {tpaFax, tpaCellular}));
  EXPECT_TRUE(PhoneTypeMatches({tpaHome, tpaFax}, {tpaHome, tpaFax}, {}));
  EXPECT_FALSE(PhoneTypeMatches({tpaWork}, {tpaWork, tpaCellular}, {}));
}

TEST(ContactFields, SettingAPhoneKeepsTheFirstMatchAndDropsLaterDuplicates) {
  auto contact = ContactWithPhones(
      "TEL;TYPE=HOME:1\r\nTEL;TYPE=CELL:2\r\nitem1.TEL;TYPE=HOME:3\r\nTEL;TYPE=HOME,VOICE:4\r\n");
  SetPhoneNumberOfType(*contact, {tpaHome}, {tpaFax, tpaCellular}, "9");
  ASSERT_EQ(contact->PhoneNumbersCount(), 2);
  EXPECT_EQ(contact->PhoneNumbers(0)->Number, "9");
  EXPECT_EQ(contact->PhoneNumbers(1)->Number, "2");
}

}  // namespace
}  // namespace qb
