/*
 * Builds the wizard's controls in code: a step list on the left, a page control whose three pages
 * without tabs hold the account, folder and naming fields, and Previous, Next and Cancel below.
 * Every event handler is wrapped in Guarded and forwards to the dialog's methods in wizard.cpp.
 * The step list and the folder grid get their icons and greying through callbacks that read the
 * active page and the folder rows, so they follow whatever the other methods change.
 */
#include "addin/wizard.h"

#include "addin/dialog_icons.h"
#include "addin/form_layout.h"
#include "addin/guarded_handler.h"

namespace qb {

namespace {

// The headings of the pages, in the layout's larger font.
ui::TLabel* Heading(ui::TForm* form, ui::TWinControl* page, const char* name, int tag, int top) {
  // Every heading sits at left 16 and is 100 wide and 18 high; only its font differs from a plain
  // label.
  auto* label = Place<ui::TLabel>(form, page, name, tag, 16, top, 100, 18);
  label->SetFont(ui::TFont{"Tahoma", 11, true});
  return label;
}

// The pages' explanation at their foot.
constexpr int kFootTop = 344;
// Labels above their fields, the fields across the page.
constexpr int kFieldLeft = 16, kFieldWidth = 320, kFieldHeight = 21;

}  // namespace

TWizardDialog::TWizardDialog(ui::TComponent* Owner) : ui::TForm(Owner) {
  Name = "WizardDialog";
  // The negative tags follow the pattern UpdateBtn uses for NextBtn, where the negated tag is the
  // language text number.
  Tag = -400;
  SetClientSize(578, 432);
  BorderStyle = ui::TBorderStyle::bsDialog;
  Position = ui::TPosition::poScreenCenter;
  OnShow = Guarded([this](TObject* sender) { FormShow(sender); });
  OnHide = Guarded([this](TObject* sender) { FormHide(sender); });

  ImageList1 = CreateStepImageList(this);
  ItemsIL = CreateItemsImageList(this);

  StepsLB = Place<ui::TListBox>(this, this, "StepsLB", 0, 8, 8, 193, 377);
  StepsLB->SetItemHeight(18);
  // The list only shows progress; the pages change through the buttons alone.
  StepsLB->SetEnabled(false);
  StepsLB->SetImages(ImageList1);
  // Only the active page's step carries image 0; the others get no image.
  StepsLB->OnGetItemIcon = [this](int index) { return index == PageControl1->ActivePageIndex() ? 0 : -1; };
  // Steps after the active page are greyed; on page 1, step 2 is greyed while steps 0 and 1 are
  // not.
  StepsLB->OnGetItemGreyed = [this](int index) { return index > PageControl1->ActivePageIndex(); };

  PageControl1 = Place<ui::TPageControl>(this, this, "PageControl1", 0, 208, 8, 362, 377);

  // Without tabs, only Previous and Next can change the page.
  Page0 = HiddenTabPage(this, PageControl1, "Page0", -401);
  Label2 = Heading(this, Page0, "Label2", -401, 16);
  Label3 = Place<ui::TLabel>(this, Page0, "Label3", -404, kFieldLeft, 56, 100, 13);
  LoginEd = Place<ui::TEdit>(this, Page0, "LoginEd", 0, kFieldLeft, 72, kFieldWidth, kFieldHeight);
  Label4 = Place<ui::TLabel>(this, Page0, "Label4", -405, kFieldLeft, 104, 100, 13);
  PasswordEd = Place<ui::TEdit>(this, Page0, "PasswordEd", 0, kFieldLeft, 120, kFieldWidth, kFieldHeight);
  PasswordEd->SetPasswordChar('*');
  Label5 = Place<ui::TLabel>(this, Page0, "Label5", -406, kFieldLeft, 152, 100, 13);
  URLEd = Place<ui::TEdit>(this, Page0, "URLEd", 0, kFieldLeft, 168, kFieldWidth, kFieldHeight);
  Label6 = Heading(this, Page0, "Label6", -423, 216);
  Label9 = Place<ui::TLabel>(this, Page0, "Label9", -411, kFieldLeft, 256, 100, 13);
  FileCB = Place<ui::TComboBox>(this, Page0, "FileCB", 0, kFieldLeft, 272, kFieldWidth, kFieldHeight);
  Label1 = Place<ui::TLabel>(this, Page0, "Label1", -403, kFieldLeft, kFootTop, 100, 13);
  // Every change to an account field decides again whether Next is enabled.
  for (ui::TEdit* edit : {LoginEd, PasswordEd, URLEd}) edit->OnChange = Guarded([this](TObject* s) { UpdateBtn(s); });
  // Leaving the login or the password field may start the URL search; leaving URLEd instead adds a
  // missing scheme.
  for (ui::TEdit* edit : {LoginEd, PasswordEd}) edit->OnExit = Guarded([this](TObject* s) { EdExit(s); });
  URLEd->OnExit = Guarded([this](TObject* s) { URLEdExit(s); });
  FileCB->OnDropDown = Guarded([this](TObject* s) { FileCBDropDown(s); });
  FileCB->OnChange = Guarded([this](TObject* s) { UpdateBtn(s); });

  Page1 = HiddenTabPage(this, PageControl1, "Page1", -402);
  Label7 = Heading(this, Page1, "Label7", -402, 16);
  Label13 = Place<ui::TLabel>(this, Page1, "Label13", -412, 16, 44, 313, 33);
  Label13->SetAutoSize(false);
  Label13->SetWordWrap(true);
  // Row 0 holds the column titles that FormShow sets; collections start at row 1, so the grid
  // starts with two rows.
  FoldersSG = Place<ui::TStringGrid>(this, Page1, "FoldersSG", 0, 16, 80, 313, 249);
  FoldersSG->SetColCount(2);
  FoldersSG->SetFixedCols(0);
  FoldersSG->SetRowCount(2);
  FoldersSG->SetDefaultRowHeight(21);
  FoldersSG->SetColWidths(0, 154);
  FoldersSG->SetColWidths(1, 154);
  FoldersSG->SetImages(ItemsIL);
  FoldersSG->OnGetCellIcon = [this](int col, int row) {
    // Icons appear only in the name column of collection rows; the title row and the grid's spare
    // row get none.
    if (col != 0 || row < 1 || row > FolderRowCount()) return -1;
    const TFolderRow& r = FRows[static_cast<size_t>(row - 1)];
    // A calendar with events gets the calendar icon even if it also holds tasks; one with tasks
    // only gets the tasks icon.
    return static_cast<int>(r.AddrBook ? iiServerAddrBook : r.Events ? iiServerCalendar : iiServerTasks);
  };
  Label8 = Place<ui::TLabel>(this, Page1, "Label8", -403, 16, kFootTop, 100, 13);

  Page2 = HiddenTabPage(this, PageControl1, "Page2", -416);
  Label10 = Heading(this, Page2, "Label10", -416, 16);
  Label11 = Place<ui::TLabel>(this, Page2, "Label11", -417, kFieldLeft, 56, 100, 13);
  NameEd = Place<ui::TEdit>(this, Page2, "NameEd", 0, kFieldLeft, 72, kFieldWidth, kFieldHeight);
  NameEd->OnChange = Guarded([this](TObject* s) { UpdateBtn(s); });
  Label12 = Place<ui::TLabel>(this, Page2, "Label12", -418, kFieldLeft, 104, 100, 13);
  IntervalCB = Place<ui::TComboBox>(this, Page2, "IntervalCB", -419, kFieldLeft, 120, kFieldWidth, kFieldHeight);
  SyncNowCB = Place<ui::TCheckBox>(this, Page2, "SyncNowCB", -420, kFieldLeft, 156, kFieldWidth, 17);
  // Checked by default, so Finish runs the new profile at once unless the user clears it.
  SyncNowCB->SetChecked(true);

  PrevBtn = Place<ui::TButton>(this, this, "PrevBtn", -13, 329, 400, 75, 25);
  PrevBtn->OnClick = Guarded([this](TObject* s) { PrevBtnClick(s); });
  NextBtn = Place<ui::TButton>(this, this, "NextBtn", -14, 409, 400, 75, 25);
  NextBtn->OnClick = Guarded([this](TObject* s) { NextBtnClick(s); });
  CancelBtn = Place<ui::TButton>(this, this, "CancelBtn", -11, 489, 400, 75, 25);
  CancelBtn->SetCancel(true);
  // Closing with mrCancel makes ExecuteWizard return false.
  CancelBtn->ModalResult = ui::mrCancel;

  // FormShow selects page 0 again on every showing.
  PageControl1->SetActivePage(Page0);
}

// FormHide also runs on destruction, so the connection, the rows and the search are released even
// if the form was never hidden.
TWizardDialog::~TWizardDialog() { FormHide(this); }

}  // namespace qb
