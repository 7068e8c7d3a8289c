#include "addin/wizard.h"

#include <unistd.h>

#include "addin/folder_combo.h"
#include "addin/module_start.h"
#include "addin/profile_naming.h"
#include "addin/sync_commands.h"
#include "foundation/data_dir.h"
#include "sync/sync_info_text.h"

namespace qb {

namespace {

std::string ProfileFileOf(const std::string& Name) { return DataDir() + Name + ".ini"; }

// Whether two mapping lists pair the same folders with the same collections, in the same order.
bool SameMappings(const TStringList& A, const TStringList& B) {
  TSyncInfoTextList a, b;
  a.LoadFromStrings(A);
  b.LoadFromStrings(B);
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i)
    if (a[i]->idOutlRecord != b[i]->idOutlRecord || a[i]->idCDRecord != b[i]->idCDRecord) return false;
  return true;
}

// What the runs of the profile saved in its file (the item state of each mapping and the time of
// the last run) stays with it while it still names the same account, store and mappings;
// otherwise the profile starts as a new one.
void KeepRunState(TSyncParams& Params, const std::string& FileName) {
  TSyncParams saved(nullptr);
  saved.LoadFromFile(FileName);
  if (saved.URL != Params.URL || saved.Login != Params.Login || saved.FileName != Params.FileName ||
      saved.ProfileName != Params.ProfileName || !SameMappings(saved.CalendarsSyncInfo, Params.CalendarsSyncInfo) ||
      !SameMappings(saved.AddrBooksSyncInfo, Params.AddrBooksSyncInfo))
    return;
  Params.CalendarsSyncInfo.Assign(saved.CalendarsSyncInfo);
  Params.AddrBooksSyncInfo.Assign(saved.AddrBooksSyncInfo);
  Params.LastSync = saved.LastSync;
}

}  // namespace

// One wizard makes one profile at most: a Finish after the first (its run failed and the user
// changed something) updates the profile the first one saved, under its new name when the name
// was changed.
void TWizardDialog::CreateSyncProfile() {
  TSyncParamsList& list = *SyncParamsList;
  const int savedIndex = FSavedName.empty() ? -1 : list.IndexOf(FSavedName);
  std::shared_ptr<TSyncParams> saved =
      savedIndex >= 0 ? std::dynamic_pointer_cast<TSyncParams>(list.Objects(savedIndex)) : nullptr;
  // The name becomes the profile's file name: one that cannot be, or that another profile has,
  // is refused before anything is made, and the wizard stays open to change it.
  CheckSyncName(NameEd->Text(), list, saved.get());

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
  if (saved) {
    KeepRunState(*params, ProfileFileOf(FSavedName));
    list.Delete(savedIndex);
  }

  const int index = list.AddSyncParams(params);
  try {
    // The profile this wizard saved before is its own: replaced whole, with the run state that
    // KeepRunState kept. A window's Save would write only the settings onto an existing file.
    if (saved)
      params->SaveToFile(ProfileFileOf(params->Name));
    else
      params->Save();
  } catch (...) {
    // A profile whose file could not be written must not run on the timer without one; the one
    // saved before stays as it was.
    list.Delete(index);
    if (saved) list.AddSyncParams(saved);
    throw;
  }
  if (saved && FSavedName != params->Name) ::unlink(ProfileFileOf(FSavedName).c_str());
  FSavedName = params->Name;
  if (SyncNowCB->Checked()) SyncProfile(*params, true);
  SetModalResult(ui::mrOk);
}

}  // namespace qb
