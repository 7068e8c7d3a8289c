#include <gtest/gtest.h>

#include "carddav/contact.h"
#include "foundation/date_time.h"
#include "tests/carddav/contact_test_support.h"

namespace qb {
namespace {

using test::Card;
using test::ContactFrom;

std::unique_ptr<TCDContact> WithLine(std::string_view line) {
  return ContactFrom(Card({"BEGIN:VCARD", "VERSION:3.0", line, "END:VCARD"}));
}

TEST(ContactReaderTest, PhoneNumbers) {
  struct Case {
    std::string line;
    TVCardPhoneAttributes types;
    std::string number;
  } cases[] = {
      {"TEL;TYPE=cell:+1 555 0100", {tpaCellular}, "+1 555 0100"},
      {"TEL:123", {tpaHome}, "123"},
      {"TEL;TYPE=x-custom:1", {}, "1"},
      {"TEL;TYPE=pref,HOME;type=Fax:2", {tpaPreferred, tpaHome, tpaFax}, "2"},
      {"TEL;WORK;VOICE:3", {tpaWork, tpaVoice}, "3"},  // vCard 2.1 bare types
      {"TEL;TYPE=\"cell,voice\":4", {tpaCellular, tpaVoice}, "4"},
      // vCard 4: a tel: URI, whose number is read without the scheme
      {"TEL;VALUE=uri;TYPE=iphone:tel:+1-555-0101;ext=7", {tpaiPhone}, "+1-555-0101;ext=7"},
      {"item1.TEL;VALUE=uri:TEL:+1-555-0102", {tpaHome}, "+1-555-0102"},
  };
  for (const auto& c : cases) {
    auto contact = WithLine(c.line);
    ASSERT_EQ(contact->PhoneNumbersCount(), 1) << c.line;
    EXPECT_EQ(contact->PhoneNumbers(0)->PhoneAttributes, c.types) << c.line;
    EXPECT_EQ(contact->PhoneNumbers(0)->Number, c.number) << c.line;
  }
}

TEST(ContactReaderTest, EMailAddressesURLsAndIMs) {
  struct EMailCase {
    std::string line;
    TVCardEMailTypes types;
    bool preferred;
  } emails[] = {
      {"EMAIL;TYPE=INTERNET,pref:x@example.com", {ematInternet}, true},
      {"EMAIL:x@example.com", {ematInternet}, false},
      {"EMAIL;TYPE=work:x@example.com", {ematWork}, false},
      {"EMAIL;TYPE=x-other:x@example.com", {ematInternet}, false},
      {"EMAIL;PREF;INTERNET:x@example.com", {ematInternet}, true},
  };
  for (const auto& c : emails) {
    auto contact = WithLine(c.line);
    ASSERT_EQ(contact->EMailAddressesCount(), 1) << c.line;
    EXPECT_EQ(contact->EMailAddresses(0)->EMailTypes, c.types) << c.line;
    EXPECT_EQ(contact->EMailAddresses(0)->Preferred, c.preferred) << c.line;
    EXPECT_EQ(contact->EMailAddresses(0)->Address, "x@example.com") << c.line;
  }

  auto url = WithLine("item1.URL;type=pref;type=home:http://x.example/a;b");
  ASSERT_EQ(url->URLsCount(), 1);
  EXPECT_EQ(url->URLs(0)->URLType, utHome);
  EXPECT_TRUE(url->URLs(0)->Preferred);
  EXPECT_EQ(url->URLs(0)->FieldPrefix, "item1");
  EXPECT_EQ(url->URLs(0)->URL, "http://x.example/a;b");
  EXPECT_EQ(WithLine("URL:http://x.example")->URLs(0)->URLType, utOther);

  struct IMCase {
    std::string line;
    TVCardOCIMServiseType service;
    std::string protocol;
    std::string value;
    TVCardIMType type;
    bool preferred;
  } ims[] = {
      {"IMPP;X-SERVICE-TYPE=Skype;type=pref:skype:someone", imstSkype, "skype", "someone", imtNone, true},
      {"IMPP;TYPE=home:xmpp:jo@example.com", imstNone, "xmpp", "jo@example.com", imtHome, false},
      {"IMPP;X-SERVICE-TYPE=Unknown:x:y", imstNone, "x", "y", imtNone, false},
      {"IMPP::x", imstNone, "", ":x", imtNone, false},
      {"IMPP:x:", imstNone, "", "x:", imtNone, false},
  };
  for (const auto& c : ims) {
    auto contact = WithLine(c.line);
    ASSERT_EQ(contact->IMsCount(), 1) << c.line;
    const TVCardIM& im = *contact->IMs(0);
    EXPECT_EQ(im.OCIMServiceType, c.service) << c.line;
    EXPECT_EQ(im.Protocol, c.protocol) << c.line;
    EXPECT_EQ(im.Value, c.value) << c.line;
    EXPECT_EQ(im.IMType, c.type) << c.line;
    EXPECT_EQ(im.Preferred, c.preferred) << c.line;
  }
}

TEST(ContactReaderTest, AddressesAndLabels) {
  auto contact = ContactFrom(Card({"BEGIN:VCARD", "item2.ADR;TYPE=work,postal:PO 7;Suite 3;1 Main St\\nFloor 2;Springfield;IL;62701;USA",
                                   "ADR:;;Short", "ADR;TYPE=x-campus:;;Campus", "LABEL;TYPE=dom:1 Main St\\nSpringfield",
                                   "END:VCARD"}));
  ASSERT_EQ(contact->AddressesCount(), 3);
  const TVCardAddress& work = *contact->Addresses(0);
  EXPECT_EQ(work.AddressAttributes, (TVCardAddressAttributes{tatWork, tatPostal}));
  EXPECT_EQ(work.FieldPrefix, "item2");
  EXPECT_EQ(work.POBox, "PO 7");
  EXPECT_EQ(work.ExtendedAddress, "Suite 3");
  EXPECT_EQ(work.StreetAddress, "1 Main St\r\nFloor 2");  // the escaped line break is read
  EXPECT_EQ(work.City, "Springfield");
  EXPECT_EQ(work.Region, "IL");
  EXPECT_EQ(work.PostalCode, "62701");
  EXPECT_EQ(work.Country, "USA");
  EXPECT_EQ(contact->Addresses(1)->AddressAttributes, TVCardAddressAttributes{tatHome});
  EXPECT_EQ(contact->Addresses(1)->Country, "");  // missing parts are empty
  EXPECT_TRUE(contact->Addresses(2)->AddressAttributes.Empty());

  ASSERT_EQ(contact->AddressLabelsCount(), 1);
  EXPECT_EQ(contact->AddressLabels(0)->AddressAttributes, TVCardAddressAttributes{tatDomestic});
  EXPECT_EQ(contact->AddressLabels(0)->MailingLabel, "1 Main St\r\nSpringfield");
}

TEST(ContactReaderTest, ScalarProperties) {
  auto contact = ContactFrom(Card({
      "BEGIN:VCARD", "VERSION:3.0", "UID:abc;def", "PRODID:-//Example//EN", "CLASS:PRIVATE",
      "N:Doe;John;Paul Peter;Dr.;Jr.", "FN:John Doe\\, Jr.", "FN:Second Name", "NICKNAME:Johnny",
      "SORT-STRING:Doe", "TITLE:Chief\\nEngineer", "ROLE:Lead", "ORG:Acme;Sales;East",
      "NOTE:Line one\\nLine two\\, with comma; and semicolon", "CATEGORIES:Work\\,Friends",
      "MAILER:Mail 2.0", "TZ:-05:00", "GEO:37.386013;-122.082932", "BDAY:1980-04-12",
      "REV:2024-01-15T10:30:00Z", "END:VCARD"}));
  EXPECT_EQ(contact->VCardVersion(), "3.0");
  EXPECT_EQ(contact->UID(), "abc;def");
  EXPECT_EQ(contact->ProductID(), "-//Example//EN");
  EXPECT_EQ(contact->Classification(), "PRIVATE");
  EXPECT_EQ(contact->LastName(), "Doe");
  EXPECT_EQ(contact->FirstName(), "John");
  EXPECT_EQ(contact->OtherNames(), "Paul,Peter");
  EXPECT_EQ(contact->Prefix(), "Dr.");
  EXPECT_EQ(contact->Suffix(), "Jr.");
  // A property read twice takes its first line, the one the writer updates.
  EXPECT_EQ(contact->FormattedName(), "John Doe, Jr.");
  EXPECT_EQ(contact->NickNames(), "Johnny");
  EXPECT_EQ(contact->SortString(), "Doe");
  EXPECT_EQ(contact->Title(), "Chief\r\nEngineer");
  EXPECT_EQ(contact->Role(), "Lead");
  EXPECT_EQ(contact->Organization(), "Acme");
  EXPECT_EQ(contact->Divisions(), "Sales,East");
  EXPECT_EQ(contact->Notes(), "Line one\r\nLine two, with comma; and semicolon");
  EXPECT_EQ(contact->Categories(), "\"Work,Friends\"");  // one category
  EXPECT_EQ(contact->EMailProgram(), "Mail 2.0");
  EXPECT_EQ(contact->TimeZoneStr(), "-05:00");
  EXPECT_EQ(contact->Latitude(), "37.386013");
  EXPECT_EQ(contact->Longitude(), "-122.082932");
  EXPECT_EQ(contact->BirthDay(), EncodeDate(1980, 4, 12));
  EXPECT_EQ(contact->LastRevised(), EncodeDateTime(2024, 1, 15, 10, 30, 0, 0));
  EXPECT_EQ(contact->LastModified(), contact->LastRevised());  // no listing time
  EXPECT_TRUE(contact->Stored());

  EXPECT_EQ(WithLine("BDAY:19800412")->BirthDay(), EncodeDate(1980, 4, 12));
  EXPECT_EQ(WithLine("N:Solo")->FirstName(), "");
}

// A birthday without a year is held in the year that stands for none.
TEST(ContactReaderTest, BirthdaysWithAndWithoutAYear) {
  const int none = TCDContact::kNoBirthYear;
  struct Case {
    std::string line;
    TDateTime day;
  } cases[] = {
      {"BDAY;VALUE=date:1984-07-21", EncodeDate(1984, 7, 21)},
      {"BDAY:--0415", EncodeDate(none, 4, 15)},
      {"BDAY;VALUE=date:--04-15", EncodeDate(none, 4, 15)},
      {"BDAY:--0229", EncodeDate(none, 2, 29)},
      {"BDAY;X-APPLE-OMIT-YEAR=1604:1604-11-23", EncodeDate(none, 11, 23)},
      {"BDAY;X-APPLE-OMIT-YEAR=1900:1900-11-23", EncodeDate(none, 11, 23)},
      {"BDAY;X-APPLE-OMIT-YEAR=1604:1980-11-23", EncodeDate(1980, 11, 23)},  // a year of its own
      {"BDAY:--0230", 0},
      {"BDAY:--04", 0},  // a month alone
      {"BDAY:---15", 0},
      {"BDAY:--ab12", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(WithLine(c.line)->BirthDay(), c.day);
  }
}

// The categories are comma text: a category that holds a comma or a blank in double quotes.
// Commas escaped in the line belong to their category.
TEST(ContactReaderTest, CategoriesAsCommaText) {
  struct Case {
    std::string line;
    std::string categories;
  } cases[] = {
      {"CATEGORIES:myContacts,Suppliers", "myContacts,Suppliers"},
      {"CATEGORIES:Kunden\\, extern,VIP", "\"Kunden, extern\",VIP"},
      {"CATEGORIES:Met at work, Friends ,", "\"Met at work\",Friends"},
      {"CATEGORIES:Say \"hi\",a\\\\b", "\"Say \"\"hi\"\"\",a\\b"},
      {"CATEGORIES:", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(WithLine(c.line)->Categories(), c.categories);
  }
}

TEST(ContactReaderTest, OtherLinesAreKeptApartUnread) {
  auto contact = ContactFrom(Card({"BEGIN:VCARD", "item1.EMAIL:a@example.com", "item1.X-ABLabel:_$!<Other>!$_",
                                   "X-ADDRESSBOOKSERVER-KIND:group", "AGENT:BEGIN", "X-EMPTY:", "END:VCARD"}));
  ASSERT_EQ(contact->OtherFieldsCount(), 4);
  EXPECT_EQ(contact->OtherFields(0)->vText(), "item1.X-ABLabel:_$!<Other>!$_");
  EXPECT_EQ(contact->OtherFields(1)->FieldName(), "X-ADDRESSBOOKSERVER-KIND");
  EXPECT_EQ(contact->OtherFields(2)->FieldName(), "AGENT");
  EXPECT_EQ(contact->OtherValues("x-addressbookserver-kind"), "group");
  EXPECT_EQ(contact->OtherValues("X-EMPTY"), "");
}

// A line is read less the blanks and control characters it starts with; a line of nothing else
// is no line. Bytes above 0x7F are text.
TEST(ContactReaderTest, LeadingBlanksAndControlCharactersAreNoPartOfALine) {
  auto contact = ContactFrom("BEGIN:VCARD\r\n\x01\x02 \r\n \x0B\r\n\x1F NOTE:kept\r\n\xC3\xA9X:1\r\nEND:VCARD\r\n");
  EXPECT_EQ(contact->Notes(), "kept");
  ASSERT_EQ(contact->OtherFieldsCount(), 1);
  EXPECT_EQ(contact->OtherFields(0)->vText(), "\xC3\xA9X:1");
  // Written back, the note's line is the one read, less what it started with (names added).
  EXPECT_EQ(contact->vCard(), "BEGIN:VCARD\r\nNOTE:kept\r\nFN:\r\nN:;;;;\r\n\xC3\xA9X:1\r\nEND:VCARD\r\n");
}

TEST(ContactReaderTest, LineBreaksAndContinuations) {
  auto contact = ContactFrom(
      "   \r\nBEGIN:VCARD\r\nVERSION:3.0\nNOTE:one\r\n  two\r\n\tthree\rFN:Folded\r\n  Name\r\n\r\nEND:VCARD");
  EXPECT_EQ(contact->Notes(), "one twothree");
  EXPECT_EQ(contact->FormattedName(), "Folded Name");
  EXPECT_EQ(contact->OtherFieldsCount(), 0);  // blank lines are no lines

  // vCard 2.1: quoted-printable soft line breaks, and "=" at the end of any other line.
  auto old = ContactFrom(Card({"BEGIN:VCARD", "VERSION:2.1", "NOTE;QUOTED-PRINTABLE:a =", " b=3D=", "c=0D=0A=", "d",
                               "TITLE:1+1=", "ROLE:2", "END:VCARD"}));
  EXPECT_EQ(old->Notes(), "a  b=c\r\nd");
  EXPECT_EQ(old->Title(), "1+1=");
  EXPECT_EQ(old->Role(), "2");
}

TEST(ContactReaderTest, EmbeddedObjects) {
  struct Case {
    std::string line;
    std::string type;
    std::string url;
    std::string encoding;
    std::string data;
  } cases[] = {
      {"PHOTO;VALUE=uri:https://example.com/jo.jpg", "", "https://example.com/jo.jpg", "", ""},
      {"PHOTO;VALUE=URL:http://example.com/jo.jpg", "", "http://example.com/jo.jpg", "", ""},
      {"PHOTO:https://example.com/a;b.jpg", "", "https://example.com/a;b.jpg", "", ""},
      {"PHOTO;ENCODING=BASE64;TYPE=JPEG:TWFu", "JPEG", "", "b", "Man"},
      {"PHOTO;ENCODING=B:TW Fu TWE=", "", "", "B", "ManMa"},
      {"PHOTO;JPEG;ENCODING=BASE64:TWFu", "JPEG", "", "b", "Man"},
      {"LOGO:data:image/png;base64,TWFu", "image/png", "", "b", "Man"},
      {"SOUND;ENCODING=8bit:a\\,b\\nc", "", "", "8bit", "a,b\r\nc"},
  };
  for (const auto& c : cases) {
    auto contact = WithLine(c.line);
    TVCardEmbeddedObject* object = c.line.starts_with("LOGO")    ? contact->Logo()
                                   : c.line.starts_with("SOUND") ? contact->Sound()
                                                                 : contact->Photo();
    ASSERT_NE(object, nullptr) << c.line;
    EXPECT_EQ(object->ObjectType(), c.type) << c.line;
    EXPECT_EQ(object->ObjectURL(), c.url) << c.line;
    EXPECT_EQ(object->Encoding(), c.encoding) << c.line;
    EXPECT_EQ(object->Data(), c.data) << c.line;
  }
  EXPECT_EQ(WithLine("TEL:1")->Photo(), nullptr);
}

TEST(ContactReaderTest, ReadingAgainReplacesEverythingButTheServerIdentity) {
  auto contact = ContactFrom(Card({"BEGIN:VCARD", "FN:First", "TEL:1", "PHOTO;ENCODING=b:TWFu", "X-A:1", "END:VCARD"}));
  const std::string href = contact->HRef();
  contact->SetvCard(Card({"BEGIN:VCARD", "NOTE:Second", "END:VCARD"}));
  EXPECT_EQ(contact->FormattedName(), "");
  EXPECT_EQ(contact->Notes(), "Second");
  EXPECT_EQ(contact->PhoneNumbersCount(), 0);
  EXPECT_EQ(contact->Photo(), nullptr);
  EXPECT_EQ(contact->OtherFieldsCount(), 0);
  EXPECT_EQ(contact->HRef(), href);
  EXPECT_TRUE(contact->Stored());
}

}  // namespace
}  // namespace qb
