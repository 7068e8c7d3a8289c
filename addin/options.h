#pragma once
// The options window: the language, the profiles (name, login, password, interval and the
// folder of each mapped collection) and the list of profiles itself (add through the wizard,
// delete). A tree on the left chooses the page: General (language), Synchronisations (one child
// per profile, which shows the profile page) and About.
//
// It works on a private copy of the profiles, loaded from their files when it opens. OK applies
// the language, writes the copy back to the files (a renamed profile's former file goes, a
// deleted profile's file too) and has the global list load them again; Cancel discards all but
// what the wizard saved meanwhile.
//
// Where the parts live: the form and its layout in options_form.cpp, the tree, the pages and OK
// in options.cpp, the profile page in options_profile.cpp.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/sync_params_list.h"
#include "outlook_store/folders.h"
#include "platform/mapi/mapi_interfaces.h"
#include "platform/ui/button.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/image_list.h"
#include "platform/ui/label.h"
#include "platform/ui/page_control.h"
#include "platform/ui/string_grid.h"
#include "platform/ui/virtual_tree.h"
#include "sync/sync_info_text.h"

namespace qb {

class TOptionsDialog : public ui::TForm {
 public:
  // SyncIndex: the profile whose page shows first (its index in the profile files' order), -1
  // for the General page.
  explicit TOptionsDialog(int SyncIndex, ui::TComponent* Owner = nullptr);
  ~TOptionsDialog() override;

  void FormShow(TObject* Sender);
  void FormHide(TObject* Sender);
  std::string ContentsVTGetText(ui::TVirtualNode* Node) const;
  bool ContentsVTCollapsing(ui::TVirtualNode* Node);
  bool ContentsVTFocusChanging(ui::TVirtualNode* OldNode, ui::TVirtualNode* NewNode);
  void ContentsVTFocusChanged(ui::TVirtualNode* Node);
  void OKBtnClick(TObject* Sender);
  void RefreshBtnClick(TObject* Sender);
  void DelSyncBtnClick(TObject* Sender);
  void AddSyncBtnClick(TObject* Sender);
  void LinkClick(TObject* Sender);
  void FolderComboChange(TObject* Sender);

  // The profile shown on the profile page, null for none.
  TSyncParams* SelectedSyncParams() const { return FSelectedSyncParams; }
  // The private copy of the profiles.
  const TSyncParamsList& Profiles() const { return *FSyncParamsList; }
  // The drop-down list of a grid row (from 1), null for none.
  ui::TComboBox* FolderCombo(int Row) const;
  // A node of the tree: the page nodes, then under the Synchronisations node one per profile.
  ui::TVirtualNode* ProfileNode(const std::string& Name) const;

  ui::TVirtualStringTree* ContentsVT;
  ui::TButton* OKBtn;
  ui::TButton* CancelBtn;
  ui::TPageControl* PageControl1;
  ui::TTabSheet* Page0;
  ui::TLabel* Label7;
  ui::TComboBox* LanguageCB;
  ui::TTabSheet* Page1;
  ui::TLabel* Label23;
  ui::TButton* AddSyncBtn;
  ui::TTabSheet* Page2;
  ui::TLabel* NoticeLab;
  ui::TLabel* WebLinkLab;
  ui::TLabel* MailLinkLab;
  ui::TTabSheet* SyncTS;
  ui::TLabel* Label2;
  ui::TEdit* NameEd;
  ui::TLabel* Label3;
  ui::TEdit* LoginEd;
  ui::TLabel* Label4;
  ui::TEdit* PasswordEd;
  ui::TLabel* Label5;
  ui::TEdit* URLEd;
  ui::TLabel* Label9;
  ui::TEdit* FileEd;
  ui::TLabel* Label1;
  ui::TStringGrid* FoldersSG;
  ui::TButton* RefreshBtn;
  ui::TLabel* Label12;
  ui::TComboBox* IntervalCB;
  ui::TButton* DelSyncBtn;
  ui::TImageList* ItemsIL;

 private:
  void LoadSelectedSync();
  void OpenSelectedStore();
  bool StoreSelectedSync();
  void TakeFolderChoices();
  void FillFoldersGrid();
  void FreeFolderCombos();
  void RefreshCalendars();
  void RefreshAddrBooks();
  void CheckProfileNames() const;

  std::unique_ptr<TSyncParamsList> FSyncParamsList;
  int FSyncIndex;
  TSyncParams* FSelectedSyncParams = nullptr;
  std::unique_ptr<TMsgStore> FMsgStore;
  std::unique_ptr<TFolderList> FFolders;
  std::shared_ptr<mapi::IMAPISession> FSession;
  TStringList FCalFolderStringList;
  TStringList FContFolderStringList;
  std::unique_ptr<TSyncInfoTextList> FCalSyncInfo;
  std::unique_ptr<TSyncInfoTextList> FContSyncInfo;
  bool FSyncInfoChanged = false;
  bool FSetParams = false;
  std::vector<ui::TComboBox*> FFolderCombos;  // by grid row - 1
  // The names under which the profiles deleted in this window were loaded: their files go on OK.
  std::vector<std::string> FDeletedNames;
};

// Shows the options window modally with the page of profile SyncIndex (-1: the General page);
// true when it closed with OK.
bool ExecuteOptionsDialog(int SyncIndex);

// Called on the user-interface thread whenever the options window switched the language, from
// whichever command it was opened: what stays open (the add-in's ribbon and command bar)
// translates itself again there.
void SetLanguageChangedHandler(std::function<void()> Handler);

}  // namespace qb
