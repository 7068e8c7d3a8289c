/*
 * Builds the folders dialog in code, then on each show fills one grid row per collection of
 * whichever client was given, each with a drop-down preset from the collection's first mapping.
 * Row r stands for collection r - 1 throughout, in the client's order. The mapping list is written
 * only in OKBtnClick, which runs before the modal loop ends with mrOk. Hiding frees the shared
 * folder list.
 */
#include "addin/folders_dialog.h"

#include "addin/fill_folder_list.h"
#include "caldav/caldav_client.h"
#include "carddav/addressbook.h"
#include "foundation/lang.h"
#include "sync/sync_state.h"

namespace qb {
namespace {

constexpr int kColumnWidth = 178;
constexpr int kRowHeight = 21;

// Unlike the Place of form_layout.h, this one sets no Tag and always parents the control to the
// form itself.
template <typename T>
T* Place(ui::TForm* form, const char* name, int left, int top, int width, int height) {
  auto* control = new T(form);
  control->Name = name;
  control->SetParent(form);
  control->SetBounds(left, top, width, height);
  return control;
}

// The first mapping of the collection; -1 when none.
int FirstMapping(const TSyncInfoTextList& SyncInfo, const std::string& Key) {
  for (int i = 0; i < SyncInfo.Count(); ++i)
    if (SyncInfo[i]->idCDRecord == Key) return i;
  return -1;
}

}  // namespace

TFoldersDialog::TFoldersDialog(TCDCalendar* Calendar, TCDAddressbook* AddrBook, TFolderList& Folders,
                               TSyncInfoTextList& SyncInfo)
    : FCalendar(Calendar), FFolders(Folders), FSyncInfo(SyncInfo), FAddrBook(AddrBook) {
  Name = "FoldersDialog";
  Tag = -402;
  SetClientSize(378, 329);
  BorderStyle = ui::TBorderStyle::bsDialog;
  Position = ui::TPosition::poScreenCenter;

  // The explanation is longer than one line in every language.
  Label1 = Place<ui::TLabel>(this, "Label1", 8, 8, 361, 33);
  Label1->SetAutoSize(false);
  Label1->SetWordWrap(true);
  Label1->Tag = -412;

  FoldersSG = Place<ui::TStringGrid>(this, "FoldersSG", 8, 40, 361, 249);
  FoldersSG->SetColCount(2);
  FoldersSG->SetFixedCols(0);
  FoldersSG->SetFixedRows(1);
  FoldersSG->SetDefaultRowHeight(kRowHeight);
  FoldersSG->SetColWidths(0, kColumnWidth);
  FoldersSG->SetColWidths(1, kColumnWidth);

  OKBtn = Place<ui::TButton>(this, "OKBtn", 200, 296, 75, 21);
  OKBtn->Tag = -10;
  OKBtn->SetCaption("OK");
  OKBtn->SetDefault(true);
  OKBtn->ModalResult = ui::mrOk;
  OKBtn->OnClick = [this](TObject* sender) { OKBtnClick(sender); };

  CancelBtn = Place<ui::TButton>(this, "CancelBtn", 288, 296, 75, 21);
  CancelBtn->Tag = -11;
  CancelBtn->SetCaption("Cancel");
  CancelBtn->SetCancel(true);
  CancelBtn->ModalResult = ui::mrNo;

  OnShow = [this](TObject* sender) { FormShow(sender); };
  OnHide = [this](TObject* sender) { FormHide(sender); };
}

int TFoldersDialog::CollectionCount() const {
  // A calendar client wins when both are given; neither gives 0 rows.
  if (FCalendar) return static_cast<int>(FCalendar->Calendars().size());
  return FAddrBook ? FAddrBook->Addressbooks().Count() : 0;
}

std::string TFoldersDialog::CollectionName(int Index) const {
  // Index must lie in 0 to CollectionCount() - 1.
  if (FCalendar) return FCalendar->Calendars()[static_cast<size_t>(Index)]->Name();
  return FAddrBook->Addressbooks().Names(Index);
}

std::string TFoldersDialog::CollectionKey(int Index) const {
  if (FCalendar) return CollectionNameFromURL(FCalendar->Calendars()[static_cast<size_t>(Index)]->URL());
  // The whole "name=URL" line: it ends with the URL, so its last segment is the URL's.
  return CollectionNameFromURL(FAddrBook->Addressbooks().Strings(Index));
}

ui::TComboBox* TFoldersDialog::RowCombo(int Row) const {
  if (Row < 1 || Row >= FoldersSG->RowCount()) return nullptr;
  // Also null for a cell whose control is not a drop-down list.
  return dynamic_cast<ui::TComboBox*>(FoldersSG->CellControl(1, Row));
}

void TFoldersDialog::FormShow(TObject*) {
  FFolderStringList = std::make_unique<TStringList>();
  TranslateForm(*this);
  FoldersSG->SetCells(0, 0, GetLangStr(413));
  FoldersSG->SetCells(1, 0, GetLangStr(414));
  const int count = CollectionCount();
  // The extra row is the fixed header, so zero collections leave only the header.
  FoldersSG->SetRowCount(count + 1);
  FillFolderList(FFolders, *FFolderStringList, kAnyFolderMask);
  // Text 415 goes in front so entry 0 means no folder and every folder entry shifts down by one.
  FFolderStringList->Insert(0, GetLangStr(415));

  for (int r = 1; r <= count; ++r) {
    FoldersSG->SetCells(0, r, CollectionName(r - 1));
    auto* combo = new ui::TComboBox(this);
    combo->Name = "FolderCB" + std::to_string(r);
    combo->SetParent(this);
    // Each row's list is filled from the shared list, with the folders as objects.
    combo->Items().Assign(*FFolderStringList);
    // The folder of the collection's first mapping; none (entry 0) for a collection without
    // one or whose folder is gone. A folder the list does not offer selects nothing.
    const int mapping = FirstMapping(FSyncInfo, CollectionKey(r - 1));
    // FindFolder looks up the mapping's Outlook folder ID in the current tree.
    const TFolder* folder = mapping >= 0 ? FFolders.FindFolder(FSyncInfo[mapping]->idOutlRecord) : nullptr;
    combo->SetItemIndex(combo->Items().IndexOfObject(folder));
    FoldersSG->SetCellControl(1, r, combo);
  }
}

void TFoldersDialog::FormHide(TObject*) { FFolderStringList.reset(); }

void TFoldersDialog::OKBtnClick(TObject*) {
  // The list is rebuilt from scratch: with three collections it ends with exactly three entries in
  // row order, and earlier mappings of collections no longer listed are dropped.
  FSyncInfo.Clear();
  for (int r = 1; r < FoldersSG->RowCount(); ++r) {
    const ui::TComboBox* combo = RowCombo(r);
    const int chosen = combo ? combo->ItemIndex() : -1;
    // chosen > 0 rules out both -1 (no choice) and entry 0; each of these stores an empty folder
    // ID.
    const TFolder* folder = chosen > 0 ? FolderOfEntry(combo->Items(), chosen) : nullptr;
    FSyncInfo.Add(folder ? folder->FolderIDStr() : "", CollectionKey(r - 1), FoldersSG->Cells(0, r));
  }
}

bool ExecuteFoldersDialog(TCDCalendar* Calendar, TCDAddressbook* AddrBook, TFolderList& Folders,
                          TSyncInfoTextList& SyncInfo) {
  TFoldersDialog dialog(Calendar, AddrBook, Folders, SyncInfo);
  // Only mrOk yields true; Cancel gives mrNo.
  return dialog.ShowModal() == ui::mrOk;
}

}  // namespace qb
