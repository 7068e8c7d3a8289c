#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "carddav/vcard_folding.h"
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
using test::LinesOf;
using test::ReadFixture;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;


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

TEST(ContactWriterTest, ChangedEntriesKeepTheirLineAndNewOnesAreWrittenWithTheirGroup) {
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
                  "item1.EMAIL;type=INTERNET;type=pref:jo@example.org", "item2.URL;TYPE=other;TYPE=PREF:https://jo.example",
                  "IMPP:y", "IMPP;TYPE=PREF;X-SERVICE-TYPE=googletalk:xmpp:jo@gmail.example", "item1.X-ABLabel:_$!<Work>!$_",
                  "END:VCARD"}));
}

// An edited entry changes only what the edit changed in its line: its values, or the words of
// its TYPE parameter; every other parameter and part stays as it was written.
TEST(ContactWriterTest, EditedEntriesKeepWhatTheEditDidNotChange) {
  struct Case {
    std::string line;
    void (*edit)(TCDContact&);
    std::string written;
  } cases[] = {
      {"TEL;TYPE=cell;PID=1.1;PREF=1;X-FOO=bar:+1", [](TCDContact& c) { c.PhoneNumbers(0)->Number = "+2"; },
       "TEL;TYPE=cell;PID=1.1;PREF=1;X-FOO=bar:+2"},
      {"item1.TEL:+1", [](TCDContact& c) { c.PhoneNumbers(0)->Number = "+2"; }, "item1.TEL:+2"},
      {"TEL;VALUE=uri;TYPE=voice:tel:+1-555-0101", [](TCDContact& c) { c.PhoneNumbers(0)->Number = "+1-555-0102"; },
       "TEL;VALUE=uri;TYPE=voice:tel:+1-555-0102"},
      {"TEL;type=CELL;type=x-car;PID=1.1:+1", [](TCDContact& c) { c.PhoneNumbers(0)->PhoneAttributes = {tpaWork}; },
       "TEL;TYPE=x-car;TYPE=work;PID=1.1:+1"},
      {"EMAIL;TYPE=work;PID=2.1;X-EVOLUTION-UI-SLOT=1:a@b.example",
       [](TCDContact& c) { c.EMailAddresses(0)->Address = "c@d.example"; },
       "EMAIL;TYPE=work;PID=2.1;X-EVOLUTION-UI-SLOT=1:c@d.example"},
      {"EMAIL;PREF=1:a@b.example", [](TCDContact& c) { c.EMailAddresses(0)->Address = "c@d.example"; },
       "EMAIL;PREF=1:c@d.example"},
      {"item2.EMAIL;type=INTERNET;type=pref:a@b.example", [](TCDContact& c) { c.EMailAddresses(0)->Preferred = false; },
       "item2.EMAIL;TYPE=INTERNET:a@b.example"},
      {"ADR;TYPE=home;LABEL=\"1 Main St.\\nLund\";GEO=\"geo:55.7,13.2\";PID=1.1:;;1 Main St.;Lund;;;",
       [](TCDContact& c) { c.Addresses(0)->City = "Malm\xC3\xB6"; },
       "ADR;TYPE=home;LABEL=\"1 Main St.\\nLund\";GEO=\"geo:55.7,13.2\";PID=1.1:;;1 Main St.;Malm\xC3\xB6;;;"},
      {"ADR:;;Storgatan 12\\NPlan 3;a\\:b;;;", [](TCDContact& c) { c.Addresses(0)->Region = "Sk\xC3\xA5ne"; },
       "ADR:;;Storgatan 12\\NPlan 3;a\\:b;Sk\xC3\xA5ne;;"},
      {"URL;VALUE=uri;X-A=b:http://a.example", [](TCDContact& c) { c.URLs(0)->URL = "http://b.example"; },
       "URL;VALUE=uri;X-A=b:http://b.example"},
      // Only the words the edit changed: "work", which the entry does not read, stays.
      {"URL;TYPE=home,work:http://a.example", [](TCDContact& c) { c.URLs(0)->Preferred = true; },
       "URL;TYPE=home;TYPE=work;TYPE=PREF:http://a.example"},
      {"EMAIL;TYPE=x-custom:a@b.example", [](TCDContact& c) { c.EMailAddresses(0)->EMailTypes = {ematWork}; },
       "EMAIL;TYPE=x-custom;TYPE=work:a@b.example"},
      {"IMPP;X-SERVICE-TYPE=Skype;type=pref:skype:someone", [](TCDContact& c) { c.IMs(0)->Value = "other"; },
       "IMPP;X-SERVICE-TYPE=Skype;type=pref:skype:other"},
      {"LABEL;TYPE=dom;X-A=b:old", [](TCDContact& c) { c.AddressLabels(0)->MailingLabel = "new"; },
       "LABEL;TYPE=dom;X-A=b:new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto contact = ContactFrom(Card({"BEGIN:VCARD", "VERSION:4.0", "FN:Jo", "N:;;;;", c.line, "END:VCARD"}));
    c.edit(*contact);
    const std::string out = contact->vCard();
    EXPECT_THAT(LinesOf(out), ElementsAre("BEGIN:VCARD", "VERSION:4.0", "FN:Jo", "N:;;;;", c.written, "END:VCARD"));
    // What was written reads back as the edited entry.
    auto again = ContactFrom(out);
    EXPECT_EQ(again->vCard(), out);
  }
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
  // An address takes its country code along too.
  EXPECT_THAT(others, ElementsAre("item1.X-ABLABEL:mail", "X-ABLABEL:ungrouped"));
  EXPECT_EQ(contact->vCard(),
            Card({"BEGIN:VCARD", "FN:", "N:;;;;", "item1.X-ABLABEL:mail", "X-ABLABEL:ungrouped", "END:VCARD"}));
}

TEST(ContactWriterTest, ChangedPropertiesAreWrittenByTheirRules) {
  auto contact = ContactFrom(Card({"BEGIN:VCARD", "VERSION:3.0", "FN:Old", "N:Old;;;;", "NOTE:old", "ORG:Old;Unit",
                                   "BDAY:19800101", "GEO:1;2", "X-OTHER:x", "END:VCARD"}));
  contact->SetFormattedName("Doe, Jo \\ Esq.");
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
            Card({"BEGIN:VCARD", "VERSION:3.0", "FN:Doe\\, Jo \\\\ Esq.", "N:Doe\\, Jr;;Paul Peter;;",
                  "NOTE:Line one\\nLine two\\, with \\\\", "ORG:Acme;Sales;East", "BDAY;VALUE=DATE:1975-06-30",
                  "UID:new-uid", "NICKNAME:Jo\\;J", "CATEGORIES:Friends,Work", "TITLE:Head\\, Research", "X-OTHER:x",
                  "END:VCARD"}));

  contact->SetNotes(" ");
  contact->SetOrganization("");
  contact->SetBirthDay(0);
  contact->SetNickNames("");
  contact->SetLatitude("3");
  contact->SetLongitude("4");
  EXPECT_EQ(contact->vCard(), Card({"BEGIN:VCARD", "VERSION:3.0", "FN:Doe\\, Jo \\\\ Esq.", "N:Doe\\, Jr;;Paul Peter;;",
                                    "UID:new-uid", "CATEGORIES:Friends,Work", "TITLE:Head\\, Research", "GEO:3;4",
                                    "X-OTHER:x", "END:VCARD"}));
}

// Categories are comma text; in the line a category's own commas are escaped, in every version.
TEST(ContactWriterTest, CategoriesEscapeTheirCommas) {
  for (const char* version : {"2.1", "3.0"}) {
    SCOPED_TRACE(version);
    auto contact = ContactFrom(Card({"BEGIN:VCARD", std::string("VERSION:") + version, "FN:Jo", "N:;;;;",
                                     "CATEGORIES:a,b", "END:VCARD"}));
    contact->SetCategories("\"Kunden, extern\",VIP,a;b\\c");
    const std::string out = contact->vCard();
    EXPECT_THAT(LinesOf(out), Contains("CATEGORIES:Kunden\\, extern,VIP,a\\;b\\\\c"));
    EXPECT_EQ(ContactFrom(out)->Categories(), contact->Categories());
  }
}

TEST(ContactWriterTest, AValueChangedAndChangedBackGetsItsOldValueAgain) {
  auto contact = ContactFrom(Card({"BEGIN:VCARD", "FN:Jo", "N:;;;;", "NOTE:first", "END:VCARD"}));
  contact->SetNotes("second");
  EXPECT_THAT(LinesOf(contact->vCard()), Contains("NOTE:second"));
  contact->SetNotes("first");
  EXPECT_THAT(LinesOf(contact->vCard()), Contains("NOTE:first"));
}

TEST(ContactWriterTest, LinesTheContactCannotReadStayUnlessCleared) {
  // A birthday in words and a vCard 4 geo: URI read as nothing: written back as they are.
  const std::string text = Card({"BEGIN:VCARD", "VERSION:4.0", "FN:Jo", "N:;;;;", "BDAY;VALUE=text:circa 1800",
                                 "GEO:geo:37.386013,-122.082932", "END:VCARD"});
  auto contact = ContactFrom(text);
  EXPECT_EQ(contact->BirthDay(), 0);
  EXPECT_EQ(contact->vCard(), text);

  contact->SetLatitude("");
  contact->SetBirthDay(EncodeDate(1990, 4, 12));
  EXPECT_EQ(contact->vCard(), Card({"BEGIN:VCARD", "VERSION:4.0", "FN:Jo", "N:;;;;", "BDAY;VALUE=DATE:1990-04-12",
                                    "END:VCARD"}));
}

// A birthday without a year is written back as it came while unchanged, and a changed one in the
// form of its card: vCard 4 leaves the year out, vCard 3.0 names the year that stands for none
// the way Apple's address book does.
TEST(ContactWriterTest, BirthdaysWithoutAYear) {
  const int none = TCDContact::kNoBirthYear;
  struct Case {
    std::string version;
    std::string line;
    TDateTime day;  // the new birthday
    std::string written;
  } cases[] = {
      {"4.0", "BDAY:--0415", EncodeDate(none, 4, 16), "BDAY;VALUE=DATE:--0416"},
      {"4.0", "BDAY;VALUE=date:--0415", EncodeDate(1990, 4, 15), "BDAY;VALUE=date:1990-04-15"},
      {"3.0", "BDAY;X-APPLE-OMIT-YEAR=1604:1604-11-23", EncodeDate(none, 2, 29),
       "BDAY;X-APPLE-OMIT-YEAR=1604;VALUE=DATE:1604-02-29"},
      {"3.0", "BDAY;X-APPLE-OMIT-YEAR=1604:1604-11-23", EncodeDate(1980, 11, 23),
       "BDAY;X-APPLE-OMIT-YEAR=1604;VALUE=DATE:1980-11-23"},
      {"3.0", "X-NONE:", EncodeDate(none, 4, 15), "BDAY;X-APPLE-OMIT-YEAR=1604;VALUE=DATE:1604-04-15"},
      {"4.0", "BDAY;X-APPLE-OMIT-YEAR=1604:1604-11-23", EncodeDate(none, 11, 24),
       "BDAY;X-APPLE-OMIT-YEAR=1604;VALUE=DATE:1604-11-24"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = Card({"BEGIN:VCARD", "VERSION:" + c.version, "FN:Jo", "N:;;;;", c.line, "END:VCARD"});
    auto contact = ContactFrom(text);
    EXPECT_EQ(contact->vCard(), text);
    contact->SetBirthDay(c.day);
    const std::string out = contact->vCard();
    EXPECT_THAT(LinesOf(out), Contains(c.written));
    EXPECT_EQ(ContactFrom(out)->BirthDay(), c.day);
  }
}

// N names a person: the vCard 4.0 card of an organisation or a group gains no empty N when its
// name was not touched; a person's card does, and so does every vCard 3.0 card, which must have
// one (a strict server refuses a 3.0 card without N that it served itself from a 4.0 one).
TEST(ContactWriterTest, PersonsAndEveryVCard3GainAnN) {
  struct Case {
    std::string version;
    std::string kind;
    std::string n;  // the N line written; '' for none
  } cases[] = {
      {"4.0", "KIND:org", ""},
      {"4.0", "KIND:group", ""},
      {"4.0", "KIND:Individual", "N:;;;;"},
      {"3.0", "X-ADDRESSBOOKSERVER-KIND:group", "N:Acme"},
      {"3.0", "X-ADDRESSBOOKSERVER-KIND:org", "N:;;;;"},
      {"3.0", "X-OTHER:x", "N:;;;;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version + " " + c.kind);
    auto contact = ContactFrom(Card({"BEGIN:VCARD", "VERSION:" + c.version, c.kind, "FN:Acme", "NOTE:a", "END:VCARD"}));
    contact->SetNotes("b");
    const std::vector<std::string> lines = LinesOf(contact->vCard());
    const auto n = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("N:", 0) == 0; });
    EXPECT_EQ(n == lines.end() ? "" : *n, c.n);
  }
  auto org = ContactFrom(Card({"BEGIN:VCARD", "VERSION:4.0", "KIND:org", "FN:Acme", "END:VCARD"}));
  org->SetLastName("Acme");
  EXPECT_THAT(LinesOf(org->vCard()), Contains("N:Acme;;;;"));
}

TEST(ContactWriterTest, GroupsWriteTheirNameAsN) {
  for (const char* kind : {"group", "Group"}) {
    auto contact = ContactFrom(Card({"BEGIN:VCARD", "FN:Team", "N:Team", std::string("X-ADDRESSBOOKSERVER-KIND:") + kind,
                                     "END:VCARD"}));
    contact->SetFormattedName("Team A, B");
    contact->SetLastName("Team A");
    const bool group = std::string(kind) == "group";
    EXPECT_THAT(LinesOf(contact->vCard()), Contains(group ? "N:Team A\\, B" : "N:Team A;;;;")) << kind;
    EXPECT_EQ(ContactFrom(contact->vCard())->FormattedName(), "Team A, B");
  }
}

// vCard 2.1: an edited line is quoted-printable in its own character set when that can hold the
// text, else in UTF-8.
TEST(ContactWriterTest, QuotedPrintableLinesStayAsReadUntilChanged) {
  const std::string text = Card({"BEGIN:VCARD", "VERSION:2.1", "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Ren=C3=A9",
                                 "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Stra=DFe=0D=0A2",
                                 "N:;;;;", "END:VCARD"});
  auto contact = ContactFrom(text);
  EXPECT_EQ(contact->FormattedName(), "Ren\xC3\xA9");
  EXPECT_EQ(contact->Notes(), "Stra\xC3\x9F" "e\r\n2");
  EXPECT_EQ(contact->vCard(), text);

  contact->SetNotes("Stra\xC3\x9F" "e 3");
  EXPECT_THAT(LinesOf(contact->vCard()), Contains("NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Stra=DFe 3"));
  contact->SetNotes("Stra\xC3\x9F" "e 3 \xE2\x82\xAC");  // beyond Latin-1: UTF-8, not "?"
  EXPECT_THAT(LinesOf(contact->vCard()), Contains("NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Stra=C3=9Fe 3 =E2=82=AC"));
  EXPECT_EQ(ContactFrom(contact->vCard())->Notes(), "Stra\xC3\x9F" "e 3 \xE2\x82\xAC");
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
      // vCard 2.1 keeps its own name of base64; 3.0 names it "b", which servers store.
      {"2.1", "PHOTO;PNG;ENCODING=BASE64:TWFu", "JPEG", "PHOTO;JPEG;ENCODING=BASE64:" + base64},
      {"2.1", "", "", "PHOTO;ENCODING=BASE64:" + base64},
      {"2.1", "PHOTO;ENCODING=B;TYPE=JPEG:TWFu", "", "PHOTO;ENCODING=B;TYPE=JPEG:" + base64},  // as Radicale keeps it
      {"3.0", "PHOTO;ENCODING=BASE64;TYPE=PNG:TWFu", "", "PHOTO;ENCODING=b;TYPE=PNG:" + base64},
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

// A vCard 4 photo goes into a data: URI, whose media type must not hold a "," (which ends it) or
// anything else a URI cannot: the bytes read back as they were.
TEST(ContactWriterTest, DataURIsHoldTheirMediaType) {
  struct Case {
    std::string line;
    std::string uri;  // the start of the written value
  } cases[] = {
      {"PHOTO;JPEG,X;BASE64:TWFu", "data:image/jpeg;base64,"},
      {"PHOTO;TYPE=\"image/png;name=a,b\";ENCODING=b:TWFu", "data:image/png;base64,"},
      {"PHOTO:data:image/g i f;base64,TWFu", "data:image/gif;base64,"},
      {"PHOTO;TYPE=\",;\";ENCODING=b:TWFu", "data:application/octet-stream;base64,"},
      {"PHOTO;TYPE=image/;ENCODING=b:TWFu", "data:application/octet-stream;base64,"},
      {"SOUND;TYPE=OGG;ENCODING=b:TWFu", "data:audio/ogg;base64,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto contact = ContactFrom(Card({"BEGIN:VCARD", "VERSION:4.0", "FN:Jo", c.line, "END:VCARD"}));
    TVCardEmbeddedObject* object = contact->Photo() ? contact->Photo() : contact->Sound();
    ASSERT_NE(object, nullptr);
    object->DataStream() = "Woman";
    auto again = ContactFrom(contact->vCard());
    const TVCardEmbeddedObject* read = again->Photo() ? again->Photo() : again->Sound();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Data(), "Woman");
    const std::string line = again->FieldWithName(c.line.substr(0, 5))->vText();
    EXPECT_NE(line.find(':' + c.uri), std::string::npos) << line;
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

  // Base64 data named the vCard 2.1 way stays as it came, with the empty line that ends it.
  const std::string old = Card({"BEGIN:VCARD", "VERSION:2.1", "N:;;;;", "FN:Jo", "PHOTO;JPEG;ENCODING=BASE64:", "    TWFu",
                                "", "END:VCARD"});
  EXPECT_EQ(ContactFrom(old)->vCard(), old);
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
  for (const std::string& physical : SplitString(out, '\n')) EXPECT_LE(physical.size(), 76u) << physical;  // and the CR
  auto again = ContactFrom(out);
  EXPECT_EQ(again->Photo()->Data(), std::string(1000, '\x7F'));
  EXPECT_EQ(again->Notes(), std::string(100, 'n') + "\xC3\xA9");
}

// New lines go before the card's own END:VCARD, also when lines follow it; a card cut short is
// written with one. The lines keep their order from one write to the next.
TEST(ContactWriterTest, NewLinesGoBeforeTheCardsOwnEnd) {
  struct Case {
    std::string text;
    std::vector<std::string> written;
  } cases[] = {
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jo\r\nN:;;;;\r\n",
       {"BEGIN:VCARD", "VERSION:3.0", "FN:Jo", "N:;;;;", "NOTE:new", "TEL:1", "END:VCARD"}},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jo\r\nN:;;;;\r\nEND:VCARD\r\nTITLE:after\r\nX-AFTER:1\r\n",
       {"BEGIN:VCARD", "VERSION:3.0", "FN:Jo", "N:;;;;", "TITLE:after", "NOTE:new", "TEL:1", "X-AFTER:1", "END:VCARD"}},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jo\r\nN:;;;;\r\nEND:VCARD\r\nEND:VCARD\r\n",
       {"BEGIN:VCARD", "VERSION:3.0", "FN:Jo", "N:;;;;", "END:VCARD", "NOTE:new", "TEL:1", "END:VCARD"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto contact = ContactFrom(c.text);
    contact->SetNotes("new");
    contact->NewPhoneNumber()->Number = "1";
    contact->PhoneNumbers(0)->PhoneAttributes = {};
    const std::string out = contact->vCard();
    EXPECT_THAT(LinesOf(out), ::testing::ElementsAreArray(c.written));
    EXPECT_EQ(contact->vCard(), out);
    EXPECT_EQ(ContactFrom(out)->vCard(), out);
  }
}

TEST(ContactWriterTest, AContactWithoutLinesCannotBeWritten) {
  auto contact = ContactFrom("X-ONLY:other");
  EXPECT_THROW(contact->vCard(), EListError);
  EXPECT_THROW(contact->FieldWithName("FN"), EListError);
}

// Contacts as other clients write them: read, edit one field, write. Every physical line of a
// property the edit does not concern comes back byte for byte, and the edited line is written
// in the form of the card's version.
struct RoundTrip {
  const char* file;
  const char* edited;  // the properties whose lines the edit may change, joined by "_"
  void (*edit)(TCDContact&);
  const char* written;  // a line of the written text
};

// Whether Physical (physical lines, each ended by CR LF) stands in Text as lines of their own.
bool HoldsLines(const std::string& Text, const std::string& Physical) {
  return ("\n" + Text).find("\n" + Physical) != std::string::npos;
}

// The physical lines of each content line of Text whose property is not among Edited, with the
// empty line that ends vCard 2.1 base64 data.
std::vector<std::string> UntouchedLines(const std::string& Text, const std::vector<std::string>& Edited) {
  std::vector<std::string> out;
  for (const TVCardLine& line : SplitVCardLines(Text)) {
    const TVCardField field(line.Text);
    if (!Holds(Edited, field.FieldName())) out.push_back(line.Physical + (field.IsBase64Of21() ? line.BlankLines : ""));
  }
  return out;
}

class ContactRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ContactRoundTripTest, UntouchedLinesSurviveByteForByte) {
  const std::string text = ReadFixture(GetParam().file);
  ASSERT_FALSE(text.empty());
  auto contact = ContactFrom(text);

  // Unchanged, the contact is its own lines again, in the writer's order.
  const std::string unchanged = contact->vCard();
  for (const std::string& physical : UntouchedLines(text, {})) EXPECT_TRUE(HoldsLines(unchanged, physical)) << physical;

  GetParam().edit(*contact);
  const std::string written = contact->vCard();
  for (const std::string& physical : UntouchedLines(text, SplitString(GetParam().edited, '_')))
    EXPECT_TRUE(HoldsLines(written, physical)) << physical << "--- not in:\n" << written;
  const std::vector<std::string> after = LinesOf(written);
  EXPECT_THAT(after, Contains(GetParam().written));
  EXPECT_EQ(after.front(), "BEGIN:VCARD");
  EXPECT_EQ(after.back(), "END:VCARD");

  // What was written reads back as the same contact, and is written again as it is.
  auto again = ContactFrom(written);
  EXPECT_EQ(again->vCard(), written);
}

INSTANTIATE_TEST_SUITE_P(
    , ContactRoundTripTest,
    ::testing::Values(
        RoundTrip{"apple.vcf", "NOTE", [](TCDContact& c) { c.SetNotes("Edited note"); }, "NOTE:Edited note"},
        // An untyped grouped number gains no type.
        RoundTrip{"apple.vcf", "TEL", [](TCDContact& c) { c.PhoneNumbers(2)->Number = "+46 8 555 010 99"; },
                  "item3.TEL:+46 8 555 010 99"},
        RoundTrip{"apple.vcf", "EMAIL", [](TCDContact& c) { c.EMailAddresses(0)->Preferred = false; },
                  "item1.EMAIL;TYPE=INTERNET:maja@nordlys.example"},
        RoundTrip{"apple_group.vcf", "FN_N", [](TCDContact& c) { c.SetFormattedName("Climbing club (old)"); },
                  "N:Climbing club (old)"},
        RoundTrip{"google.vcf", "NICKNAME", [](TCDContact& c) { c.SetNickNames("Tommy"); }, "NICKNAME:Tommy"},
        RoundTrip{"google.vcf", "EMAIL", [](TCDContact& c) { c.DeleteEMailAddress(1); },
                  "EMAIL;TYPE=INTERNET;TYPE=HOME:tomas.okafor@mail.example"},
        RoundTrip{"thunderbird.vcf", "TITLE", [](TCDContact& c) { c.SetTitle("Principal Engineer"); },
                  "TITLE:Principal Engineer"},
        RoundTrip{"thunderbird.vcf", "PHOTO", [](TCDContact& c) { c.Photo()->DataStream() += "x"; },
                  "PHOTO:data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAPElEQVR4nGNgYOXiF5GUU9bQNTJnYOcRFJNWUNXSN7G0Y+ATlpBVUtcxNLN2cGUQlZJX0dQztrB1cvcBAJj0ByHbL2eSAAAAAElFTkSuQmCCeA=="},
        RoundTrip{"thunderbird.vcf", "EMAIL", [](TCDContact& c) { c.EMailAddresses(0)->Address = "pri@r.example"; },
                  "EMAIL;PREF=1:pri@r.example"},
        RoundTrip{"nextcloud.vcf", "ORG", [](TCDContact& c) { c.SetDivisions("Paris"); }, "ORG:Atelier Marchand;Paris"},
        RoundTrip{"nextcloud.vcf", "TEL", [](TCDContact& c) { c.PhoneNumbers(0)->Number = "+33 6 00 00 00 00"; },
                  "TEL;TYPE=\"CELL,VOICE\":+33 6 00 00 00 00"},
        RoundTrip{"android.vcf", "TEL", [](TCDContact& c) { c.PhoneNumbers(1)->Number = "+55-11-3456-0000"; },
                  "TEL;VALUE=uri;TYPE=work:tel:+55-11-3456-0000"},
        RoundTrip{"android.vcf", "ADR", [](TCDContact& c) { c.Addresses(0)->PostalCode = "01311-000"; },
                  "ADR;TYPE=work;LABEL=\"Av. Paulista 1000\\nS\xC3\xA3o Paulo\";GEO=\"geo:-23.56,-46.65\":;;Av. Paulista 1000;S\xC3\xA3o Paulo;SP;01311-000;Brasil"},
        RoundTrip{"android.vcf", "CATEGORIES", [](TCDContact& c) { c.SetCategories(c.Categories() + ",VIP"); },
                  "CATEGORIES:Fam\xC3\xADlia,Trabalho\\, projetos,VIP"},
        RoundTrip{"evolution.vcf", "EMAIL", [](TCDContact& c) { c.EMailAddresses(0)->Address = "kai@fjell.example"; },
                  "EMAIL;X-EVOLUTION-UI-SLOT=1;TYPE=WORK:kai@fjell.example"},
        RoundTrip{"org.vcf", "NOTE", [](TCDContact& c) { c.SetNotes("Carrier"); }, "NOTE:Carrier"},
        // vCard 2.1: the edited line in that version's form, its character set kept. The version
        // has no escape for a comma.
        RoundTrip{"outlook21.vcf", "NOTE", [](TCDContact& c) { c.SetNotes("Neue Notiz f\xC3\xBCr J\xC3\xBCrgen, bitte\r\nlesen"); },
                  "NOTE;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:Neue Notiz f=FCr J=FCrgen, bitte=0D=0Alesen"},
        RoundTrip{"nokia21.vcf", "NOTE", [](TCDContact& c) { c.SetNotes("Soita iltaisin, ei aamulla; kiitos"); },
                  "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Soita iltaisin, ei aamulla\\; kiitos"},
        RoundTrip{"outlook21.vcf", "ORG", [](TCDContact& c) { c.SetOrganization("Brandt, S\xC3\xB6hne; Partner"); },
                  "ORG;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:Brandt, S=F6hne\\; Partner;Vertrieb"},
        RoundTrip{"nokia21.vcf", "TITLE", [](TCDContact& c) { c.SetTitle("Myynti, Pohjoinen"); },
                  "TITLE:Myynti, Pohjoinen"},
        RoundTrip{"outlook21.vcf", "ADR", [](TCDContact& c) { c.Addresses(0)->City = "L\xC3\xBC" "beck"; },
                  "ADR;WORK;PREF;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:;;Hafenstra=DFe 7;L=FCbeck;;20457;Deutschland"},
        RoundTrip{"outlook21.vcf", "TEL", [](TCDContact& c) { c.PhoneNumbers(2)->PhoneAttributes = {tpaCellular}; },
                  "TEL;CELL:+49 170 555 4321"},
        RoundTrip{"outlook21.vcf", "TITLE", [](TCDContact& c) { c.SetTitle("Gesch\xC3\xA4" "ftsf\xC3\xBChrer"); },
                  "TITLE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Gesch=C3=A4ftsf=C3=BChrer"},
        RoundTrip{"outlook21.vcf", "PHOTO", [](TCDContact& c) { c.Photo()->DataStream() = "Man"; },
                  "PHOTO;TYPE=JPEG;ENCODING=BASE64:TWFu"},
        RoundTrip{"nokia21.vcf", "FN", [](TCDContact& c) { c.SetFormattedName("P\xC3\xA4ivi Virtanen"); },
                  "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:P=C3=A4ivi Virtanen"}),
    [](const auto& info) {
      std::string name = std::string(info.param.file).substr(0, std::string(info.param.file).find('.'));
      return name + "_" + info.param.edited;
    });

}  // namespace
}  // namespace qb
