// A seeded sweep of edits over contacts as other clients write them (vCard 2.1, 3.0 and 4.0):
// whatever was edited, the written text reads back as the same contact and is written again as
// it is, byte for byte.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "carddav/contact.h"
#include "foundation/date_time.h"
#include "platform/rtl/text.h"
#include "tests/carddav/contact_test_support.h"

namespace qb {
namespace {

using test::ContactFrom;
using test::ReadFixture;

// What a contact says, for the fields the sweep edits. A group's N is its formatted name.
std::string Typed(const TCDContact& c) {
  // A group is recognised only by an X-ADDRESSBOOKSERVER-KIND value of "group". Its LastName and
  // FirstName are then left out of the summary string.
  const bool group = c.OtherValues("X-ADDRESSBOOKSERVER-KIND") == "group";
  // Fields are joined with "|", so a value moving from one field to the next changes the string
  // even when the concatenated text stays the same.
  std::string s = c.FormattedName() + "|" + (group ? "" : c.LastName() + "|" + c.FirstName()) + "|" + c.Notes() + "|" +
                  c.Organization() + "|" + c.Divisions() + "|" + c.Title() + "|" + c.Categories() + "|" +
                  std::to_string(c.BirthDay()) + "|";
  for (int i = 0; i < c.PhoneNumbersCount(); ++i) {
    const TVCardPhoneNumber& p = *c.PhoneNumbers(i);
    s += p.Number + "/";
    // Each phone adds its number, a "/", then one '0' or '1' for each attribute value 0 to 15, so
    // a changed type shows even when the number is unchanged.
    for (int t = 0; t < 16; ++t) s += p.PhoneAttributes.Contains(static_cast<TVCardPhoneAttribute>(t)) ? '1' : '0';
    s += ";";
  }
  for (int i = 0; i < c.EMailAddressesCount(); ++i)
    s += c.EMailAddresses(i)->Address + (c.EMailAddresses(i)->Preferred ? "*" : "") + ";";
  for (int i = 0; i < c.AddressesCount(); ++i) {
    const TVCardAddress& a = *c.Addresses(i);
    s += a.StreetAddress + "/" + a.City + "/" + a.Region + "/" + a.Country + ";";
  }
  // A photo is compared by its decoded data, not by the text that encodes it.
  if (c.Photo()) s += "photo:" + c.Photo()->Data();
  return s;
}

TEST(ContactRoundTripSweepTest, WrittenTextReadsBackAsTheSameContact) {
  constexpr int kRunsPerFile = 40;
  // The fixed seed makes the sweep repeatable. Every pick draws from the one engine, so a run can
  // be replayed only by running the whole test from the start.
  std::mt19937 random(20250301);
  // Both bounds are inclusive: pick(1) is 0 or 1, and pick(4) is 0 to 4.
  auto pick = [&](int high) { return std::uniform_int_distribution<int>(0, high)(random); };
  // Texts with what the forms must carry: commas, semicolons, backslashes, colons, "=", double
  // quotes, line breaks, characters beyond Latin-1 and long runs that fold.
  const char* const pieces[] = {"Doe", ", ",  ";", "\\",           ":",        "=",    "\"q\"", "\r\n",
                                "J\xC3\xBCrgen", "\xE2\x82\xAC", "\xE6\x9D\xB1\xE4\xBA\xAC", " ", "x", "Stra\xC3\x9F" "e"};
  // Every value starts with 'a' and ends with 'z', wrapped around 0 to 12 random pieces, e.g. ", "
  // then "\r\n" gives "a, \r\nz". In one draw of five, a run of 0 to 120 'w' is added.
  auto text = [&] {
    std::string s = "a";
    for (int n = pick(12); n > 0; --n) s += pieces[pick(static_cast<int>(std::size(pieces)) - 1)];
    if (pick(4) == 0) s += std::string(static_cast<size_t>(pick(120)), 'w');
    return s + "z";
  };
  // The index of each edit chosen is recorded in the trace, so a failure names the exact edit
  // sequence.
  const std::function<void(TCDContact&)> edits[] = {
      [&](TCDContact& c) { c.SetNotes(text()); },
      [&](TCDContact& c) { c.SetFormattedName(text()); },
      [&](TCDContact& c) { c.SetLastName(text()); },
      [&](TCDContact& c) { c.SetTitle(text()); },
      [&](TCDContact& c) {
        c.SetOrganization(text());
        c.SetDivisions(pick(1) ? "" : "Sales,East");
      },
      [&](TCDContact& c) { c.SetCategories(pick(1) ? "\"Kunden, extern\",VIP" : "a;b,\"x y\""); },
      [&](TCDContact& c) {
        // The year is either kNoBirthYear or 1980 to 2000. The month is 1 to 12 and the day 1 to
        // 28, so every date drawn exists.
        c.SetBirthDay(EncodeDate(pick(1) ? TCDContact::kNoBirthYear : 1980 + pick(20), 1 + pick(11), 1 + pick(27)));
      },
      [&](TCDContact& c) {
        // Edits on entries a fixture lacks do nothing rather than raising an index error.
        if (c.PhoneNumbersCount() > 0)
          c.PhoneNumbers(pick(c.PhoneNumbersCount() - 1))->Number = "+49 (40) 555-" + std::to_string(pick(99999));
      },
      [&](TCDContact& c) {
        if (c.PhoneNumbersCount() > 0) c.PhoneNumbers(0)->PhoneAttributes = {pick(1) ? tpaWork : tpaCellular, tpaVoice};
      },
      [&](TCDContact& c) {
        TVCardPhoneNumber* phone = c.NewPhoneNumber();
        phone->PhoneAttributes = {tpaFax};
        phone->Number = "+1 555 " + std::to_string(pick(9999));
      },
      [&](TCDContact& c) {
        if (c.EMailAddressesCount() > 0) c.EMailAddresses(0)->Preferred = !c.EMailAddresses(0)->Preferred;
      },
      [&](TCDContact& c) {
        if (c.AddressesCount() > 0) c.Addresses(0)->City = text();
      },
      [&](TCDContact& c) {
        if (c.AddressesCount() > 0) c.DeleteAddress(0);
      },
      [&](TCDContact& c) {
        // An empty encoding, with 1 to 201 copies of one byte value from 0 to 255 as data.
        auto photo = std::make_unique<TVCardEmbeddedObject>();
        photo->SetEncoding("");
        photo->DataStream() = std::string(static_cast<size_t>(1 + pick(200)), static_cast<char>(pick(255)));
        c.SetPhoto(std::move(photo));
      },
  };
  for (const char* file : {"apple.vcf", "apple_group.vcf", "google.vcf", "thunderbird.vcf", "nextcloud.vcf",
                           "android.vcf", "evolution.vcf", "org.vcf", "nokia21.vcf", "outlook21.vcf"}) {
    const std::string fixture = ReadFixture(file);
    ASSERT_FALSE(fixture.empty()) << file;
    for (int run = 0; run < kRunsPerFile; ++run) {
      // Each run starts from a fresh parse of the fixture, so edits do not carry over between
      // runs.
      auto contact = ContactFrom(fixture);
      std::string steps;
      // Step starts at 0 to 4 and counts down to 0 inclusive, so a run makes 1 to 5 edits. A first
      // draw of 2 gives steps 2, 1 and 0, which is three edits.
      for (int step = pick(4); step >= 0; --step) {
        const int edit = pick(static_cast<int>(std::size(edits)) - 1);
        steps += std::to_string(edit) + " ";
        edits[edit](*contact);
      }
      SCOPED_TRACE(std::string(file) + " edits " + steps);
      const std::string written = contact->vCard();
      auto again = ContactFrom(written);
      // The written text must parse back to the same values, and writing that parse again must
      // give the identical text: one write reaches a fixed point.
      EXPECT_EQ(Typed(*again), Typed(*contact)) << written;
      EXPECT_EQ(again->vCard(), written);
    }
  }
}

}  // namespace
}  // namespace qb
