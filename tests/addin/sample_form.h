/*
 * Builds a fixed-size form in the constructor through three helpers that create each control on
 * the form and set its bounds, stacking rows downward from a running top. Captions stay empty
 * until OnShow, which translates the tagged controls and fills the grid and choice list from
 * language strings, so a test must call Show before checking any text.
 */
#pragma once
// A form laid out like the wizard's pages, its texts from the language file by tag: a heading
// in its own font, labelled edits, a drop-down and a check box, an explanation wrapped over two
// lines above a grid with a choice cell, and the buttons.

#include <string>

#include "foundation/lang.h"
#include "platform/ui/button.h"
#include "platform/ui/check_box.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/label.h"
#include "platform/ui/string_grid.h"

namespace qb {

struct SampleForm : ui::TForm {
  SampleForm() {
    Name = "SampleForm";
    Tag = -400;
    SetClientSize(362, 340);
    Heading = Label(-401, 12, 8);
    Heading->SetFont(ui::TFont{"Tahoma", 11, true});
    // Rows run 28 pixels apart from 40: edits at 40, 68 and 96, the drop-down at 124, the check
    // box at 152, the explanation at 178 and the grid at 216; labels sit 3 lower to line up with
    // their edit's text.
    int top = 40;
    for (int tag : {-404, -405, -406}) {
      Label(tag, 12, top + 3);
      auto* edit = Place<ui::TEdit>(120, top, 230, 21);
      if (tag == -405) edit->SetPasswordChar('*');
      if (tag == -406) edit->SetText("https://dav.example.org/");
      top += 28;
    }
    Label(-418, 12, top + 3);
    Interval = Place<ui::TComboBox>(120, top, 230, 21);
    Interval->Tag = -419;
    top += 28;
    auto* now = Place<ui::TCheckBox>(120, top, 230, 17);
    now->Tag = -420;
    now->SetChecked(true);
    top += 26;
    Explanation = Label(-412, 12, top);
    // Without auto-size the label keeps its 338 by 33 box, so word wrap breaks the text inside it,
    // into the two lines the tests expect.
    Explanation->SetAutoSize(false);
    Explanation->SetWordWrap(true);
    Explanation->SetBounds(12, top, 338, 33);
    top += 38;
    Grid = Place<ui::TStringGrid>(12, top, 338, 70);
    Grid->SetColCount(2);
    Grid->SetFixedCols(0);
    Grid->SetRowCount(3);
    Grid->SetDefaultRowHeight(21);
    Grid->SetColWidths(0, 166);
    Grid->SetColWidths(1, 166);
    // The choice box gets no bounds of its own; it is handed to the grid's cell (1, 1) instead.
    Choice = new ui::TComboBox(this);
    Choice->SetParent(this);
    Grid->SetCellControl(1, 1, Choice);
    OKBtn = Button(-10, 190);
    OKBtn->SetDefault(true);
    OKBtn->ModalResult = ui::mrOk;
    Button(-11, 275)->ModalResult = ui::mrCancel;
    OnShow = [this](TObject*) {
      TranslateForm(*this);
      Grid->SetCells(0, 0, GetLangStr(413));
      Grid->SetCells(1, 0, GetLangStr(414));
      Grid->SetCells(0, 1, "Calendar");
      Grid->SetCells(0, 2, "Contacts");
      Choice->Items().SetText(GetLangStr(415));
      Choice->SetItemIndex(0);
      Interval->SetItemIndex(4);
    };
  }
  template <typename T>
  T* Place(int left, int top, int width, int height) {
    auto* control = new T(this);
    control->SetParent(this);
    control->SetBounds(left, top, width, height);
    return control;
  }
  ui::TLabel* Label(int tag, int left, int top) {
    auto* label = Place<ui::TLabel>(left, top, 100, 13);
    label->Tag = tag;
    return label;
  }
  ui::TButton* Button(int tag, int left) {
    // The top comes from ClientHeight at the time of the call, so SetClientSize must run first:
    // 340 - 29 puts the buttons at 311.
    auto* button = Place<ui::TButton>(left, ClientHeight() - 29, 75, 21);
    button->Tag = tag;
    return button;
  }
  ui::TLabel* Heading;
  ui::TLabel* Explanation;
  ui::TComboBox* Interval;
  ui::TStringGrid* Grid;
  ui::TComboBox* Choice;
  ui::TButton* OKBtn;
};

}  // namespace qb
