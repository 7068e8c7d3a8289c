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

}  // namespace
}  // namespace qb::testing
