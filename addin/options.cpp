/*
 * Runs the options window on a private TSyncParamsList copy. FormShow loads the copy and builds
 * the tree, and focus changes store and load the profile page. OK checks the names, then applies
 * the language, the deletions and the save, and FormHide tears everything down. Tree nodes carry
 * either a page or a profile pointer in Data, and profile nodes point into the private copy, so
 * the copy must outlive them.
 */
#include "addin/options.h"

#include <unistd.h>

#include <algorithm>

#include "addin/module_start.h"
#include "addin/profile_naming.h"
#include "addin/profile_store.h"
#include "addin/wizard.h"
#include "foundation/data_dir.h"
#include "foundation/lang.h"
#include "foundation/product.h"
#include "foundation/start_up.h"
#include "platform/rtl/text.h"
#include "platform/ui/text_metrics.h"
#include "platform/win/shell.h"

namespace qb {

namespace {

// A language entry's object: its index in LanguageList.
struct TLanguageIndex : TObject {
  explicit TLanguageIndex(int Index) : Index(Index) {}
  int Index;
};

// A function-local static, empty until SetLanguageChangedHandler assigns one; OK calls it only
// when it is set.
std::function<void()>& LanguageChangedHandler() {
  static std::function<void()> handler;
  return handler;
}

ui::TTabSheet* PageOf(const ui::TVirtualNode* node) {
  // The pointer form of any_cast yields null when Data holds another type, which tells page nodes
  // from profile nodes.
  const auto* page = node ? std::any_cast<ui::TTabSheet*>(&node->Data) : nullptr;
  return page ? *page : nullptr;
}

TSyncParams* ProfileOf(const ui::TVirtualNode* node) {
  const auto* params = node ? std::any_cast<TSyncParams*>(&node->Data) : nullptr;
  return params ? *params : nullptr;
}

}  // namespace

void SetLanguageChangedHandler(std::function<void()> Handler) { LanguageChangedHandler() = std::move(Handler); }

void TOptionsDialog::FormShow(TObject* Sender) {
  // False, as StartSyncProfiles passes its AutoRunSync, so this copy plans no automatic runs.
  FSyncParamsList = std::make_unique<TSyncParamsList>(false);
  TranslateForm(*this);
  NoticeLab->SetCaption(std::string(ProductName) + " " + ProductVersion + "\r" + GetLangStr(510));

  LanguageCB->Items().Clear();
  for (int i = 0; i < static_cast<int>(LanguageList().size()); ++i)
    LanguageCB->Items().AddObject(LanguageList()[static_cast<size_t>(i)].Name, std::make_shared<TLanguageIndex>(i));
  for (int i = 0; i < LanguageCB->Items().Count(); ++i)
    if (LanguageCB->Items().ObjectAs<TLanguageIndex>(i)->Index == CurrentLanguage()) LanguageCB->SetItemIndex(i);

  FoldersSG->SetCells(0, 0, GetLangStr(413));
  FoldersSG->SetCells(1, 0, GetLangStr(414));
  FFolders = std::make_unique<TFolderList>();
  FCalSyncInfo = std::make_unique<TSyncInfoTextList>();
  FContSyncInfo = std::make_unique<TSyncInfoTextList>();
  FSyncParamsList->Load(DataDir());

  ContentsVT->Clear();
  ContentsVT->SetDefaultNodeHeight(ui::TextHeight(ContentsVT->Font()) + 5);
  ui::TVirtualNode* focus = nullptr;
  // Profiles hang only under Page1. With FSyncIndex 1 and three profiles, the second profile node
  // takes focus; -1 or an index past the end falls back to the first node, the General page.
  for (ui::TTabSheet* page : {Page0, Page1, Page2}) {
    ui::TVirtualNode* node = ContentsVT->AddChild(nullptr, page);
    if (page != Page1) continue;
    for (int i = 0; i < FSyncParamsList->Count(); ++i) {
      ui::TVirtualNode* child = ContentsVT->AddChild(node, FSyncParamsList->SyncParams(i));
      if (i == FSyncIndex) focus = child;
    }
  }
  ContentsVT->FullExpand();
  if (!focus) focus = ContentsVT->GetFirst();
  ContentsVT->SetFocusedNode(focus);
  ContentsVT->SetSelected(focus, true);
}

void TOptionsDialog::FormHide(TObject* Sender) {
  // The combos and the tree's nodes go before the list whose profiles they point at, and the
  // message store is freed before the session is logged off.
  FreeFolderCombos();
  FSelectedSyncParams = nullptr;
  ContentsVT->Clear();
  FCalSyncInfo.reset();
  FContSyncInfo.reset();
  FSyncParamsList.reset();
  FCalFolderStringList.Clear();
  FContFolderStringList.Clear();
  FFolders.reset();
  FMsgStore.reset();
  LogoffSession(FSession);
}

std::string TOptionsDialog::ContentsVTGetText(ui::TVirtualNode* Node) const {
  if (const TSyncParams* params = ProfileOf(Node)) return params->Name;
  const ui::TTabSheet* page = PageOf(Node);
  return page ? page->Caption() : std::string();
}

bool TOptionsDialog::ContentsVTCollapsing(ui::TVirtualNode* Node) { return false; }

bool TOptionsDialog::ContentsVTFocusChanging(ui::TVirtualNode* OldNode, ui::TVirtualNode* NewNode) {
  // Leaving a profile node first stores its page and passes that result back; leaving a page node
  // returns true.
  return ProfileOf(OldNode) ? StoreSelectedSync() : true;
}

void TOptionsDialog::ContentsVTFocusChanged(ui::TVirtualNode* Node) {
  if (ui::TTabSheet* page = PageOf(Node)) {
    PageControl1->SetActivePage(page);
  } else if (ProfileOf(Node)) {
    PageControl1->SetActivePage(SyncTS);
    LoadSelectedSync();
  }
}

ui::TVirtualNode* TOptionsDialog::ProfileNode(const std::string& Name) const {
  for (ui::TVirtualNode* node = ContentsVT->GetFirst(); node; node = ContentsVT->GetNext(node))
    if (const TSyncParams* params = ProfileOf(node); params && params->Name == Name) return node;
  return nullptr;
}

// Before anything is applied, every name must be able to name its file: none that cannot be a
// file name, and none that another profile of the window, or one the wizard added meanwhile,
// has.
void TOptionsDialog::CheckProfileNames() const {
  TSyncParamsList& global = *SyncParamsList;
  for (int i = 0; i < FSyncParamsList->Count(); ++i) {
    const TSyncParams* params = FSyncParamsList->SyncParams(i);
    CheckSyncName(params->Name, *FSyncParamsList, params);
    for (int j = 0; j < global.Count(); ++j) {
      const std::string& added = global.Strings(j);
      // Strings holds the names the profiles were loaded under, so a global name found there or
      // among the deleted names was known when the window opened; any other name is one the wizard
      // added. With "Work" added meanwhile, a profile here named "Work" raises text 424.
      const bool known = FSyncParamsList->IndexOf(added) >= 0 ||
                         std::find(FDeletedNames.begin(), FDeletedNames.end(), added) != FDeletedNames.end();
      if (!known && SameText(added, params->Name)) throw ESyncParamsError(FormatLangStr(424, {params->Name}));
    }
  }
}

void TOptionsDialog::OKBtnClick(TObject* Sender) {
  StoreSelectedSync();
  // A raise here leaves before the language, the files and the global list change, and before
  // SetModalResult.
  CheckProfileNames();
  if (LanguageCB->ItemIndex() >= 0) {
    const int language = LanguageCB->Items().ObjectAs<TLanguageIndex>(LanguageCB->ItemIndex())->Index;
    if (language != CurrentLanguage()) {
      SetLanguage(language);
      if (LanguageChangedHandler()) LanguageChangedHandler()();
    }
  }
  // Deleted files go before Save, so deleting "A" and renaming "B" to "A" still leaves the freshly
  // written A.ini.
  for (const std::string& name : FDeletedNames) ::unlink((DataDir() + name + ".ini").c_str());
  FDeletedNames.clear();
  FSyncParamsList->Save();
  SyncParamsList->Load(DataDir());
  SetModalResult(ui::mrOk);
}

void TOptionsDialog::DelSyncBtnClick(TObject* Sender) {
  if (!FSelectedSyncParams) return;
  // Any answer but Yes leaves everything as it was.
  if (ShowMessageBox(GetLangStr(507), GetLangStr(82), win::MB_ICONQUESTION | win::MB_YESNO) != win::IDYES) return;
  ui::TVirtualNode* node = ContentsVT->FocusedNode();
  const int index = FSyncParamsList->IndexOfObject(FSelectedSyncParams);
  // The file to delete on OK is the one the profile was loaded from, whatever its name was
  // edited to meanwhile.
  FDeletedNames.push_back(FSyncParamsList->Strings(index));
  FSelectedSyncParams = nullptr;
  FreeFolderCombos();
  // Focus moves to the parent page node, or else to the previous node, before this node is
  // deleted; the tree node, which points at this profile, goes before the profile itself.
  ui::TVirtualNode* next = ContentsVT->NodeParent(node);
  if (!next) next = ContentsVT->GetPrevious(node);
  ContentsVT->SetFocusedNode(next);
  ContentsVT->DeleteNode(node);
  FSyncParamsList->Delete(index);
  ContentsVT->SetSelected(ContentsVT->FocusedNode(), true);
}

void TOptionsDialog::AddSyncBtnClick(TObject* Sender) { ExecuteWizard(); }

void TOptionsDialog::LinkClick(TObject* Sender) {
  // The clicked label's Hint holds what OpenDocument opens; an empty Hint or a sender that is not
  // a label does nothing.
  const auto* label = dynamic_cast<const ui::TLabel*>(static_cast<TObject*>(Sender));
  if (label && !label->Hint().empty()) OpenDocument(label->Hint());
}

bool ExecuteOptionsDialog(int SyncIndex) {
  TOptionsDialog dialog(SyncIndex);
  return dialog.ShowModal() == ui::mrOk;
}

}  // namespace qb
