#pragma once
// The Outlook side of the field mapping tests: a personal-folders file in a temporary home with
// its default folders, items made and read through the store, and the machine's zone set for a
// test.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/data_dir.h"
#include "foundation/log.h"
#include "outlook_store/folders.h"
#include "outlook_store/mapi_session.h"
#include "outlook_store/msg_store.h"
#include "platform/win/time_zone_information.h"
#include "sync/sync_log.h"
#include "tests/platform/mapi/temp_home.h"

namespace qb::testing {

class MappingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataDir(home_.dir());
    StartMAPISession("QuillbridgeProfile");
    store_ = std::make_unique<TMsgStore>(MAPISession, home_.File("Mail.pst"), true, "", false);
    folders_ = std::make_unique<TFolderList>();
    folders_->Load(store_.get(), false);
  }
  void TearDown() override {
    FreeSyncLog();
    folders_.reset();
    store_.reset();
    StopMAPISession(true);
    SetDataDir("");
  }

  TMsgStore& Store() { return *store_; }
  std::shared_ptr<mapi::IMAPIFolder> Folder(TOutlookDefFolder Kind) const {
    return folders_->FindDefaultFolder(Kind)->Folder();
  }
  uint32_t Tag(TNamedProperty Property) { return store_->GetPropertyID(Property); }

  // A new item of the folder holding what Fill sets.
  TSBinary NewItem(const std::shared_ptr<mapi::IMAPIFolder>& Folder, const std::function<void(TMAPIProps&)>& Fill) {
    std::shared_ptr<mapi::IMessage> message;
    CheckMAPIResult(Folder->CreateMessage(&mapi::IID_IMessage, 0, message), Folder);
    TMAPIProps props(message);
    Fill(props);
    props.Save();
    return IDOf(props.SavedEntryIDStr());
  }

  // Changes to an item, saved at once.
  void EditItem(const std::shared_ptr<mapi::IMAPIFolder>& Folder, const TSBinary& ID,
                const std::function<void(TMAPIProps&)>& Fill) {
    TMAPIProps props(Open(Folder, ID));
    Fill(props);
    props.Save();
  }

  std::shared_ptr<mapi::IMessage> Open(const std::shared_ptr<mapi::IMAPIFolder>& Folder, const TSBinary& ID) {
    mapi::ULONG type = 0;
    std::shared_ptr<mapi::IUnknown> unknown;
    CheckMAPIResult(Folder->OpenEntry(ID, &mapi::IID_IMessage, mapi::MAPI_BEST_ACCESS, type, unknown), Folder);
    return std::dynamic_pointer_cast<mapi::IMessage>(unknown);
  }

  mapi::SPropValue Prop(const std::shared_ptr<mapi::IMAPIFolder>& Folder, const TSBinary& ID, uint32_t Tag) {
    std::vector<mapi::SPropValue> values;
    mapi::SPropTagArray tags{Tag};
    Open(Folder, ID)->GetProps(&tags, 0, values);
    return values.at(0);
  }
  bool HasProp(const std::shared_ptr<mapi::IMAPIFolder>& Folder, const TSBinary& ID, uint32_t Tag) {
    return mapi::PROP_TYPE(Prop(Folder, ID, Tag).ulPropTag) != mapi::PT_ERROR;
  }

  static TSBinary IDOf(const std::string& Hex) {
    TSBinary id;
    for (size_t i = 0; i + 1 < Hex.size(); i += 2)
      id.push_back(static_cast<uint8_t>(HexDigitValue(Hex[i]) * 16 + HexDigitValue(Hex[i + 1])));
    return id;
  }

  // What the run's "Sync" log holds so far.
  static std::string SyncLogText() {
    TLog* log = SyncLogFile();
    if (log == nullptr) return {};
    log->Close();
    std::ifstream in(log->FileName(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempHome home_;
  std::unique_ptr<TMsgStore> store_;
  std::unique_ptr<TFolderList> folders_;
};

// A file of the source tree (path relative to its root), byte for byte; a missing file fails the
// test that reads it and names the path.
inline std::string SourceFile(const std::string& Path) {
  const std::string full = std::string(QB_SOURCE_DIR) + "/" + Path;
  std::ifstream in(full, std::ios::binary);
  if (!in) ADD_FAILURE() << "missing fixture " << full;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The machine's zone for the life of the object: the rules a zone of the database has now.
class ScopedLocalZone {
 public:
  explicit ScopedLocalZone(const std::string& Zone) {
    win::SetTimeZoneInformationForTesting(
        win::TimeZoneInformationOfZone(Zone, std::chrono::system_clock::now()));
  }
  ~ScopedLocalZone() { win::SetTimeZoneInformationForTesting(std::nullopt); }
  ScopedLocalZone(const ScopedLocalZone&) = delete;
  ScopedLocalZone& operator=(const ScopedLocalZone&) = delete;
};

}  // namespace qb::testing
