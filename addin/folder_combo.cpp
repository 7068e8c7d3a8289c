/*
 * Creates and reads the grid rows' folder drop-downs, whose list is FillFolderList's entries with
 * text 415 inserted in front; every reader here relies on entry 0 having no folder.
 */
#include "addin/folder_combo.h"

#include "addin/dialog_icons.h"
#include "foundation/lang.h"

namespace qb {

void LoadFolderStrings(const TFolderList& Folders, TStringList& List, TOutlookItemTypes Mask) {
  FillFolderList(Folders, List, Mask);
  List.Insert(0, GetLangStr(415));
}

ui::TComboBox* NewFolderComboBox(ui::TComponent* Owner, ui::TWinControl* Parent, ui::TImageList* Images) {
  auto* combo = new ui::TComboBox(Owner);
  combo->SetParent(Parent);
  combo->SetImages(Images);
  combo->SetItemHeight(Images->Height());
  combo->OnGetItemIcon = [combo](int index) {
    // Entry 0 is settled by index alone; any other entry that is not a calendar or task folder,
    // including one without a folder, gets the contact icon.
    if (index == 0) return static_cast<int>(iiDoNotSync);
    const TFolder* folder = FolderOfEntry(combo->Items(), index);
    if (folder && folder->DefaultItemType() == itAppointment) return static_cast<int>(iiCalendarFolder);
    if (folder && folder->DefaultItemType() == itTask) return static_cast<int>(iiTaskFolder);
    return static_cast<int>(iiContactFolder);
  };
  return combo;
}

TFolder* ChosenFolder(const ui::TComboBox& Combo) { return FolderOfEntry(Combo.Items(), Combo.ItemIndex()); }

std::string ChosenFolderID(const ui::TComboBox& Combo) {
  const TFolder* folder = ChosenFolder(Combo);
  return folder ? folder->FolderIDStr() : std::string();
}

void SelectFolder(ui::TComboBox& Combo, const TFolder* Folder) {
  // Null picks entry 0; otherwise the scan from entry 1 keeps the last match, and -1 stays when
  // none matches.
  int index = Folder ? -1 : 0;
  for (int i = 1; Folder && i < Combo.Items().Count(); ++i)
    if (FolderOfEntry(Combo.Items(), i) == Folder) index = i;
  Combo.SetItemIndex(index);
}

}  // namespace qb
