#include "addin/wizard.h"

#include "addin/folder_combo.h"
#include "addin/guarded_handler.h"
#include "addin/profile_store.h"
#include "addin/status_shown.h"
#include "foundation/lang.h"
#include "sync/sync_state.h"

namespace qb {

void TWizardDialog::ConnectAccount() {
  // The rows' lists point into the folder tree that is about to be loaded again: their choices
  // are kept by collection and folder ID, and the lists go before the tree does.
  KeepFolderChoices();
  FreeFolderRows();
  FCalFolderStringList.Clear();
  FContFolderStringList.Clear();
  FFolders = std::make_unique<TFolderList>();
  FMsgStore.reset();
  WizardLog("");

  // Each connection starts from fresh clients: what a former one found (the home of its account,
  // the scheme its server took) belongs to the account and server it was made for.
  FCalendar = std::make_unique<TCDCalendar>();
  FAddrBook = std::make_unique<TCDAddressbook>();
  const auto log = [](TObject* Sender, const std::string& Text) { WizardLogFile().Add(Sender, Text); };
  FCalendar->OnLog = log;
  FCalendar->SetBaseURL(URLEd->Text());
  FCalendar->SetUserName(LoginEd->Text());
  FCalendar->SetPassword(PasswordEd->Text());
  FAddrBook->OnLog = log;
  FAddrBook->SetBaseURL(URLEd->Text());
  FAddrBook->SetUserName(LoginEd->Text());
  FAddrBook->SetPassword(PasswordEd->Text());

  TStatusTextShown status(GetLangStr(421));
  FMsgStore = OpenProfileStore(FileCB->Items().Strings(FileCB->ItemIndex()), OutlProfileName, FSession);
  FFolders->Load(FMsgStore.get(), true);
  LoadFolderStrings(*FFolders, FCalFolderStringList, kCalendarFolderMask);
  LoadFolderStrings(*FFolders, FContFolderStringList, kContactFolderMask);
  FCalendar->GetCalendars();
  FAddrBook->GetAddressbooks();
  FillFolderRows();
}

void TWizardDialog::FillFolderRows() {
  for (const auto& calendar : FCalendar->Calendars())
    FRows.push_back({false, CollectionNameFromURL(calendar->URL()), calendar->Name(), calendar->SupportVEVENT(),
                     calendar->SupportVTODO(), nullptr});
  const TStringList& books = FAddrBook->Addressbooks();
  for (int i = 0; i < books.Count(); ++i)
    FRows.push_back({true, CollectionNameFromURL(books.Strings(i)), books.Names(i), false, false, nullptr});

  FoldersSG->SetRowCount(FolderRowCount() + 1);
  for (int r = 1; r <= FolderRowCount(); ++r) {
    TFolderRow& row = FRows[static_cast<size_t>(r - 1)];
    row.Combo = NewFolderComboBox(this, Page1, ItemsIL);
    row.Combo->Name = "FolderCB" + std::to_string(r);
    row.Combo->Tag = r;
    row.Combo->Items().Assign(row.AddrBook ? FContFolderStringList : FCalFolderStringList);
    row.Combo->OnDropDown = Guarded([this](TObject* s) { FoldersCBDropDown(s); });
    FoldersSG->SetCells(0, r, row.Name);
    FoldersSG->SetCellControl(1, r, row.Combo);
  }

  // The choices of a former connection come back; they also count as used for the proposals,
  // so that no folder is proposed for a second collection.
  bool calendarUsed = false, tasksUsed = false, contactsUsed = false;
  std::vector<bool> kept(FRows.size(), false);
  for (size_t i = 0; i < FRows.size(); ++i) {
    for (const TKeptChoice& choice : FKeptChoices) {
      if (choice.AddrBook != FRows[i].AddrBook || choice.Key != FRows[i].Key) continue;
      const TFolder* folder = FFolders->FindFolder(choice.FolderID);
      SelectFolder(*FRows[i].Combo, folder);
      calendarUsed |= folder && folder == FFolders->FindDefaultFolder(olFolderCalendar);
      tasksUsed |= folder && folder == FFolders->FindDefaultFolder(olFolderTasks);
      contactsUsed |= folder && folder == FFolders->FindDefaultFolder(olFolderContacts);
      kept[i] = true;
    }
  }
  FKeptChoices.clear();
  for (size_t i = 0; i < FRows.size(); ++i)
    if (!kept[i]) ChooseFolder(FRows[i], calendarUsed, tasksUsed, contactsUsed);
}

// The proposal, in row order: the first collection of events goes to the Calendar folder; a
// later one that also holds tasks, or the first of tasks only, to the Tasks folder; the first
// address book to the Contacts folder; everything else to no folder.
void TWizardDialog::ChooseFolder(TFolderRow& Row, bool& CalendarUsed, bool& TasksUsed, bool& ContactsUsed) {
  TFolder* folder = nullptr;
  if (Row.AddrBook) {
    if (!ContactsUsed) {
      folder = FFolders->FindDefaultFolder(olFolderContacts);
      ContactsUsed = true;
    }
  } else if (Row.Events && !CalendarUsed) {
    folder = FFolders->FindDefaultFolder(olFolderCalendar);
    CalendarUsed = true;
  } else if (Row.Tasks && !TasksUsed) {
    folder = FFolders->FindDefaultFolder(olFolderTasks);
    TasksUsed = true;
  }
  SelectFolder(*Row.Combo, folder);
  // A default folder the store lacks, or that the list does not show: not synchronised.
  if (Row.Combo->ItemIndex() < 0) Row.Combo->SetItemIndex(0);
}

void TWizardDialog::KeepFolderChoices() {
  if (FRows.empty()) return;  // a failed connection kept them already
  FKeptChoices.clear();
  for (const TFolderRow& row : FRows) FKeptChoices.push_back({row.AddrBook, row.Key, ChosenFolderID(*row.Combo)});
}

void TWizardDialog::FreeFolderRows() {
  for (TFolderRow& row : FRows) delete row.Combo;
  FRows.clear();
  FoldersSG->SetRowCount(2);
  FoldersSG->SetCells(0, 1, "");
}

bool TWizardDialog::FolderInUse(const TFolder* Folder, const ui::TComboBox* Except) const {
  for (const TFolderRow& row : FRows)
    if (row.Combo != Except && row.Combo->ItemIndex() > 0 && ChosenFolder(*row.Combo) == Folder) return true;
  return false;
}

// Each time a row's list opens it offers the folders no other row has chosen, so that a folder
// goes to one collection at most.
void TWizardDialog::FoldersCBDropDown(TObject* Sender) {
  auto* combo = dynamic_cast<ui::TComboBox*>(Sender);
  if (!combo || combo->Tag < 1 || combo->Tag > FolderRowCount()) return;
  const std::string remembered = ChosenFolderID(*combo);
  const bool addrBook = FRows[static_cast<size_t>(combo->Tag - 1)].AddrBook;
  const TStringList& source = addrBook ? FContFolderStringList : FCalFolderStringList;
  TStringList entries;
  entries.Add(GetLangStr(415));
  int chosen = remembered.empty() ? 0 : -1;
  for (int i = 1; i < source.Count(); ++i) {
    const TFolder* folder = source.ObjectAs<TFolder>(i);
    if (!folder || FolderInUse(folder, combo)) continue;
    const int index = entries.AddObject(source.Strings(i), source.Objects(i));
    if (folder->FolderIDStr() == remembered) chosen = index;
  }
  combo->Items().Assign(entries);
  combo->SetItemIndex(chosen);
}

}  // namespace qb
