#pragma once
// The folders dialog's tests: a store with its standard folders and two of its own, and an
// address-book client whose list a test fills as the server would.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "addin/folders_dialog.h"
#include "carddav/addressbook.h"
#include "outlook_store/mapi_session.h"
#include "tests/addin/language_fixture.h"
#include "tests/platform/mapi/temp_home.h"

namespace qb {

// A store with its standard folders and two of its own, Calendar/Work and Contacts/Friends.
class FoldersFixture : public ProductLanguage {
 protected:
  void SetUp() override {
    ProductLanguage::SetUp();
    StartMAPISession("QuillbridgeProfile");
    store_ = std::make_unique<TMsgStore>(MAPISession, home_.File("Mail.pst"), true, "", false);
    Folders.Load(store_.get(), true);
    Folders.FindFolder(Key("Calendar"))->CreateFolder("Work", itAppointment);
    Folders.FindFolder(Key("Contacts"))->CreateFolder("Friends", itContact);
    Folders.Load(store_.get(), true);
  }
  void TearDown() override {
    store_.reset();
    StopMAPISession(true);
    ProductLanguage::TearDown();
  }

  // The key of the folder of that name.
  std::string Key(const std::string& name) const {
    for (int i = 0; i < Folders.Count(); ++i)
      if (Folders[i]->Name() == name) return Folders[i]->FolderIDStr();
    ADD_FAILURE() << "no folder " << name;
    return "";
  }
  // Address books as the client lists them, "name=URL".
  void ListAddressBooks(std::initializer_list<std::pair<const char*, const char*>> books) {
    for (const auto& [name, key] : books) AddrBook.Addressbooks().Add(std::string(name) + "=http://dav.example/jo/" + key + "/");
  }
  // The texts of a row's list and its chosen entry.
  static std::pair<std::vector<std::string>, int> Row(const TFoldersDialog& dialog, int row) {
    const ui::TComboBox* combo = dialog.RowCombo(row);
    return {combo->Items().ToVector(), combo->ItemIndex()};
  }

  qb::testing::TempHome home_;
  std::unique_ptr<TMsgStore> store_;
  TCDAddressbook AddrBook;
  TFolderList Folders;
  TSyncInfoTextList SyncInfo;
};

}  // namespace qb
