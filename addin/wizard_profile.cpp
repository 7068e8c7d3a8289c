#include "addin/wizard.h"

#include "addin/folder_combo.h"
#include "addin/module_start.h"
#include "addin/profile_naming.h"
#include "addin/sync_commands.h"

namespace qb {

void TWizardDialog::CreateSyncProfile() {
  TSyncParamsList& list = *SyncParamsList;
  // The name becomes the profile's file name: one that cannot be, or that another profile has,
  // is refused before anything is made, and the wizard stays open to change it.
  CheckSyncName(NameEd->Text(), list, nullptr);

  auto params = std::make_shared<TSyncParams>(&list);
  params->Name = NameEd->Text();
  params->FileName = FileCB->Items().Strings(FileCB->ItemIndex());
  params->ProfileName = OutlProfileName;
  params->URL = URLEd->Text();
  params->Login = LoginEd->Text();
  params->Password = PasswordEd->Text();
  params->Interval = SyncIntervalAt(IntervalCB->ItemIndex());
  // One collection mapping line per row: folder ID, collection key, display name; no item state.
  for (const TFolderRow& row : FRows) {
    const std::string line = ChosenFolderID(*row.Combo) + "," + row.Key + "," + row.Name;
    (row.AddrBook ? params->AddrBooksSyncInfo : params->CalendarsSyncInfo).Add(line);
  }

  const int index = list.AddSyncParams(params);
  try {
    params->Save();
  } catch (...) {
    // A profile whose file could not be written must not run on the timer without one.
    list.Delete(index);
    throw;
  }
  if (SyncNowCB->Checked()) SyncProfile(*params, true);
  SetModalResult(ui::mrOk);
}

}  // namespace qb
