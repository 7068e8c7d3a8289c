#include "addin/options.h"

#include "addin/dialog_icons.h"
#include "addin/form_layout.h"
#include "addin/guarded_handler.h"

namespace qb {

namespace {

// The profile page: labels on the left, their fields beside them.
constexpr int kLabelLeft = 16, kFieldLeft = 120, kFieldWidth = 209, kFieldHeight = 21;

}  // namespace

TOptionsDialog::TOptionsDialog(int SyncIndex, ui::TComponent* Owner) : ui::TForm(Owner), FSyncIndex(SyncIndex) {
  Name = "OptionsDialog";
  Tag = -500;
  SetClientSize(561, 519);
  BorderStyle = ui::TBorderStyle::bsDialog;
  Position = ui::TPosition::poScreenCenter;
  OnShow = Guarded([this](TObject* sender) { FormShow(sender); });
  OnHide = Guarded([this](TObject* sender) { FormHide(sender); });

  ItemsIL = CreateItemsImageList(this);

  ContentsVT = Place<ui::TVirtualStringTree>(this, this, "ContentsVT", 0, 8, 8, 177, 464);
  ContentsVT->SetIndent(19);
  ContentsVT->OnGetText = [this](ui::TVirtualStringTree*, ui::TVirtualNode* node) { return ContentsVTGetText(node); };
  ContentsVT->OnCollapsing = [this](ui::TVirtualStringTree*, ui::TVirtualNode* node) {
    return ContentsVTCollapsing(node);
  };
  ContentsVT->OnFocusChanging = [this](ui::TVirtualStringTree*, ui::TVirtualNode* oldNode, ui::TVirtualNode* newNode) {
    return ContentsVTFocusChanging(oldNode, newNode);
  };
  ContentsVT->OnFocusChanged = Guarded([this](ui::TVirtualStringTree*, ui::TVirtualNode* node) {
    ContentsVTFocusChanged(node);
  });

  PageControl1 = Place<ui::TPageControl>(this, this, "PageControl1", 0, 192, 8, 361, 464);

  Page0 = HiddenTabPage(this, PageControl1, "Page0", -501);
  Label7 = Place<ui::TLabel>(this, Page0, "Label7", -506, kLabelLeft, 19, 100, 13);
  LanguageCB = Place<ui::TComboBox>(this, Page0, "LanguageCB", 0, kFieldLeft, 16, kFieldWidth, kFieldHeight);
  LanguageCB->SetSorted(true);

  Page1 = HiddenTabPage(this, PageControl1, "Page1", -502);
  Label23 = Place<ui::TLabel>(this, Page1, "Label23", -508, kLabelLeft, 16, 313, 33);
  Label23->SetAutoSize(false);
  Label23->SetWordWrap(true);
  AddSyncBtn = Place<ui::TButton>(this, Page1, "AddSyncBtn", -509, kLabelLeft, 56, 75, 25);
  AddSyncBtn->OnClick = Guarded([this](TObject* s) { AddSyncBtnClick(s); });

  Page2 = HiddenTabPage(this, PageControl1, "Page2", -503);
  NoticeLab = Place<ui::TLabel>(this, Page2, "NoticeLab", 0, kLabelLeft, 16, 313, 60);
  NoticeLab->SetAutoSize(false);
  NoticeLab->SetWordWrap(true);
  WebLinkLab = Place<ui::TLabel>(this, Page2, "WebLinkLab", 0, kLabelLeft, 84, 100, 13);
  WebLinkLab->SetCaption("quillbridge.example.org");
  WebLinkLab->SetHint("https://quillbridge.example.org/");
  MailLinkLab = Place<ui::TLabel>(this, Page2, "MailLinkLab", 0, kLabelLeft, 104, 100, 13);
  MailLinkLab->SetCaption("support@quillbridge.example.org");
  MailLinkLab->SetHint("mailto:support@quillbridge.example.org");
  for (ui::TLabel* link : {WebLinkLab, MailLinkLab}) {
    link->SetLinkStyle();
    link->OnClick = Guarded([this](TObject* s) { LinkClick(s); });
  }

  SyncTS = HiddenTabPage(this, PageControl1, "SyncTS", 0);
  int top = 16;
  const auto field = [&](ui::TLabel*& label, const char* labelName, int tag, ui::TEdit*& edit, const char* editName) {
    label = Place<ui::TLabel>(this, SyncTS, labelName, tag, kLabelLeft, top + 3, 100, 13);
    edit = Place<ui::TEdit>(this, SyncTS, editName, 0, kFieldLeft, top, kFieldWidth, kFieldHeight);
    top += 28;
  };
  field(Label2, "Label2", -504, NameEd, "NameEd");
  field(Label3, "Label3", -404, LoginEd, "LoginEd");
  field(Label4, "Label4", -405, PasswordEd, "PasswordEd");
  field(Label5, "Label5", -406, URLEd, "URLEd");
  field(Label9, "Label9", -411, FileEd, "FileEd");
  PasswordEd->SetPasswordChar('*');
  URLEd->SetReadOnly(true);
  FileEd->SetReadOnly(true);
  Label1 = Place<ui::TLabel>(this, SyncTS, "Label1", -412, kLabelLeft, 156, 313, 33);
  Label1->SetAutoSize(false);
  Label1->SetWordWrap(true);
  FoldersSG = Place<ui::TStringGrid>(this, SyncTS, "FoldersSG", 0, 16, 192, 313, 145);
  FoldersSG->SetColCount(2);
  FoldersSG->SetFixedCols(0);
  FoldersSG->SetRowCount(2);
  FoldersSG->SetDefaultRowHeight(21);
  FoldersSG->SetColWidths(0, 144);
  FoldersSG->SetColWidths(1, 144);
  FoldersSG->SetImages(ItemsIL);
  FoldersSG->OnGetCellIcon = [this](int col, int row) {
    if (col != 0 || row < 1 || !FCalSyncInfo || !FContSyncInfo) return -1;
    if (row <= FCalSyncInfo->Count()) return FCalSyncInfo->Get(row - 1)->ItemType;
    return row <= FCalSyncInfo->Count() + FContSyncInfo->Count() ? static_cast<int>(iiServerAddrBook) : -1;
  };
  RefreshBtn = Place<ui::TButton>(this, SyncTS, "RefreshBtn", -505, 254, 344, 75, 25);
  RefreshBtn->OnClick = Guarded([this](TObject* s) { RefreshBtnClick(s); });
  Label12 = Place<ui::TLabel>(this, SyncTS, "Label12", -418, kLabelLeft, 383, 100, 13);
  IntervalCB = Place<ui::TComboBox>(this, SyncTS, "IntervalCB", -419, kFieldLeft, 380, kFieldWidth, kFieldHeight);
  DelSyncBtn = Place<ui::TButton>(this, SyncTS, "DelSyncBtn", -407, 254, 420, 75, 25);
  DelSyncBtn->OnClick = Guarded([this](TObject* s) { DelSyncBtnClick(s); });

  OKBtn = Place<ui::TButton>(this, this, "OKBtn", -10, 384, 487, 75, 25);
  OKBtn->SetDefault(true);
  // OK closes the window only once its handler has applied everything (see OKBtnClick).
  OKBtn->OnClick = Guarded([this](TObject* s) { OKBtnClick(s); });
  CancelBtn = Place<ui::TButton>(this, this, "CancelBtn", -11, 472, 487, 75, 25);
  CancelBtn->SetCancel(true);
  CancelBtn->ModalResult = ui::mrCancel;
}

TOptionsDialog::~TOptionsDialog() { FormHide(this); }

}  // namespace qb
