#pragma once
// The drop-down lists of Outlook folders in the rows of the wizard's and the options window's
// grids: entry 0 is "not synchronised" (language text 415) without a folder, every other entry
// carries its TFolder as object; each entry shows the icon of its folder's kind.

#include <string>

#include "addin/fill_folder_list.h"
#include "outlook_store/folders.h"
#include "platform/rtl/string_list.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/image_list.h"

namespace qb {

// List := text 415, then the folders of Folders of the kinds of Mask (FillFolderList).
void LoadFolderStrings(const TFolderList& Folders, TStringList& List, TOutlookItemTypes Mask);

// A new drop-down list for a grid row, owned by Owner, on Parent, drawn with Images
// (dialog_icons.h): a fixed item height and each entry's folder icon.
ui::TComboBox* NewFolderComboBox(ui::TComponent* Owner, ui::TWinControl* Parent, ui::TImageList* Images);

// The folder chosen, null for entry 0 or no choice.
TFolder* ChosenFolder(const ui::TComboBox& Combo);
// Its FolderIDStr, empty for entry 0 or no choice.
std::string ChosenFolderID(const ui::TComboBox& Combo);
// Chooses the entry of Folder: entry 0 for null (a folder ID that is empty or that the tree no
// longer holds), none when the list does not show that folder.
void SelectFolder(ui::TComboBox& Combo, const TFolder* Folder);

}  // namespace qb
