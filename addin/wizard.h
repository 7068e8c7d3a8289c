#pragma once
// The new-profile wizard: three pages that create one synchronisation profile.
//  0. the server account (login, password, server URL, which a login in e-mail form may have
//     found by itself: auto_discovery.h) and the Outlook store;
//  1. the Outlook folder of each calendar, task list and address book of the server, proposed
//     when the page opens: the first collection of events goes to the Calendar folder, the first
//     of tasks to the Tasks folder, the first address book to the Contacts folder;
//  2. the profile's name, its interval and whether it runs at once.
// Leaving page 0 connects to the server, with clients made anew for each connection, and opens
// the store; finishing adds the profile to the global list, saves its file and runs it when
// asked. One wizard makes one profile at most: when its run fails, the wizard stays open, and
// Finish again updates the profile it saved. The server traffic goes to the log
// "Wizard".
//
// Where the parts live: the form and its layout in wizard_form.cpp, the pages and their buttons
// in wizard.cpp, the connection and the folder rows in wizard_folders.cpp, the new profile in
// wizard_profile.cpp.

#include <memory>
#include <string>
#include <vector>

#include "addin/url_search.h"
#include "caldav/caldav_client.h"
#include "carddav/addressbook.h"
#include "foundation/log.h"
#include "outlook_store/folders.h"
#include "platform/mapi/mapi_interfaces.h"
#include "platform/ui/button.h"
#include "platform/ui/check_box.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/image_list.h"
#include "platform/ui/label.h"
#include "platform/ui/list_box.h"
#include "platform/ui/page_control.h"
#include "platform/ui/string_grid.h"

namespace qb {

class TWizardDialog : public ui::TForm {
 public:
  explicit TWizardDialog(ui::TComponent* Owner = nullptr);
  ~TWizardDialog() override;

  void FormShow(TObject* Sender);
  void FormHide(TObject* Sender);
  void UpdateSteps();
  void UpdateBtn(TObject* Sender);
  void NextBtnClick(TObject* Sender);
  void PrevBtnClick(TObject* Sender);
  void EdExit(TObject* Sender);
  void URLEdExit(TObject* Sender);
  void FileCBDropDown(TObject* Sender);
  void FoldersCBDropDown(TObject* Sender);

  // The collection rows of page 1: the calendars first, then the address books.
  int FolderRowCount() const { return static_cast<int>(FRows.size()); }
  // The drop-down list of a row (from 1).
  ui::TComboBox* FolderCombo(int Row) const { return FRows.at(static_cast<size_t>(Row - 1)).Combo; }
  // Whether a search for the server URL is running.
  bool SearchingURL() const { return FURLSearch != nullptr; }

  ui::TListBox* StepsLB;
  ui::TButton* PrevBtn;
  ui::TButton* NextBtn;
  ui::TButton* CancelBtn;
  ui::TPageControl* PageControl1;
  ui::TTabSheet* Page0;
  ui::TLabel* Label2;
  ui::TLabel* Label1;
  ui::TLabel* Label3;
  ui::TEdit* LoginEd;
  ui::TLabel* Label4;
  ui::TEdit* PasswordEd;
  ui::TLabel* Label5;
  ui::TEdit* URLEd;
  ui::TLabel* Label6;
  ui::TLabel* Label9;
  ui::TComboBox* FileCB;
  ui::TTabSheet* Page1;
  ui::TLabel* Label7;
  ui::TLabel* Label8;
  ui::TLabel* Label13;
  ui::TStringGrid* FoldersSG;
  ui::TTabSheet* Page2;
  ui::TLabel* Label10;
  ui::TLabel* Label11;
  ui::TEdit* NameEd;
  ui::TLabel* Label12;
  ui::TComboBox* IntervalCB;
  ui::TCheckBox* SyncNowCB;
  ui::TImageList* ImageList1;
  ui::TImageList* ItemsIL;

 private:
  // One row of page 1: a collection of the server as it was listed, and its drop-down list.
  struct TFolderRow {
    bool AddrBook = false;
    std::string Key;  // the collection key (CollectionNameFromURL)
    std::string Name;
    bool Events = false, Tasks = false;  // what a calendar collection holds
    ui::TComboBox* Combo = nullptr;
  };
  // The folder a row chose, kept by the row's kind and collection key while the folder tree is
  // loaded again.
  struct TKeptChoice {
    bool AddrBook;
    std::string Key;
    std::string FolderID;
  };

  void ConnectAccount();
  void FillFolderRows();
  void ChooseFolder(TFolderRow& Row, bool& CalendarUsed, bool& TasksUsed, bool& ContactsUsed);
  void KeepFolderChoices();
  void FreeFolderRows();
  bool FolderInUse(const TFolder* Folder, const ui::TComboBox* Except) const;
  void CreateSyncProfile();
  void DetectURL();

  std::string OutlProfileName;
  TStringList OutlProfiles;
  std::unique_ptr<TCDCalendar> FCalendar;
  std::unique_ptr<TCDAddressbook> FAddrBook;
  std::unique_ptr<TMsgStore> FMsgStore;
  std::unique_ptr<TFolderList> FFolders;
  std::shared_ptr<mapi::IMAPISession> FSession;
  TStringList FCalFolderStringList;
  TStringList FContFolderStringList;
  std::vector<TFolderRow> FRows;  // grid row r is FRows[r - 1]
  std::vector<TKeptChoice> FKeptChoices;
  std::unique_ptr<TSyncURLSearch> FURLSearch;
  // The name of the profile this wizard saved; '' before its first Finish.
  std::string FSavedName;
};

// Shows the wizard modally; true when it closed with OK, which it does only once it created a
// profile.
bool ExecuteWizard();

// The log "Wizard", created on first use and kept for the life of the module, and a line of it.
TLog& WizardLogFile();
void WizardLog(const std::string& Text);

}  // namespace qb
