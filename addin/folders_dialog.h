#pragma once
// The folders dialog: which Outlook folder each collection the server lists goes to. One row per
// collection of the client (calendars and task lists, or address books), each with a drop-down
// list of the store's calendar, task and contact folders after a first entry that means "not
// synchronised". OK rewrites the whole mapping list from the rows, one entry per listed
// collection in the client's order; Cancel and the close box leave it as it was.

#include <string>

#include "outlook_store/folders.h"
#include "platform/rtl/string_list.h"
#include "platform/ui/button.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/form.h"
#include "platform/ui/label.h"
#include "platform/ui/string_grid.h"
#include "sync/sync_info_text.h"

namespace qb {

class TCDAddressbook;
class TCDCalendar;

class TFoldersDialog : public ui::TForm {
 public:
  // Exactly one of Calendar and AddrBook is given.
  TFoldersDialog(TCDCalendar* Calendar, TCDAddressbook* AddrBook, TFolderList& Folders, TSyncInfoTextList& SyncInfo);

  void FormShow(TObject* Sender);
  void FormHide(TObject* Sender);
  void OKBtnClick(TObject* Sender);

  // The drop-down list of row r (from 1), null outside the rows.
  ui::TComboBox* RowCombo(int Row) const;

  ui::TLabel* Label1;
  ui::TStringGrid* FoldersSG;
  ui::TButton* OKBtn;
  ui::TButton* CancelBtn;

 private:
  int CollectionCount() const;
  std::string CollectionName(int Index) const;
  // The collection key of the listed collection.
  std::string CollectionKey(int Index) const;

  TCDCalendar* FCalendar;
  TFolderList& FFolders;
  std::unique_ptr<TStringList> FFolderStringList;
  TSyncInfoTextList& FSyncInfo;
  TCDAddressbook* FAddrBook;
};

// Shows the dialog modally; true when it closed with OK.
bool ExecuteFoldersDialog(TCDCalendar* Calendar, TCDAddressbook* AddrBook, TFolderList& Folders,
                          TSyncInfoTextList& SyncInfo);

}  // namespace qb
