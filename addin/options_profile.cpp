#include "addin/options.h"

#include "addin/folder_combo.h"
#include "addin/guarded_handler.h"
#include "addin/profile_naming.h"
#include "addin/profile_store.h"
#include "addin/status_shown.h"
#include "caldav/caldav_client.h"
#include "carddav/addressbook.h"
#include "foundation/lang.h"
#include "sync/collection_mapping.h"
#include "sync/sync_state.h"

namespace qb {

namespace {

// Writes the mappings shown into the profile's lines. A line keeps its item state only while it
// names the same collection and the same folder as before; a collection given another folder
// starts again as a first run, and the other collections keep their state.
void StoreMappings(TSyncInfoTextList& Entries, TStringList& Lines) {
  TSyncInfoTextList former;
  former.LoadFromStrings(Lines);
  std::vector<std::shared_ptr<TObject>> states;
  for (int i = 0; i < Lines.Count(); ++i) states.push_back(Lines.Objects(i));
  Entries.StoreToStrings(Lines);
  for (int i = 0; i < Entries.Count(); ++i) {
    for (int j = 0; j < former.Count(); ++j) {
      const TSyncInfoText* before = former.Get(j);
      if (!states[static_cast<size_t>(j)] || before->idCDRecord != Entries.Get(i)->idCDRecord ||
          before->idOutlRecord != Entries.Get(i)->idOutlRecord)
        continue;
      Lines.SetObject(i, std::move(states[static_cast<size_t>(j)]));
      break;
    }
  }
}

}  // namespace

ui::TComboBox* TOptionsDialog::FolderCombo(int Row) const {
  return Row >= 1 && Row <= static_cast<int>(FFolderCombos.size()) ? FFolderCombos[static_cast<size_t>(Row - 1)]
                                                                     : nullptr;
}

void TOptionsDialog::LoadSelectedSync() {
  ui::TVirtualNode* node = ContentsVT->FocusedNode();
  if (!node) return;
  FSelectedSyncParams = std::any_cast<TSyncParams*>(node->Data);
  const TSyncParams& params = *FSelectedSyncParams;
  NameEd->SetText(params.Name);
  LoginEd->SetText(params.Login);
  PasswordEd->SetText(params.Password);
  FileEd->SetText(params.FileName);
  URLEd->SetText(params.URL);
  IntervalCB->SetItemIndex(NearestIntervalIndex(params.Interval));
  FCalSyncInfo->LoadFromStrings(params.CalendarsSyncInfo);
  FContSyncInfo->LoadFromStrings(params.AddrBooksSyncInfo);

  try {
    OpenSelectedStore();
  } catch (...) {
    // The mapping still shows, with nothing to choose but "not synchronised"; unless the user
    // changes a choice it is stored as it was.
    FFolders = std::make_unique<TFolderList>();
    FCalFolderStringList.Clear();
    FContFolderStringList.Clear();
    FCalFolderStringList.Add(GetLangStr(415));
    FContFolderStringList.Add(GetLangStr(415));
    FillFoldersGrid();
    FSyncInfoChanged = false;
    throw;
  }
  FillFoldersGrid();
  FSyncInfoChanged = false;
}

void TOptionsDialog::OpenSelectedStore() {
  // The lists point into the tree that goes with the former store.
  FreeFolderCombos();
  FCalFolderStringList.Clear();
  FContFolderStringList.Clear();
  FFolders = std::make_unique<TFolderList>();
  FMsgStore.reset();
  FMsgStore = OpenProfileStore(FSelectedSyncParams->FileName, FSelectedSyncParams->ProfileName, FSession);
  FFolders->Load(FMsgStore.get(), true);
  LoadFolderStrings(*FFolders, FCalFolderStringList, kCalendarFolderMask);
  LoadFolderStrings(*FFolders, FContFolderStringList, kContactFolderMask);
}

void TOptionsDialog::FreeFolderCombos() {
  for (ui::TComboBox* combo : FFolderCombos) delete combo;
  FFolderCombos.clear();
}

void TOptionsDialog::FillFoldersGrid() {
  FSetParams = true;
  FreeFolderCombos();
  const int rows = FCalSyncInfo->Count() + FContSyncInfo->Count();
  FoldersSG->SetRowCount(rows > 0 ? rows + 1 : 2);
  FoldersSG->SetCells(0, 1, "");
  for (int i = 0; i < rows; ++i) {
    const bool addrBook = i >= FCalSyncInfo->Count();
    const TSyncInfoText* entry = addrBook ? FContSyncInfo->Get(i - FCalSyncInfo->Count()) : FCalSyncInfo->Get(i);
    auto* combo = NewFolderComboBox(this, SyncTS, ItemsIL);
    combo->Name = "FolderCB" + std::to_string(i + 1);
    combo->Items().Assign(addrBook ? FContFolderStringList : FCalFolderStringList);
    SelectFolder(*combo, FFolders->FindFolder(entry->idOutlRecord));
    combo->OnChange = Guarded([this](TObject* s) { FolderComboChange(s); });
    FoldersSG->SetCells(0, i + 1, entry->Text);
    FoldersSG->SetCellControl(1, i + 1, combo);
    FFolderCombos.push_back(combo);
  }
  FSetParams = false;
}

void TOptionsDialog::FolderComboChange(TObject* Sender) {
  if (!FSetParams) FSyncInfoChanged = true;
}

// The rows' choices into the mapping entries shown (calendar entries first).
void TOptionsDialog::TakeFolderChoices() {
  for (size_t i = 0; i < FFolderCombos.size(); ++i) {
    const int row = static_cast<int>(i);
    TSyncInfoText* entry =
        row < FCalSyncInfo->Count() ? FCalSyncInfo->Get(row) : FContSyncInfo->Get(row - FCalSyncInfo->Count());
    entry->idOutlRecord = ChosenFolderID(*FFolderCombos[i]);
  }
}

bool TOptionsDialog::StoreSelectedSync() {
  if (!FSelectedSyncParams || !ContentsVT->FocusedNode()) return true;
  TSyncParams& params = *FSelectedSyncParams;
  // The list keeps the name the profile was loaded under: saving it removes that file when the
  // name changed.
  params.Name = NameEd->Text();
  params.Login = LoginEd->Text();
  params.Password = PasswordEd->Text();
  // A language whose list lacks the profile's interval shows no choice: the interval stays.
  if (IntervalCB->ItemIndex() >= 0) params.Interval = SyncIntervalAt(IntervalCB->ItemIndex());
  // Only a change of the folders makes the mappings the window's to write: otherwise saving
  // leaves them, and the item states a run recorded meanwhile, as the file has them.
  if (FSyncInfoChanged) {
    TakeFolderChoices();
    StoreMappings(*FCalSyncInfo, params.CalendarsSyncInfo);
    StoreMappings(*FContSyncInfo, params.AddrBooksSyncInfo);
    params.MappingsEdited = true;
  }
  return true;
}

// Brings the shown mapping in line with the server's collections, with the account as edited.
// The refreshed entries reach the profile only together with a later change of a folder choice.
void TOptionsDialog::RefreshBtnClick(TObject* Sender) {
  if (!FSelectedSyncParams) return;
  // A choice changed before is kept through the refresh.
  if (FSyncInfoChanged) TakeFolderChoices();
  try {
    TStatusTextShown status(GetLangStr(421));
    RefreshCalendars();
    RefreshAddrBooks();
  } catch (...) {
    // The grid shows the entries as far as they were refreshed.
    FillFoldersGrid();
    throw;
  }
  FillFoldersGrid();
}

void TOptionsDialog::RefreshCalendars() {
  TCDCalendar calendar;
  calendar.SetBaseURL(URLEd->Text());
  calendar.SetUserName(LoginEd->Text());
  calendar.SetPassword(PasswordEd->Text());
  calendar.GetCalendars();
  for (int i = FCalSyncInfo->Count() - 1; i >= 0; --i)
    if (IndexOfCalendar(calendar, FCalSyncInfo->Get(i)->idCDRecord) < 0) FCalSyncInfo->Delete(i);
  for (const auto& collection : calendar.Calendars()) {
    const std::string key = CollectionNameFromURL(collection->URL());
    const int index = FCalSyncInfo->IndexOfSyncInfo(key, false);
    if (index >= 0)
      FCalSyncInfo->Get(index)->Text = collection->Name();
    else
      FCalSyncInfo->Add("", key, collection->Name());
  }
}

void TOptionsDialog::RefreshAddrBooks() {
  TCDAddressbook addrBook;
  addrBook.SetBaseURL(URLEd->Text());
  addrBook.SetUserName(LoginEd->Text());
  addrBook.SetPassword(PasswordEd->Text());
  const TStringList& books = addrBook.GetAddressbooks();
  for (int i = FContSyncInfo->Count() - 1; i >= 0; --i)
    if (IndexOfAddrBook(addrBook, FContSyncInfo->Get(i)->idCDRecord) < 0) FContSyncInfo->Delete(i);
  for (int i = 0; i < books.Count(); ++i) {
    const std::string key = CollectionNameFromURL(books.Strings(i));
    const int index = FContSyncInfo->IndexOfSyncInfo(key, false);
    if (index >= 0)
      FContSyncInfo->Get(index)->Text = books.Names(i);
    else
      FContSyncInfo->Add("", key, books.Names(i));
  }
}

}  // namespace qb
