#pragma once
// The drop-down lists of Outlook folders that the folders dialog, the wizard and the options
// window show: each entry a folder's name, indented by its depth, with the folder as its object.

#include <string>

#include "outlook_store/folders.h"
#include "platform/rtl/string_list.h"

namespace qb {

// Folders of these default item types (bits of TOutlookItemType, ItemTypeBit).
inline constexpr TOutlookItemTypes kCalendarFolderMask = ItemTypeBit(itAppointment) | ItemTypeBit(itTask);  // 48
inline constexpr TOutlookItemTypes kContactFolderMask = ItemTypeBit(itContact) | ItemTypeBit(itDistList);  // 12
inline constexpr TOutlookItemTypes kAnyFolderMask = kCalendarFolderMask | kContactFolderMask;              // 60

// Replaces List by the folders of Folders whose default item type is in TypeMask, in the tree's
// order, the store's top folder left out: FolderIndent + name, the TFolder as the entry's object
// (not owned: the folders stay Folders').
void FillFolderList(const TFolderList& Folders, TStringList& List, TOutlookItemTypes TypeMask);

// '' for a folder just below the top folder; four blanks more for each level further down.
std::string FolderIndent(const TFolder& Folder);

// The folder an entry of such a list stands for; null for an entry without one.
TFolder* FolderOfEntry(const TStringList& List, int Index);

}  // namespace qb
