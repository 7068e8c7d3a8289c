/*
 * Checks TCDContact without any server. It covers how a new contact names itself and its resource,
 * that a new contact writes what a contact parsed from its skeleton text writes, how lines are
 * found, added and removed by name, that indexes out of range raise EListError, and the batch
 * flags. Contacts come from an address book's NewContact, from TCDContact(nullptr), or from
 * ContactFrom applied to text built with Card. A contact with a null address book can hold and
 * write data, but Store(false) and Delete(false) on it throw.
 */
#include "carddav/contact.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

#include "carddav/addressbook.h"
#include "carddav/vcard_text.h"
#include "foundation/time_conversions.h"
#include "platform/rtl/exception.h"
#include "tests/carddav/contact_test_support.h"

namespace qb {
namespace {

using test::Card;
using test::ContactFrom;

TEST(ContactTest, NewContactsHaveTheirOwnNames) {
  TCDAddressbook addressbook;
  addressbook.SetBaseURL("https://dav.example.com/books/jo/contacts/");
  TCDContact* contact = addressbook.NewContact();
  // "yyyymmddThhnnssZ" of the local time (no time at exact midnight) and 0 to 999999.
  EXPECT_TRUE(std::regex_match(contact->UID(), std::regex(R"(\d{8}(T\d{6}Z)?\d{1,6})"))) << contact->UID();
  // The href is the base URL plus the UID plus ".vcf", and the ID is that last segment alone.
  EXPECT_EQ(contact->HRef(), addressbook.BaseURL() + contact->UID() + ".vcf");
  EXPECT_EQ(contact->ID(), contact->UID() + ".vcf");
  EXPECT_FALSE(contact->Stored());
  // ToStore stays false until Store(true) marks the contact, as BatchFlags shows.
  EXPECT_FALSE(contact->ToStore());
  EXPECT_EQ(contact->VCardVersion(), "3.0");
  // The skeleton holds a version 3.0 line, the UID, an empty FN and an N of five empty components.
  EXPECT_EQ(contact->vCard(), Card({"BEGIN:VCARD", "VERSION:3.0", "UID:" + contact->UID(), "FN:", "N:;;;;", "END:VCARD"}));

  // Many contacts made in the same second never share a name.
  std::set<std::string> uids;
  // Contacts made in a tight loop mostly fall in one second, so only the numeric tail can tell
  // them apart. The set grows to 5000 only if no UID repeats.
  for (int i = 0; i < 5000; ++i) uids.insert(TCDContact(nullptr).UID());
  EXPECT_EQ(uids.size(), 5000u);
}

// A name carries the second it was drawn in, also for names drawn just before and after the
// second changes.
TEST(ContactTest, NewNamesCarryTheSecondTheyWereMadeIn) {
  std::set<std::string> stamps, uids;
  int made = 0;
  // The loop runs until the stamps taken after drawing span a change of second. A UID must start
  // with the stamp taken just before or just after it, e.g. the stamp of second 59 or of the next
  // second's 00.
  while (stamps.size() < 2) {
    const std::string before = FormatVCardDateTime(Now(), true);
    const std::string uid = TCDContact(nullptr).UID();
    const std::string after = FormatVCardDateTime(Now(), true);
    ASSERT_TRUE(uid.starts_with(before) || uid.starts_with(after)) << uid << " made between " << before << " and " << after;
    stamps.insert(after);
    uids.insert(uid);
    ++made;
  }
  EXPECT_EQ(uids.size(), static_cast<size_t>(made));
}

// A new contact makes its skeleton's lines only when they are first needed: whatever is set or
// asked before, it writes what a contact that read the skeleton text writes.
TEST(ContactTest, ANewContactWritesWhatReadingItsSkeletonGives) {
  // Each case applies the same edit to a new contact and to one parsed from the skeleton text.
  struct Case {
    const char* name;
    std::function<void(TCDContact&)> edit;
  } cases[] = {
      {"nothing set", [](TCDContact&) {}},
      {"names and notes", [](TCDContact& c) {
         c.SetFirstName("Anna");
         c.SetLastName("Berg, Jr.");
         c.SetFormattedName("Anna Berg");
         c.SetNotes("line one\nline two");
       }},
      {"another UID and version", [](TCDContact& c) {
         c.SetUID("other-uid");
         c.SetVCardVersion("2.1");
         c.SetLastName("Müller");
       }},
      {"typed entries and an other line", [](TCDContact& c) {
         c.NewPhoneNumber()->Number = "+1 555 0100";
         c.NewEMailAddress()->Address = "anna@example.com";
         c.NewAddress()->City = "Springfield";
         c.NewOtherField("X-KIND:individual");
       }},
      {"a line asked for first", [](TCDContact& c) {
         // FieldWithName adds the NOTE line before any setter touches the skeleton.
         c.FieldWithName("NOTE")->Values().SetDelimitedText("by line");
         c.SetOrganization("Example");
       }},
      {"a group asked for first", [](TCDContact& c) {
         TVCardURL* url = c.NewURL();
         // NewFieldPrefix returns a group not yet in use, and the X-ABLABEL line joins the URL's
         // group.
         url->FieldPrefix = c.NewFieldPrefix();
         url->URL = "https://example.com/";
         c.NewOtherField(url->FieldPrefix + ".X-ABLABEL:site");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCDContact made(nullptr);
    // The parsed skeleton takes the new contact's own UID, so the two differ only in when their
    // lines were made.
    auto read = ContactFrom(Card({"BEGIN:VCARD", "VERSION:3.0", "UID:" + made.UID(), "FN:", "N:;;;;", "END:VCARD"}));
    EXPECT_EQ(made.UID(), read->UID());
    EXPECT_EQ(made.VCardVersion(), read->VCardVersion());
    c.edit(made);
    c.edit(*read);
    EXPECT_EQ(made.vCard(), read->vCard());
    // Written again after a second round of edits, the lines made late behave as read ones.
    made.SetTitle("Dr.");
    read->SetTitle("Dr.");
    EXPECT_EQ(made.vCard(), read->vCard());
  }
}

TEST(ContactTest, LastModifiedFallsBackOnTheRevision) {
  // With nothing else set, the REV value becomes LastModified. A later SetLastModified overrides
  // it, and the local-zone getter converts the stored UTC value.
  auto contact = ContactFrom(Card({"BEGIN:VCARD", "REV:20240115T103000Z", "END:VCARD"}));
  const TDateTime revised = EncodeDateTime(2024, 1, 15, 10, 30, 0, 0);
  EXPECT_EQ(contact->LastModified(), revised);
  contact->SetLastModified(revised + 1);
  EXPECT_EQ(contact->LastModified(), revised + 1);
  EXPECT_EQ(contact->LastModifiedInLocalTZ(), UTCToLocalDateTime(revised + 1));
}

TEST(ContactTest, FieldWithNameFindsOrAddsBeforeTheLastLine) {
  auto contact = ContactFrom(Card({"BEGIN:VCARD", "fn:One", "FN:Two", "END:VCARD"}));
  // The name match ignores case and returns the first match. vText keeps the line as it was read.
  EXPECT_EQ(contact->FieldWithName("FN")->vText(), "fn:One");
  TVCardField* note = contact->FieldWithName("NOTE");
  // A name not found adds a new line just before END:VCARD, after all existing lines.
  note->Values().SetDelimitedText("added");
  EXPECT_THAT(contact->vCard(), ::testing::HasSubstr("FN:Two\r\nNOTE:added\r\n"));
}

TEST(ContactTest, OtherLinesByName) {
  auto contact = ContactFrom(Card({"BEGIN:VCARD", "item1.X-ABLABEL:one", "item2.X-ABLABEL:two", "x-kind: group ",
                                   "END:VCARD"}));
  EXPECT_EQ(contact->OtherFieldWithName("X-KIND")->vText(), "x-kind: group ");
  // Other names match regardless of case, and the value comes back trimmed: "x-kind: group " gives
  // "group". A missing name gives an empty string.
  EXPECT_EQ(contact->OtherValues("X-Kind"), "group");
  EXPECT_EQ(contact->OtherValues("X-MISSING"), "");

  contact->SetOtherValue("X-KIND", "individual");
  contact->SetOtherValue("X-NEW", "a;b");
  EXPECT_EQ(contact->OtherFieldWithName("X-NEW")->vText(), "X-NEW:a;b");
  // An empty value for a missing name adds nothing. A name given with a group prefix matches no
  // line, so all four lines (item1, item2, x-kind, X-NEW) stay.
  contact->SetOtherValue("X-MISSING", "");
  contact->SetOtherValue("item1.X-ABLABEL", "");  // names never carry the group
  EXPECT_EQ(contact->OtherFieldsCount(), 4);
  // An empty value for an existing name, matched regardless of case, removes that line.
  contact->SetOtherValue("x-new", "");
  EXPECT_EQ(contact->OtherFieldsCount(), 3);

  // Four lines are present after this add. Only the item2 call removes one, so item1, x-kind and
  // item3 remain.
  contact->NewOtherField("item3.X-ABLABEL:three");
  contact->DeleteOtherFields("item2", "X-ABLABEL");
  contact->DeleteOtherFields("", "X-ABLABEL");  // no group: nothing
  contact->DeleteOtherFields("item1", "X-ABLabel");  // names compare exactly
  ASSERT_EQ(contact->OtherFieldsCount(), 3);
  EXPECT_EQ(contact->OtherFields(0)->vText(), "item1.X-ABLABEL:one");
  EXPECT_EQ(contact->OtherFields(1)->vText(), "x-kind:individual");  // its name as it was read
  // The lowest free number is reused once item2's line is gone.
  EXPECT_EQ(contact->NewFieldPrefix(), "item2");
  contact->DeleteOtherField(contact->OtherFields(0));
  // After the delete by pointer, index 0 is the x-kind line, so only item3's line remains.
  contact->DeleteOtherField(0);
  EXPECT_EQ(contact->OtherFieldsCount(), 1);
  contact->ClearOtherFields();
  EXPECT_EQ(contact->OtherFieldsCount(), 0);
}

TEST(ContactTest, NewFieldPrefixSkipsEveryGroupInUse) {
  auto contact = ContactFrom(Card({"BEGIN:VCARD", "item1.EMAIL:a@example.com", "item2.X-ABLABEL:x", "item4.TEL:1",
                                   "END:VCARD"}));
  // Groups of every kind of line count, EMAIL and TEL as much as other lines, so the first gap is
  // item3.
  EXPECT_EQ(contact->NewFieldPrefix(), "item3");
}

TEST(ContactTest, IndexErrorsAreListErrors) {
  // There is one TEL and one other line, so index 1 and -1 are out of range, and every empty list
  // fails at 0.
  auto contact = ContactFrom(Card({"BEGIN:VCARD", "TEL:1", "X-A:1", "END:VCARD"}));
  EXPECT_THROW(contact->PhoneNumbers(1), EListError);
  EXPECT_THROW(contact->PhoneNumbers(-1), EListError);
  EXPECT_THROW(contact->Addresses(0), EListError);
  EXPECT_THROW(contact->AddressLabels(0), EListError);
  EXPECT_THROW(contact->EMailAddresses(0), EListError);
  EXPECT_THROW(contact->URLs(0), EListError);
  EXPECT_THROW(contact->IMs(0), EListError);
  EXPECT_THROW(contact->OtherFields(1), EListError);
  EXPECT_THROW(contact->DeleteOtherField(1), EListError);
  EXPECT_THROW(contact->DeleteEMailAddress(0), EListError);
  EXPECT_THROW(contact->DeleteAddress(0), EListError);

  TCDAddressbook addressbook;
  EXPECT_THROW(addressbook.GetContact(0), EListError);
}

TEST(ContactTest, NewEntriesAndClearing) {
  TCDContact contact(nullptr);
  EXPECT_EQ(*contact.NewEMailAddress(), (TVCardEMailAddress{{ematInternet}, false, "", ""}));
  EXPECT_EQ(contact.NewURL()->URLType, utOther);
  EXPECT_EQ(contact.NewIM()->OCIMServiceType, imstNone);
  EXPECT_TRUE(contact.NewAddress()->AddressAttributes.Empty());
  EXPECT_TRUE(contact.NewPhoneNumber()->PhoneAttributes.Empty());
  contact.NewAddressLabel();
  contact.NewOtherField("item1.X-ABLABEL:kept");
  // The address takes the group of the other line, and clearing the addresses still leaves that
  // line.
  contact.Addresses(0)->FieldPrefix = "item1";
  contact.ClearAddresses();
  contact.ClearAddressLabels();
  contact.ClearPhoneNumbers();
  contact.ClearEMailAddresses();
  contact.ClearURLs();
  contact.ClearIMs();
  EXPECT_EQ(contact.AddressesCount() + contact.AddressLabelsCount() + contact.PhoneNumbersCount() +
                contact.EMailAddressesCount() + contact.URLsCount() + contact.IMsCount(),
            0);
  EXPECT_EQ(contact.OtherFieldsCount(), 1);  // clearing a list removes no other line
}

TEST(ContactTest, BatchFlags) {
  TCDContact contact(nullptr);
  // Store(true) and Delete(true) only set flags, so they need no address book. Delete(true) also
  // clears ToStore, and ResetBatchStoring clears both flags.
  contact.Store(true);
  EXPECT_TRUE(contact.ToStore());
  EXPECT_FALSE(contact.ToDelete());
  contact.Delete(true);
  EXPECT_FALSE(contact.ToStore());
  EXPECT_TRUE(contact.ToDelete());
  contact.ResetBatchStoring();
  EXPECT_FALSE(contact.ToStore() || contact.ToDelete());
  // Without an address book nothing can be sent.
  EXPECT_THROW(contact.Store(false), Exception);
  EXPECT_THROW(contact.Delete(false), Exception);
}

}  // namespace
}  // namespace qb
