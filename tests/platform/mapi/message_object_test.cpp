#include "platform/mapi/message_object.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>

#include "platform/mapi/mapi_entry.h"
#include "platform/mapi/prop_codec.h"
#include "platform/rtl/text.h"
#include "platform/win/clock.h"
#include "tests/platform/mapi/store_test_util.h"
#include "tests/platform/mapi/temp_home.h"

namespace qb::mapi {
namespace {

using testing::EntryIdOf;
using testing::Open;
using testing::OpenStore;
using testing::Prop;
using testing::StandardFolder;
using testing::Subjects;

class MessageObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = home_.File("Mail.pst");
    ASSERT_EQ(CreateStoreFile(path_, "Mail"), S_OK);
    store_ = OpenStore(path_);
    calendar_ = StandardFolder(store_, "Calendar");
  }
  void TearDown() override { win::SetSystemClockForTesting(nullptr); }

  std::shared_ptr<IMessage> NewMessage() {
    std::shared_ptr<IMessage> message;
    EXPECT_EQ(calendar_->CreateMessage(nullptr, 0, message), S_OK);
    return message;
  }

  // The rows of a table of the file, as another connection sees them.
  int64_t RowCount(const std::string& table) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + table).c_str(), -1, &stmt, nullptr);
    int64_t count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
  }

  testing::TempHome home_;
  std::string path_;
  std::shared_ptr<IMsgStore> store_;
  std::shared_ptr<IMAPIFolder> calendar_;
};

TEST_F(MessageObjectTest, ChangesReachTheFileOnlyWithSaveChanges) {
  auto message = NewMessage();
  message->SetProps({{PR_SUBJECT_W, std::string("draft")}}, nullptr);
  EXPECT_EQ(Prop(message, PR_ENTRYID).ulPropTag, CHANGE_PROP_TYPE(PR_ENTRYID, PT_ERROR));
  auto other = OpenStore(path_);
  EXPECT_TRUE(Subjects(StandardFolder(other, "Calendar")).empty());
  ASSERT_EQ(message->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
  EXPECT_EQ(Subjects(StandardFolder(other, "Calendar")), std::vector<std::string>{"draft"});

  message->SetProps({{PR_SUBJECT_W, std::string("final")}}, nullptr);
  EXPECT_EQ(Subjects(StandardFolder(other, "Calendar")), std::vector<std::string>{"draft"});
  message->SaveChanges(0);
  EXPECT_EQ(Subjects(StandardFolder(other, "Calendar")), std::vector<std::string>{"final"});
}

TEST_F(MessageObjectTest, ValuesOfEveryKindRoundTripThroughTheFile) {
  std::vector<SPropValue> values = {
      {PR_SUBJECT_W, std::string("Grüße ✓")},
      {PR_IMPORTANCE, int32_t{2}},
      {PROP_TAG(PT_I2, 0x6601), int16_t{-7}},
      {PROP_TAG(PT_DOUBLE, 0x6602), 0.25},
      {PROP_TAG(PT_BOOLEAN, 0x6603), true},
      {PROP_TAG(PT_SYSTIME, 0x6604), FILETIME{133000000000000000ULL}},
      {PROP_TAG(PT_BINARY, 0x6605), Binary{0, 171, 16}},
      {PROP_TAG(PT_MV_LONG, 0x6606), std::vector<int32_t>{0, -1, 2}},
      {PROP_TAG(PT_MV_UNICODE, 0x6607), std::vector<std::string>{"Work", "", "Home, sweet"}},
      {PROP_TAG(PT_MV_BINARY, 0x6608), std::vector<Binary>{{1, 2}, {}}},
      {PROP_TAG(PT_STRING8, 0x6609), std::string("plain")},
  };
  auto message = NewMessage();
  ASSERT_EQ(message->SetProps(values, nullptr), S_OK);
  ASSERT_EQ(message->SaveChanges(0), S_OK);
  Binary id = EntryIdOf(message);
  store_ = OpenStore(path_);
  auto reopened = Open<IMessage>(store_, id);
  for (const auto& v : values) {
    SPropValue read = Prop(reopened, v.ulPropTag);
    EXPECT_EQ(read.ulPropTag, v.ulPropTag);
    EXPECT_TRUE(read.Value == v.Value) << std::hex << v.ulPropTag;
  }
}

// A save writes many properties to a statement: every count, on either side of a statement's
// rows, must land whole, on a new message, on a message saved again, and on an attachment.
TEST_F(MessageObjectTest, EveryPropertyOfASaveLandsWhateverTheirCount) {
  auto valueOf = [](size_t i, int round) -> SPropValue {
    ULONG id = static_cast<ULONG>(0x6700 + i);
    int32_t n = static_cast<int32_t>(i) * 10 + round;
    switch (i % 5) {
      case 0: return {PROP_TAG(PT_UNICODE, id), (i % 2 ? "é " : "") + std::to_string(n)};
      case 1: return {PROP_TAG(PT_LONG, id), n};
      case 2: return {PROP_TAG(PT_BINARY, id), Binary(i % 7, static_cast<uint8_t>(n))};
      case 3: return {PROP_TAG(PT_BOOLEAN, id), n % 2 == 0};
      default: return {PROP_TAG(PT_MV_UNICODE, id), std::vector<std::string>{std::to_string(n), ""}};
    }
  };
  // The values wanted and nothing after them.
  auto expectExactly = [](const std::shared_ptr<IMAPIProp>& object, const std::vector<SPropValue>& wanted) {
    for (size_t i = 0; i < wanted.size(); ++i) {
      SPropValue read = Prop(object, wanted[i].ulPropTag);
      EXPECT_EQ(read.ulPropTag, wanted[i].ulPropTag) << i;
      EXPECT_TRUE(read.Value == wanted[i].Value) << i;
    }
    ULONG after = PROP_TAG(PT_LONG, 0x6700 + wanted.size());
    EXPECT_EQ(Prop(object, after).ulPropTag, CHANGE_PROP_TYPE(after, PT_ERROR));
  };
  for (size_t count : {1u, 2u, 31u, 32u, 33u, 64u, 65u, 100u}) {
    SCOPED_TRACE(count);
    std::vector<SPropValue> first, second, stored;
    for (size_t i = 0; i < count; ++i) {
      first.push_back(valueOf(i, 1));
      if (i % 2 == 0) second.push_back(valueOf(i, 2));
      stored.push_back(valueOf(i, i % 2 == 0 ? 2 : 1));
    }
    auto message = NewMessage();
    ASSERT_EQ(message->SetProps(first, nullptr), S_OK);
    ULONG num = 0;
    std::shared_ptr<IAttachment> attach;
    ASSERT_EQ(message->CreateAttach(nullptr, 0, num, attach), S_OK);
    ASSERT_EQ(attach->SetProps(first, nullptr), S_OK);
    ASSERT_EQ(attach->SaveChanges(0), S_OK);
    ASSERT_EQ(message->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    // Saved again: every other value replaces the stored one, the rest stay.
    ASSERT_EQ(message->SetProps(second, nullptr), S_OK);
    ASSERT_EQ(message->SaveChanges(0), S_OK);

    auto reopened = Open<IMessage>(OpenStore(path_), EntryIdOf(message));
    expectExactly(reopened, stored);
    std::shared_ptr<IAttachment> attachment;
    ASSERT_EQ(reopened->OpenAttach(num, nullptr, 0, attachment), S_OK);
    expectExactly(attachment, first);
  }
}

TEST_F(MessageObjectTest, SetPropsReportsProblemsPerValueAndKeepsTheRest) {
  auto message = NewMessage();
  SPropProblemArray problems;
  ASSERT_EQ(message->SetProps({{0, int32_t{1}},
                               {PR_IMPORTANCE, std::string("not a number")},
                               {PR_HASATTACH, true},
                               {PR_SUBJECT_W, std::string("kept")}},
                              &problems),
            S_OK);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].scode, MAPI_E_INVALID_PARAMETER);
  EXPECT_EQ(problems[1].scode, MAPI_E_BAD_VALUE);
  EXPECT_EQ(problems[2].scode, MAPI_E_COMPUTED);
  EXPECT_EQ(std::get<std::string>(Prop(message, PR_SUBJECT_W).Value), "kept");
}

TEST_F(MessageObjectTest, SaveStampsTheModificationTimeUnlessTheCallerSetIt) {
  auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  win::SetSystemClockForTesting([at] { return at; });
  auto message = NewMessage();
  message->SaveChanges(0);
  uint64_t stamped = std::get<FILETIME>(Prop(message, PR_LAST_MODIFICATION_TIME).Value).ticks;
  EXPECT_EQ(stamped, 116444736000000000ULL + 17000000000000000ULL);

  message->SetProps({{PR_LAST_MODIFICATION_TIME, FILETIME{42}}}, nullptr);
  message->SaveChanges(0);
  store_ = OpenStore(path_);
  EXPECT_EQ(std::get<FILETIME>(Prop(Open<IMessage>(store_, EntryIdOf(message)), PR_LAST_MODIFICATION_TIME).Value).ticks,
            42u);
}

TEST_F(MessageObjectTest, LargeTextComesBackAsAnErrorValueAndWholeThroughAStream) {
  std::string body(kLargeValueBytes + 100, 'a');
  body += "é";
  auto message = NewMessage();
  message->SetProps({{PR_BODY_W, body}}, nullptr);
  message->SaveChanges(0);
  SPropValue read = Prop(message, PR_BODY_W);
  EXPECT_EQ(read.ulPropTag, CHANGE_PROP_TYPE(PR_BODY_W, PT_ERROR));
  EXPECT_EQ(std::get<ErrorValue>(read.Value).scode, MAPI_E_NOT_ENOUGH_MEMORY);

  std::shared_ptr<IUnknown> unknown;
  ASSERT_EQ(message->OpenProperty(PR_BODY_W, IID_IStream, 0, 0, unknown), S_OK);
  auto stream = std::dynamic_pointer_cast<IStream>(unknown);
  std::string bytes(2 * body.size() + 10, '\0');
  ULONG n = 0;
  stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), n);
  bytes.resize(n);
  EXPECT_EQ(Utf16BytesToUtf8(bytes, false), body);
}

TEST_F(MessageObjectTest, AttachmentsAreKeptWithTheMessageUntilItIsSaved) {
  auto message = NewMessage();
  ULONG num = 0;
  std::shared_ptr<IAttachment> attach;
  ASSERT_EQ(message->CreateAttach(nullptr, 0, num, attach), S_OK);
  std::shared_ptr<IUnknown> unknown;
  ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_BIN, IID_IStream, 0, MAPI_CREATE | MAPI_MODIFY, unknown), S_OK);
  ULONG written = 0;
  std::dynamic_pointer_cast<IStream>(unknown)->Write("\x89PNG", 4, written);
  attach->SetProps({{PR_ATTACHMENT_CONTACTPHOTO, true}, {PR_ATTACH_METHOD, int32_t{1}}}, nullptr);
  ASSERT_EQ(attach->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
  EXPECT_TRUE(std::get<bool>(Prop(message, PR_HASATTACH).Value));
  ASSERT_EQ(message->SaveChanges(0), S_OK);
  unknown.reset();
  Binary id = EntryIdOf(message);

  store_ = OpenStore(path_);
  auto reopened = Open<IMessage>(store_, id);
  std::shared_ptr<IMAPITable> table;
  reopened->GetAttachmentTable(0, table);
  auto rows = testing::AllRows(table, {PR_ATTACHMENT_CONTACTPHOTO, PR_ATTACH_NUM});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(std::get<bool>(rows[0][0].Value));
  std::shared_ptr<IAttachment> photo;
  ASSERT_EQ(reopened->OpenAttach(std::get<int32_t>(rows[0][1].Value), nullptr, 0, photo), S_OK);
  EXPECT_EQ(std::get<Binary>(Prop(photo, PR_ATTACH_DATA_BIN).Value), (Binary{0x89, 'P', 'N', 'G'}));

  ASSERT_EQ(reopened->DeleteAttach(std::get<int32_t>(rows[0][1].Value), 0, nullptr, 0), S_OK);
  reopened->SaveChanges(0);
  store_ = OpenStore(path_);
  EXPECT_FALSE(std::get<bool>(Prop(Open<IMessage>(store_, id), PR_HASATTACH).Value));
}

// Another connection deletes the message, or the folder of a new one, before the save: the save
// fails, says which, and writes nothing.
TEST_F(MessageObjectTest, SavingAMessageDeletedMeanwhileFails) {
  struct Case {
    const char* name;
    bool newMessage;
    const char* error;
  };
  for (const Case& c : {Case{"a stored message", false, "The message no longer exists"},
                        Case{"a new message in a deleted folder", true, "The message's folder no longer exists"}}) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<IMAPIFolder> folder;
    ASSERT_EQ(calendar_->CreateFolder(FOLDER_GENERIC, c.name, "", nullptr, 0, folder), S_OK);
    Binary folderId = EntryIdOf(folder);
    std::shared_ptr<IMessage> message;
    if (c.newMessage) {
      ASSERT_EQ(folder->CreateMessage(nullptr, 0, message), S_OK);
    } else {
      message = Open<IMessage>(store_, testing::SaveMessage(folder, "x"));
    }
    auto other = OpenStore(path_);
    ASSERT_EQ(StandardFolder(other, "Calendar")->DeleteFolder(folderId, 0, nullptr, DEL_MESSAGES), S_OK);

    message->SetProps({{PR_SUBJECT_W, std::string("y")}, {PR_MESSAGE_CLASS_W, std::string("IPM.Note")}}, nullptr);
    int64_t objects = RowCount("objects"), props = RowCount("props");
    EXPECT_EQ(message->SaveChanges(0), MAPI_E_OBJECT_DELETED);
    std::optional<MAPIERROR> error;
    message->GetLastError(MAPI_E_OBJECT_DELETED, 0, error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->lpszError, c.error);
    EXPECT_EQ(RowCount("objects"), objects);
    EXPECT_EQ(RowCount("props"), props);
    if (c.newMessage) EXPECT_EQ(Prop(message, PR_ENTRYID).ulPropTag, CHANGE_PROP_TYPE(PR_ENTRYID, PT_ERROR));
  }
}

}  // namespace
}  // namespace qb::mapi
