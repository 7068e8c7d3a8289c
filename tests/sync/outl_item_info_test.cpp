// The Outlook side of a pass: a folder's items as a list, and their deletion.

#include "sync/outl_item_info.h"

#include <gtest/gtest.h>

#include "outlook_store/mapi_props.h"
#include "platform/mapi/mapi_entry.h"
#include "tests/outlook_store/store_fixture.h"
#include "tests/platform/mapi/store_test_util.h"

namespace qb {
namespace {

using namespace mapi;

// Loads the store's folder list and keeps the default calendar, where every item in these tests is
// saved.
class OutlItemInfoListTest : public testing::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    folders_.Load(store_.get(), true);
    calendar_ = folders_.FindDefaultFolder(olFolderCalendar);
  }
  void TearDown() override {
    // The row limit is reset here, so a short page set by one test does not reach the next.
    SetQueryRowsLimitForTesting(0);
    StoreFixture::TearDown();
  }
  Binary Save(const std::string& subject, const std::string& messageClass) {
    return testing::SaveMessage(calendar_->Folder(), subject, messageClass);
  }

  TFolderList folders_;
  TFolder* calendar_ = nullptr;
};

// Five items, but only appointments and tasks are wanted, so the note and the item with an empty
// class are left out. The occurrence class still counts as an appointment.
TEST_F(OutlItemInfoListTest, LoadsTheWantedTypesInTableOrderReadingEveryPage) {
  const Binary meeting = Save("Meeting", "IPM.Appointment");
  Save("Note", "IPM.StickyNote");
  const Binary call = Save("Call", "IPM.Task");
  Save("Unknown", "");
  const Binary later = Save("Later", "IPM.Appointment.Occurrence");
  // With two rows per page, the five rows take three reads, and items on later pages must still be
  // listed.
  SetQueryRowsLimitForTesting(2);  // a table that answers in short pages

  TOutlItemInfoList list;
  list.LoadFromFolder(store_.get(), calendar_, ItemTypeBit(itAppointment) | ItemTypeBit(itTask));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Folder(), calendar_);
  EXPECT_EQ(list[0]->ItemID(), meeting);
  EXPECT_EQ(list[0]->ItemType(), itAppointment);
  EXPECT_EQ(list[1]->ItemID(), call);
  EXPECT_EQ(list[1]->ItemType(), itTask);
  EXPECT_EQ(list[2]->ItemID(), later);
  EXPECT_GT(list[0]->LastModificationTime(), 0);
  EXPECT_EQ(list[0]->SI(), nullptr);
  const std::string hex = SBinaryToHex(meeting);
  // The item key is the hex text of the entry ID's last four bytes.
  EXPECT_EQ(list[0]->ItemIDStr(), hex.substr(hex.size() - 8));
  EXPECT_EQ(list.IndexOfItemInfo(list[1]->ItemIDStr()), 1);
  EXPECT_EQ(list.IndexOfItemInfo("nothing"), -1);
  // Text of eight characters or fewer is its own key.
  EXPECT_EQ(OutlookItemKey("A1B2C"), "A1B2C");
}

// The key is written from the entry ID's last bytes: it must equal the key of the whole text for
// entry IDs of every length, shorter than four bytes too.
TEST(OutlItemInfoTest, ItemKeyIsTheKeyOfTheWholeEntryIdText) {
  // Of five bytes only the last four make the key.
  EXPECT_EQ(TOutlItemInfo({0x00, 0x01, 0xAB, 0xCD, 0xEF}, itAppointment, 0).ItemIDStr(), "01ABCDEF");
  for (size_t size = 0; size <= 30; ++size) {
    SCOPED_TRACE(size);
    Binary id(size);
    // Any byte pattern will do; sizes 0 to 3 check that a short ID gives the key of its whole
    // text.
    for (size_t i = 0; i < size; ++i) id[i] = static_cast<uint8_t>(i * 37 + 0xA5);
    EXPECT_EQ(TOutlItemInfo(id, itTask, 0).ItemIDStr(), OutlookItemKey(SBinaryToHex(id)));
  }
}

TEST_F(OutlItemInfoListTest, DeleteMovesToDeletedItemsOrDeletesForGoodWithoutThem) {
  for (const bool withDeletedItems : {true, false}) {
    SCOPED_TRACE(withDeletedItems ? "with Deleted Items" : "without Deleted Items");
    const TFolder* deletedItems = folders_.FindDefaultFolder(olFolderDeletedItems);
    // With no Deleted Items folder set, Delete removes the item for good instead of moving it.
    folders_.SetDeletedItems(withDeletedItems ? deletedItems->Folder() : nullptr);
    Save("First", "IPM.Appointment");
    Save("Second", "IPM.Appointment");
    TOutlItemInfoList list;
    list.LoadFromFolder(store_.get(), calendar_, ItemTypeBit(itAppointment));
    const std::string second = list[1]->ItemIDStr();
    const size_t deletedBefore = testing::Subjects(deletedItems->Folder()).size();

    list.Delete(0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.IndexOfItemInfo(second), 0);
    EXPECT_EQ(testing::Subjects(calendar_->Folder()), std::vector<std::string>{"Second"});
    EXPECT_EQ(testing::Subjects(deletedItems->Folder()).size(), deletedBefore + (withDeletedItems ? 1 : 0));

    // Remove changes the list only, while Delete also removes the item from the folder.
    list.Remove(0);  // the entry only: the item stays
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(testing::Subjects(calendar_->Folder()), std::vector<std::string>{"Second"});
    // Emptied so the next pass starts again with exactly two items.
    calendar_->Folder()->EmptyFolder(0, nullptr, 0);
  }
}

}  // namespace
}  // namespace qb
