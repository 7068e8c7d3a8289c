#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "caldav/ical_text.h"
#include "carddav/contact.h"
#include "foundation/date_time.h"
#include "foundation/encodings.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "tests/carddav/contact_test_support.h"

namespace qb {
namespace {

using test::Card;
using test::ContactFrom;
using test::ReadFixture;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

std::vector<std::string> LinesOf(std::string_view text) { return UnfoldICalText(text); }

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(ContactWriterTest, NewContactAsVCard3) {
  TCDContact contact(nullptr);
  contact.SetFormattedName("Jo Doe");
  contact.SetFirstName("Jo");
  contact.SetLastName("Doe");
  contact.NewPhoneNumber()->PhoneAttributes = {tpaCellular};
  contact.PhoneNumbers(0)->Number = "+1 555 0100";
  contact.NewEMailAddress()->Address = "jo@example.com";
  EXPECT_EQ(contact.vCard(), Card({"BEGIN:VCARD", "VERSION:3.0", "UID:" + contact.UID(), "FN:Jo Doe", "N:Doe;Jo;;;",
                                   "TEL;TYPE=cell:+1 555 0100", "EMAIL;TYPE=internet:jo@example.com", "END:VCARD"}));
}

TEST(ContactWriterTest, UnchangedContactKeepsEveryLine) {
  const std::string text = Card({"BEGIN:VCARD", "VERSION:3.0", "NOTE:a \\, b \\; c\\Nd", "item1.EMAIL;type=INTERNET;type=pref:jo@example.com",
                                 "item1.X-ABLabel:_$!<Work>!$_", "X-CUSTOM;X-P=\"a:b\":x", "FN:Jo", "X-EMPTY:", "END:VCARD"});
  auto contact = ContactFrom(text);
  // Known lines in place, the entries' lines before the last line, other lines after the known
  // lines, the last line last; every line as it came.
  EXPECT_EQ(contact->vCard(), Card({"BEGIN:VCARD", "VERSION:3.0", "NOTE:a \\, b \\; c\\Nd", "FN:Jo",
                                    "N:;;;;",  // a vCard 3.0 has an N line
                                    "item1.EMAIL;type=INTERNET;type=pref:jo@example.com",
                                    "item1.X-ABLabel:_$!<Work>!$_", "X-CUSTOM;X-P=\"a:b\":x", "X-EMPTY:", "END:VCARD"}));
}

TEST(ContactWriterTest, ChangedEntriesAreWrittenAnewWithTheirGroup) {
  auto contact = ContactFrom(Card({"BEGIN:VCARD", "FN:Jo", "N:;Jo;;;", "item1.EMAIL;type=INTERNET;type=pref:jo@example.com",
                                   "item1.X-ABLabel:_$!<Work>!$_", "TEL;type=CELL:1", "IMPP:x", "END:VCARD"}));
  contact->EMailAddresses(0)->Address = "jo@example.org";
  contact->IMs(0)->Value = "y";
  TVCardURL* url = contact->NewURL();
  url->URL = "https://jo.example";
  url->Preferred = true;
  url->FieldPrefix = contact->NewFieldPrefix();
  TVCardIM* im = contact->NewIM();
  im->OCIMServiceType = imstGoogleTalk;
  im->Value = "jo@gmail.example";
  im->Preferred = true;
  TVCardAddress* adr = contact->NewAddress();
  adr->AddressAttributes = {tatWork, tatPreferred};
  adr->StreetAddress = "1 Main St\r\nFloor 2, Suite 3";
  adr->City = "Springfield";
  contact->NewAddressLabel()->MailingLabel = "1 Main St\r\nSpringfield";
  contact->AddressLabels(0)->AddressAttributes = {tatWork};
  EXPECT_EQ(contact->vCard(),
            Card({"BEGIN:VCARD", "FN:Jo", "N:;Jo;;;",
                  "ADR;TYPE=work;TYPE=pref:;;1 Main St\\nFloor 2\\, Suite 3;Springfield;;;",
                  "LABEL;TYPE=WORK:1 Main St\\nSpringfield", "TEL;type=CELL:1",
                  "item1.EMAIL;TYPE=internet;TYPE=pref:jo@example.org", "item2.URL;TYPE=other;TYPE=PREF:https://jo.example",
                  "IMPP:y", "IMPP;TYPE=PREF;X-SERVICE-TYPE=googletalk:xmpp:jo@gmail.example", "item1.X-ABLabel:_$!<Work>!$_",
                  "END:VCARD"}));
}

TEST(ContactWriterTest, DeletingEntriesTakesTheirLabelsWhereTheyHaveThem) {
  auto contact = ContactFrom(Card({"BEGIN:VCARD", "item1.EMAIL:a@example.com", "item1.X-ABLABEL:mail", "item2.TEL:1",
                                   "item2.X-ABLABEL:phone", "item3.URL:u", "item3.X-ABLABEL:web", "item4.ADR:;;s",
                                   "item4.X-ABLABEL:home", "item4.X-ABADR:de", "TEL:2", "X-ABLABEL:ungrouped", "END:VCARD"}));
  contact->DeleteEMailAddress(contact->EMailAddresses(0));
  EXPECT_EQ(contact->OtherFieldsCount(), 6);  // an e-mail address keeps its label
  contact->DeletePhoneNumber(contact->PhoneNumbers(0));
  contact->DeleteURL(0);
  contact->DeleteAddress(contact->Addresses(0));
  contact->DeletePhoneNumber(contact->PhoneNumbers(0));  // no group: no label goes
  std::vector<std::string> others;
  for (int i = 0; i < contact->OtherFieldsCount(); ++i) others.push_back(contact->OtherFields(i)->vText());
  EXPECT_THAT(others, ElementsAre("item1.X-ABLABEL:mail", "item4.X-ABADR:de", "X-ABLABEL:ungrouped"));
  EXPECT_EQ(contact->vCard(), Card({"BEGIN:VCARD", "FN:", "N:;;;;", "item1.X-ABLABEL:mail", "item4.X-ABADR:de",
                                    "X-ABLABEL:ungrouped", "END:VCARD"}));
}

TEST(ContactWriterTest, ChangedPropertiesAreWrittenByTheirRules) {
  auto contact = ContactFrom(Card({"BEGIN:VCARD", "VERSION:3.0", "FN:Old", "N:Old;;;;", "NOTE:old", "ORG:Old;Unit",
                                   "BDAY:19800101", "GEO:1;2", "X-OTHER:x", "END:VCARD"}));
  contact->SetFormattedName("Doe, Jo \\ Esq.");  // written as it is
  contact->SetLastName("Doe, Jr");
  contact->SetOtherNames("Paul,Peter");
  contact->SetNotes("Line one\r\nLine two, with \\");
  contact->SetOrganization("Acme");
  contact->SetDivisions("Sales,East");
  contact->SetBirthDay(EncodeDateTime(1975, 6, 30, 14, 45, 0, 0));  // only the date is written
  contact->SetLatitude("");  // half a position is none
  contact->SetNickNames("Jo;J");
  contact->SetCategories("Friends,Work");
  contact->SetTitle("Head, Research");
  contact->SetUID("new-uid");
  EXPECT_EQ(contact->vCard(),
            Card({"BEGIN:VCARD", "VERSION:3.0", "FN:Doe, Jo \\ Esq.", "N:Doe\\, Jr;;Paul Peter;;",
                  "NOTE:Line one\\nLine two\\, with \\\\", "ORG:Acme;Sales;East", "BDAY;VALUE=DATE:1975-06-30",
                  "UID:new-uid", "NICKNAME:Jo\\;J", "CATEGORIES:Friends,Work", "TITLE:Head\\, Research", "X-OTHER:x",
                  "END:VCARD"}));

  contact->SetNotes(" ");
  contact->SetOrganization("");
  contact->SetBirthDay(0);
  contact->SetNickNames("");
  contact->SetLatitude("3");
  contact->SetLongitude("4");
  EXPECT_EQ(contact->vCard(), Card({"BEGIN:VCARD", "VERSION:3.0", "FN:Doe, Jo \\ Esq.", "N:Doe\\, Jr;;Paul Peter;;",
                                    "UID:new-uid", "CATEGORIES:Friends,Work", "TITLE:Head\\, Research", "GEO:3;4",
                                    "X-OTHER:x", "END:VCARD"}));
}

TEST(ContactWriterTest, AValueChangedAndChangedBackGetsItsOldValueAgain) {
  auto contact = ContactFrom(Card({"BEGIN:VCARD", "FN:Jo", "N:;;;;", "NOTE:first", "END:VCARD"}));
  contact->SetNotes("second");
  EXPECT_THAT(LinesOf(contact->vCard()), Contains("NOTE:second"));
  contact->SetNotes("first");
  EXPECT_THAT(LinesOf(contact->vCard()), Contains("NOTE:first"));
}

TEST(ContactWriterTest, LinesTheContactCannotReadStayUnlessCleared) {
  // A birthday without a year and a vCard 4 geo: URI read as nothing: written back as they are.
  const std::string text = Card({"BEGIN:VCARD", "VERSION:4.0", "FN:Jo", "N:;;;;", "BDAY:--0412",
                                 "GEO:geo:37.386013,-122.082932", "END:VCARD"});
  auto contact = ContactFrom(text);
  EXPECT_EQ(contact->BirthDay(), 0);
  EXPECT_EQ(contact->vCard(), text);

  contact->SetLatitude("");
  contact->SetBirthDay(EncodeDate(1990, 4, 12));
  EXPECT_EQ(contact->vCard(), Card({"BEGIN:VCARD", "VERSION:4.0", "FN:Jo", "N:;;;;", "BDAY;VALUE=DATE:1990-04-12",
                                    "END:VCARD"}));
}

TEST(ContactWriterTest, GroupsWriteTheirNameAsN) {
  for (const char* kind : {"group", "Group"}) {
    auto contact = ContactFrom(Card({"BEGIN:VCARD", "FN:Team", "N:Team", std::string("X-ADDRESSBOOKSERVER-KIND:") + kind,
                                     "END:VCARD"}));
    contact->SetFormattedName("Team A");
    contact->SetLastName("Team A");
    const bool group = std::string(kind) == "group";
    EXPECT_THAT(LinesOf(contact->vCard()), Contains(group ? "N:Team A" : "N:Team A;;;;")) << kind;
  }
}

TEST(ContactWriterTest, QuotedPrintableLinesStayAsReadUntilChanged) {
  const std::string text = Card({"BEGIN:VCARD", "VERSION:2.1", "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Ren=C3=A9",
                                 "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Stra=DFe=0D=0A2",
                                 "N:;;;;", "END:VCARD"});
  auto contact = ContactFrom(text);
  EXPECT_EQ(contact->FormattedName(), "Ren\xC3\xA9");
  EXPECT_EQ(contact->Notes(), "Stra\xC3\x9F" "e\r\n2");
  EXPECT_EQ(contact->vCard(), text);

  contact->SetNotes("Stra\xC3\x9F" "e 3 \xE2\x82\xAC");  // beyond Latin-1: UTF-8, not "?"
  EXPECT_THAT(LinesOf(contact->vCard()), Contains("NOTE;CHARSET=UTF-8:Stra\xC3\x9F" "e 3 \xE2\x82\xAC"));
}

TEST(ContactWriterTest, TwoLinesOfAPropertyKeepBoth) {
  auto contact = ContactFrom(Card({"BEGIN:VCARD", "FN;LANGUAGE=en:Jo", "FN;LANGUAGE=ja:\xE3\x82\xB8\xE3\x83\xA7", "N:;;;;",
                                   "END:VCARD"}));
  EXPECT_EQ(contact->FormattedName(), "Jo");
  EXPECT_THAT(LinesOf(contact->vCard()), ElementsAre("BEGIN:VCARD", "FN;LANGUAGE=en:Jo",
                                                     "FN;LANGUAGE=ja:\xE3\x82\xB8\xE3\x83\xA7", "N:;;;;", "END:VCARD"));
  contact->SetFormattedName("Joe");
  EXPECT_THAT(LinesOf(contact->vCard()), ElementsAre("BEGIN:VCARD", "FN;LANGUAGE=en:Joe",
                                                     "FN;LANGUAGE=ja:\xE3\x82\xB8\xE3\x83\xA7", "N:;;;;", "END:VCARD"));
}

TEST(ContactWriterTest, EmbeddedObjectsInTheFormOfTheVersion) {
  const std::string bytes = "\xFF\xD8\xFF\xE0 picture bytes";
  const std::string base64 = StringReplace(EncodeBase64Stream(bytes), "\r\n", "");
  struct Case {
    std::string version;
    std::string photoLine;  // the line as read
    std::string type;       // the new object's type
    std::string written;
  } cases[] = {
      {"3.0", "PHOTO;ENCODING=b;TYPE=PNG:TWFu", "JPEG", "PHOTO;ENCODING=b;TYPE=JPEG:" + base64},
      {"3.0", "PHOTO;VALUE=uri:http://x.example/p.jpg", "", "PHOTO;ENCODING=b:" + base64},
      {"2.1", "PHOTO;PNG;ENCODING=BASE64:TWFu", "JPEG", "PHOTO;TYPE=JPEG;ENCODING=b:" + base64},
      {"4.0", "PHOTO:data:image/png;base64,TWFu", "JPEG", "PHOTO:data:image/jpeg;base64," + base64},
      {"4.0", "PHOTO:http://x.example/p.jpg", "", "PHOTO:data:application/octet-stream;base64," + base64},
      {"3.0", "", "image/jpeg", "PHOTO;ENCODING=b;TYPE=image/jpeg:" + base64},
  };
  for (const auto& c : cases) {
    auto contact = ContactFrom(Card({"BEGIN:VCARD", "VERSION:" + c.version, "FN:Jo", "N:;;;;",
                                     c.photoLine.empty() ? "X-NONE:" : c.photoLine, "END:VCARD"}));
    // A picture as the contact field mapping makes it from Outlook: bytes, no encoding.
    auto picture = std::make_unique<TVCardEmbeddedObject>();
    picture->SetEncoding("");
    picture->SetObjectType(c.type);
    picture->DataStream() = bytes;
    contact->SetPhoto(std::move(picture));
    const std::string out = contact->vCard();
    EXPECT_THAT(LinesOf(out), Contains(c.written)) << c.photoLine;
    auto again = ContactFrom(out);
    ASSERT_NE(again->Photo(), nullptr);
    EXPECT_EQ(again->Photo()->Data(), bytes) << c.photoLine;
  }
}

TEST(ContactWriterTest, EmbeddedObjectsKeepTheirLineWhileTheirContentStays) {
  const std::string text = Card({"BEGIN:VCARD", "VERSION:3.0", "FN:Jo", "N:;;;;", "PHOTO;ENCODING=b;TYPE=JPEG;X-ABCROP-RECTANGLE=ABClipRect_1&0&0&1&1:TWFu",
                                 "LOGO;VALUE=uri:http://x.example/l.png", "KEY;ENCODING=b:S0VZ", "END:VCARD"});
  auto contact = ContactFrom(text);
  // The same bytes in a new object (each copy from Outlook makes one) keep the line.
  auto same = std::make_unique<TVCardEmbeddedObject>();
  same->DataStream() = "Man";
  contact->SetPhoto(std::move(same));
  EXPECT_EQ(contact->vCard(), text);

  contact->Logo()->SetObjectURL("http://x.example/new.png");
  contact->SetKey(nullptr);
  EXPECT_THAT(LinesOf(contact->vCard()),
              ElementsAre("BEGIN:VCARD", "VERSION:3.0", "FN:Jo", "N:;;;;",
                          "PHOTO;ENCODING=b;TYPE=JPEG;X-ABCROP-RECTANGLE=ABClipRect_1&0&0&1&1:TWFu",
                          "LOGO;VALUE=uri:http://x.example/new.png", "END:VCARD"));

  // Base64 data named the vCard 2.1 way is written in the form servers store.
  auto old = ContactFrom(Card({"BEGIN:VCARD", "VERSION:2.1", "N:;;;;", "FN:Jo", "PHOTO;JPEG;ENCODING=BASE64:", "    TWFu",
                               "", "END:VCARD"}));
  EXPECT_THAT(LinesOf(old->vCard()), Contains("PHOTO;TYPE=JPEG;ENCODING=b:TWFu"));
}

// Lines that would run into the line after them when written back as they came: a
// quoted-printable value ending in a soft line break before nothing, and a first line that
// starts with a blank (a continuation of nothing). Written, read again, every line stays apart.
TEST(ContactWriterTest, NoLineIsWrittenAsTheContinuationOfAnother) {
  for (const std::string_view text : {"LABEL;QUOTED-PRINTABLE:==", " T\rTZ"}) {
    auto contact = ContactFrom(text);
    auto again = ContactFrom(contact->vCard());
    EXPECT_EQ(again->LastName(), "") << text;
    EXPECT_EQ(again->Suffix(), "") << text;
    EXPECT_EQ(again->AddressLabelsCount(), contact->AddressLabelsCount()) << text;
    for (int i = 0; i < again->AddressLabelsCount(); ++i) EXPECT_EQ(again->AddressLabels(i)->MailingLabel, "") << text;
    EXPECT_EQ(again->vCard(), contact->vCard()) << text;
  }
}

TEST(ContactWriterTest, LongLinesAreFoldedAndRead) {
  auto contact = ContactFrom(Card({"BEGIN:VCARD", "VERSION:3.0", "FN:Jo", "N:;;;;", "END:VCARD"}));
  auto picture = std::make_unique<TVCardEmbeddedObject>();
  picture->DataStream() = std::string(1000, '\x7F');
  contact->SetPhoto(std::move(picture));
  contact->SetNotes(std::string(100, 'n') + "\xC3\xA9");
  const std::string out = contact->vCard();
  for (const std::string& physical : SplitString(out, '\n')) {
    size_t units = 0;
    for (size_t pos = 0; pos < physical.size();) units += NextCodePoint(physical, pos) >= 0x10000 ? 2 : 1;
    EXPECT_LE(units, 76u) << physical;  // 75 and the CR
  }
  auto again = ContactFrom(out);
  EXPECT_EQ(again->Photo()->Data(), std::string(1000, '\x7F'));
  EXPECT_EQ(again->Notes(), std::string(100, 'n') + "\xC3\xA9");
}

TEST(ContactWriterTest, AContactWithoutLinesCannotBeWritten) {
  auto contact = ContactFrom("X-ONLY:other");
  EXPECT_THROW(contact->vCard(), EListError);
  EXPECT_THROW(contact->FieldWithName("FN"), EListError);
}

// Contacts as other clients write them: read, edit one field, write. Every line that the edit
// does not concern comes back exactly as it was read.
struct RoundTrip {
  const char* file;
  const char* edited;  // the properties whose lines the edit may change, joined by "_"
  void (*edit)(TCDContact&);
  const char* rewritten = "";  // properties the writer always writes anew for this file
};

class ContactRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ContactRoundTripTest, UntouchedLinesSurvive) {
  const std::string text = ReadFixture(GetParam().file);
  ASSERT_FALSE(text.empty());
  auto contact = ContactFrom(text);
  const std::vector<std::string> before = LinesOf(text);

  const std::vector<std::string> rewritten = SplitString(GetParam().rewritten, '_');
  auto kept = [&](const std::vector<std::string>& lines, const std::vector<std::string>& changing) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
      const std::string name = TVCardField(line).FieldName();
      if (!Holds(rewritten, name) && !Holds(changing, name)) out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
  };

  // Unchanged, the contact is its own lines again, in the writer's order.
  EXPECT_EQ(kept(LinesOf(contact->vCard()), {}), kept(before, {}));

  GetParam().edit(*contact);
  const std::string written = contact->vCard();
  const std::vector<std::string> after = LinesOf(written);
  for (const std::string& line : kept(before, SplitString(GetParam().edited, '_'))) EXPECT_THAT(after, Contains(line));
  EXPECT_EQ(after.front(), "BEGIN:VCARD");
  EXPECT_EQ(after.back(), "END:VCARD");

  // What was written reads back as the same contact.
  auto again = ContactFrom(written);
  EXPECT_EQ(again->vCard(), written);
}

INSTANTIATE_TEST_SUITE_P(
    , ContactRoundTripTest,
    ::testing::Values(
        RoundTrip{"apple.vcf", "NOTE", [](TCDContact& c) { c.SetNotes("Edited note"); }},
        RoundTrip{"apple.vcf", "TEL", [](TCDContact& c) { c.PhoneNumbers(2)->Number = "+46 8 555 010 99"; }},
        RoundTrip{"apple_group.vcf", "FN_N", [](TCDContact& c) { c.SetFormattedName("Climbing club (old)"); }},
        RoundTrip{"google.vcf", "NICKNAME", [](TCDContact& c) { c.SetNickNames("Tommy"); }},
        RoundTrip{"google.vcf", "EMAIL", [](TCDContact& c) { c.DeleteEMailAddress(1); }},
        RoundTrip{"thunderbird.vcf", "TITLE", [](TCDContact& c) { c.SetTitle("Principal Engineer"); }},
        RoundTrip{"thunderbird.vcf", "PHOTO", [](TCDContact& c) { c.Photo()->DataStream() += "x"; }},
        RoundTrip{"nextcloud.vcf", "ORG", [](TCDContact& c) { c.SetDivisions("Paris"); }},
        RoundTrip{"outlook21.vcf", "NOTE", [](TCDContact& c) { c.SetNotes("Neue Notiz f\xC3\xBCr J\xC3\xBCrgen"); },
                  "PHOTO"},
        RoundTrip{"outlook21.vcf", "ADR", [](TCDContact& c) { c.Addresses(0)->City = "L\xC3\xBC" "beck"; }, "PHOTO"}),
    [](const auto& info) {
      std::string name = std::string(info.param.file).substr(0, std::string(info.param.file).find('.'));
      return name + "_" + info.param.edited;
    });

}  // namespace
}  // namespace qb
