/*
 * Turns a folder tree into a string list filtered by a bit mask of default item types, with each
 * entry indented by depth and aliasing its TFolder, and maps an entry back to its folder.
 */
#include "addin/fill_folder_list.h"

namespace qb {

void FillFolderList(const TFolderList& Folders, TStringList& List, TOutlookItemTypes TypeMask) {
  List.BeginUpdate();
  List.Clear();
  for (int i = 1; i < Folders.Count(); ++i) {
    TFolder* folder = Folders[i];
    const unsigned type = folder->DefaultItemType();
    // Type 4 passes mask 48 because 1<<4 = 16 is set in it; types above 15 never pass.
    if (type > 15 || (TypeMask & (1u << type)) == 0) continue;
    // An alias without ownership: the list only points at the folder.
    List.AddObject(FolderIndent(*folder) + folder->Name(), std::shared_ptr<TObject>(std::shared_ptr<TObject>(), folder));
  }
  List.EndUpdate();
}

std::string FolderIndent(const TFolder& Folder) {
  const TFolder* parent = Folder.Parent();
  if (!parent || !parent->Parent()) return "";
  return FolderIndent(*parent) + "    ";
}

TFolder* FolderOfEntry(const TStringList& List, int Index) {
  if (Index < 0 || Index >= List.Count()) return nullptr;
  return dynamic_cast<TFolder*>(List.Objects(Index).get());
}

}  // namespace qb
