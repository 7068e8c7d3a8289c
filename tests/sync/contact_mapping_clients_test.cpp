// Contacts other clients wrote, copied to Outlook and back: the UID, the vCard version and every
// line the mapping does not cover stay as the client wrote them.

#include <gtest/gtest.h>

#include "carddav/contact.h"
#include "sync/contact_mapping.h"
#include "tests/sync/item_mapping_support.h"
#include "tests/sync/mapping_fixture.h"

namespace qb::testing {
namespace {

using namespace mapi;

class ClientContactMapping : public MappingFixture {
 protected:
  std::shared_ptr<IMAPIFolder> Contacts() const { return Folder(olFolderContacts); }

  std::unique_ptr<TCDContact> Fetch(const std::string& Name) {
    auto contact = std::make_unique<TCDContact>(nullptr);
    contact->SetvCard(SourceFile("tests/carddav/data/" + Name));
    return contact;
  }
};

const char* const kFixtures[] = {"apple.vcf", "google.vcf", "nextcloud.vcf", "outlook21.vcf", "thunderbird.vcf"};

TEST_F(ClientContactMapping, UneditedContactComesBackUnchanged) {
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    auto contact = Fetch(name);
    const std::string text = contact->vCard();
    const TSBinary id = IDOf(CopyCDContactToContact(*contact, Store(), Contacts(), nullptr));
    TCompareInfo info;
    ReadContactCompareInfo(Contacts(), id, info);
    EXPECT_TRUE(SameContact(info, *contact));
    CopyContactToCDContact(Store(), Contacts(), id, *contact);
    EXPECT_EQ(LineDiff(text, contact->vCard()), "");
    EXPECT_TRUE(contact->ToStore());
  }
}

TEST_F(ClientContactMapping, AnOutlookEditChangesOnlyItsLine) {
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    auto contact = Fetch(name);
    const std::string uid = contact->UID(), version = contact->VCardVersion();
    const std::string text = contact->vCard();
    const TSBinary id = IDOf(CopyCDContactToContact(*contact, Store(), Contacts(), nullptr));
    EditItem(Contacts(), id, [](TMAPIProps& props) { props.SetProp(PR_NICKNAME_W, "Edited"); });
    CopyContactToCDContact(Store(), Contacts(), id, *contact);
    EXPECT_EQ(contact->NickNames(), "Edited");
    EXPECT_EQ(contact->UID(), uid);
    EXPECT_EQ(contact->VCardVersion(), version);
    const std::string diff = LineDiff(text, contact->vCard());
    for (size_t pos = 0; pos < diff.size(); pos = diff.find('\n', pos) + 1)
      EXPECT_EQ(diff.compare(pos + 1, 8, "NICKNAME"), 0) << diff;
  }
}

// A card with more than Outlook has fields for (two home addresses, a second home number, a
// fourth e-mail address, untyped grouped items with their labels): an edit of the home phone,
// the first e-mail address and the note changes those three lines and nothing else.
TEST_F(ClientContactMapping, AnOutlookEditKeepsWhatOutlookHasNoFieldFor) {
  auto contact = Fetch("apple_extra_entries.vcf");
  const std::string text = contact->vCard();
  const TSBinary id = IDOf(CopyCDContactToContact(*contact, Store(), Contacts(), nullptr));
  EditItem(Contacts(), id, [&](TMAPIProps& props) {
    props.SetProp(PR_HOME_TELEPHONE_NUMBER_W, "+1 503 555 0100");
    props.SetProp(Store().GetPropertyID(npContactEmail), "chidi@harbor-lines.example");
    props.SetProp(PR_BODY_W, "Dispatch lead. Call after 6, not before.");
  });
  CopyContactToCDContact(Store(), Contacts(), id, *contact);
  EXPECT_EQ(LineDiff(text, contact->vCard()),
            "-NOTE:Dispatch lead. Call after 5\\, not before.\n"
            "-TEL;type=HOME;type=VOICE;type=pref:+1 503 555 0141\n"
            "-item1.EMAIL;type=INTERNET;type=pref:chidi@harbor.example\n"
            "+NOTE:Dispatch lead. Call after 6\\, not before.\n"
            "+TEL;type=HOME;type=VOICE;type=pref:+1 503 555 0100\n"
            "+item1.EMAIL;type=INTERNET;type=pref:chidi@harbor-lines.example\n");
}

}  // namespace
}  // namespace qb::testing
