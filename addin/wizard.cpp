/*
 * Drives the wizard's pages. Showing the form resets the pages and fills the store list, Next and
 * Previous move between the pages and refresh the step list and the buttons, and hiding the form
 * releases the connection, the folder rows and any URL search. A URL search starts when the login
 * and password fields are left filled while the URL field is empty, and its result comes back
 * through the callback on the user-interface thread.
 */
#include "addin/wizard.h"

#include <algorithm>

#include "addin/email_address.h"
#include "addin/module_start.h"
#include "addin/profile_naming.h"
#include "addin/profile_store.h"
#include "foundation/lang.h"
#include "outlook_store/mapi_session.h"
#include "platform/rtl/text.h"
#include "platform/ui/application.h"
#include "platform/ui/text_metrics.h"

namespace qb {

void TWizardDialog::FormShow(TObject* Sender) {
  TranslateForm(*this);
  FoldersSG->SetCells(0, 0, GetLangStr(413));
  FoldersSG->SetCells(1, 0, GetLangStr(414));
  PageControl1->SetActivePage(Page0);
  IntervalCB->SetItemIndex(DefaultIntervalIndex());

  FFolders = std::make_unique<TFolderList>();

  // The preferred profile is one named Outlook, then the MAPI default, then the first; profiles
  // Work, Outlook, Home with default 2 pick Outlook, and without Outlook they pick Home.
  int defaultIndex = -1;
  OutlProfiles.Clear();
  GetMAPIProfiles(OutlProfiles, defaultIndex);
  if (OutlProfiles.Count() > 0) {
    int index = -1;
    for (int i = 0; i < OutlProfiles.Count() && index < 0; ++i)
      if (SameText(OutlProfiles.Strings(i), "Outlook")) index = i;
    if (index < 0) index = defaultIndex >= 0 ? defaultIndex : 0;
    OutlProfileName = OutlProfiles.Strings(index);
    // The profile names give way to the names of that profile's stores.
    GetProfileStores(OutlProfileName, OutlProfiles, defaultIndex);
  }
  FileCB->Items().Assign(OutlProfiles);
  // The first store is preselected.
  FileCB->SetItemIndex(0);

  UpdateSteps();
  UpdateBtn(Sender);
}

void TWizardDialog::FormHide(TObject* Sender) {
  // The search goes first: its destructor cancels and joins the detection, so no result can reach
  // the form after this point.
  FURLSearch.reset();
  FreeFolderRows();
  FKeptChoices.clear();
  FCalFolderStringList.Clear();
  FContFolderStringList.Clear();
  // The folder tree is released before the store it was loaded from, and the store before the
  // session is logged off.
  FFolders.reset();
  FMsgStore.reset();
  LogoffSession(FSession);
  FAddrBook.reset();
  FCalendar.reset();
}

void TWizardDialog::UpdateSteps() {
  TStringList steps;
  for (int i = 0; i < PageControl1->PageCount(); ++i) steps.Add(PageControl1->Pages(i)->Caption());
  StepsLB->Items().Assign(steps);
  StepsLB->Invalidate();
}

void TWizardDialog::UpdateBtn(TObject* Sender) {
  const int page = PageControl1->ActivePageIndex();
  PrevBtn->SetEnabled(page > 0);
  // The Next caption is the language text numbered by the button's negated Tag (-14 gives text
  // 14); page 2 replaces it with text 19.
  NextBtn->SetCaption(GetLangStr(-NextBtn->Tag));
  if (page == 0) {
    // Next on page 0 needs a login, a password, a URL and a chosen store, and no URL search in
    // progress, because the URL field holds a notice during a search.
    NextBtn->SetEnabled(!SearchingURL() && !LoginEd->Text().empty() && !PasswordEd->Text().empty() &&
                        !URLEd->Text().empty() && FileCB->ItemIndex() >= 0);
  } else if (page == 1) {
    // Page 1 proposes, on every visit, a name that is unique among the profiles and derived from
    // the URL; coming back from page 2 overwrites a name the user edited there.
    NameEd->SetText(UniqueSyncName(URLEd->Text(), *SyncParamsList));
  } else if (page == 2) {
    NextBtn->SetEnabled(!NameEd->Text().empty());
    NextBtn->SetCaption(GetLangStr(19));
  }
}

void TWizardDialog::NextBtnClick(TObject* Sender) {
  switch (PageControl1->ActivePageIndex()) {
    case 0:
      // If the connection throws, the page does not change and the steps and buttons are not
      // refreshed.
      ConnectAccount();
      PageControl1->SetActivePage(Page1);
      break;
    case 2:
      // Returns without refreshing: success sets the modal result, and a failure throws and leaves
      // page 2 as it is.
      CreateSyncProfile();
      return;
    default:
      PageControl1->SetActivePageIndex(PageControl1->ActivePageIndex() + 1);
  }
  UpdateSteps();
  UpdateBtn(Sender);
}

void TWizardDialog::PrevBtnClick(TObject* Sender) {
  // Clamped at page 0, although the button is disabled there.
  PageControl1->SetActivePageIndex(std::max(PageControl1->ActivePageIndex() - 1, 0));
  UpdateSteps();
  UpdateBtn(Sender);
}

void TWizardDialog::EdExit(TObject* Sender) {
  // Searches only for an e-mail login with a password and an empty URL field, and never while a
  // search is running, so a URL the user typed is never replaced.
  if (!SearchingURL() && IsEmailAddress(LoginEd->Text()) && !PasswordEd->Text().empty() && URLEd->Text().empty())
    DetectURL();
}

// The search runs off the window's thread: the window stays responsive, Cancel closes it at
// once, and the URL edit shows what is going on until the result arrives.
void TWizardDialog::DetectURL() {
  URLEd->SetText(GetLangStr(422));
  URLEd->SetEnabled(false);
  FURLSearch = std::make_unique<TSyncURLSearch>(LoginEd->Text(), [this](const std::string& URL) {
    // The receiver took Done out before calling it, so destroying the search here does not free
    // this running closure; the destructor waits for the thread, which has already posted the
    // result.
    FURLSearch.reset();
    URLEd->SetText(URL);
    URLEd->SetEnabled(true);
    if (URLEd->CanFocus()) URLEd->SetFocus();
    UpdateBtn(this);
  });
  UpdateBtn(this);
}

void TWizardDialog::URLEdExit(TObject* Sender) {
  // While the search runs, the edit shows a notice, not a URL.
  if (SearchingURL()) return;
  const std::string url = URLEd->Text();
  if (!url.empty() && !StartsText("http://", url) && !StartsText("https://", url)) URLEd->SetText("https://" + url);
}

void TWizardDialog::FileCBDropDown(TObject* Sender) {
  int widest = 0;
  for (int i = 0; i < FileCB->Items().Count(); ++i)
    widest = std::max(widest, ui::TextWidth(Font(), FileCB->Items().Strings(i)));
  // Recomputed on each opening from the store names, plus 6 so the longest one is not cut off.
  FileCB->SetDropDownWidth(widest + 6);
}

bool ExecuteWizard() {
  TWizardDialog dialog;
  // Cancel, or any other way of closing without mrOk, gives false.
  return dialog.ShowModal() == ui::mrOk;
}

TLog& WizardLogFile() {
  // Kept for the life of the module: every wizard opened appends to the same file.
  static TLog log("Wizard");
  return log;
}

void WizardLog(const std::string& Text) { WizardLogFile().Add(Text); }

}  // namespace qb
