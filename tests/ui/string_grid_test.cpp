#include "platform/ui/string_grid.h"

#include <gtest/gtest.h>

#include "platform/ui/backend.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/form.h"
#include "platform/ui/headless.h"

namespace qb::ui {
namespace {

// The folders dialog's grid: 361 x 249 at 8, 40, two columns of 178, rows of 21, one fixed row;
// ten scrolling rows fit.
class StringGrid : public ::testing::Test {
 protected:
  StringGrid() {
    grid = new TStringGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(8, 40, 361, 249);
    grid->SetColCount(2);
    grid->SetFixedCols(0);
    grid->SetDefaultRowHeight(21);
    grid->SetColWidths(0, 178);
    grid->SetColWidths(1, 178);
    grid->SetRowCount(13);
    for (int r = 1; r < 13; ++r) {
      auto* combo = new TComboBox(&form);
      combo->SetParent(&form);
      grid->SetCellControl(1, r, combo);
      combos.push_back(combo);
    }
  }
  THeadlessBackend backend;
  TForm form;
  TStringGrid* grid;
  std::vector<TComboBox*> combos;  // rows 1 to 12
};

TEST_F(StringGrid, ChoiceCellsLieOverTheirCellsAndHideWhenScrolledAway) {
  EXPECT_EQ(grid->VisibleRowCount(), 10);
  EXPECT_EQ(grid->CellRect(1, 1), (TRect{179, 22, 357, 43}));
  // Twelve rows need the scroll bar: the choice cells end where it begins.
  ASSERT_TRUE(grid->ScrollBarShown());
  EXPECT_EQ(grid->ClientWidth(), 357 - TBackend::DefaultScrollBarWidth);
  EXPECT_EQ(combos[0]->BoundsRect(),
            (TRect{8 + 2 + 179, 40 + 2 + 22, 8 + 2 + 357 - TBackend::DefaultScrollBarWidth, 40 + 2 + 43}));
  EXPECT_TRUE(combos[9]->Visible());
  EXPECT_FALSE(combos[10]->Visible());  // row 11 lies below the grid's edge
  grid->SetTopRow(3);
  EXPECT_FALSE(combos[0]->Visible());
  EXPECT_TRUE(combos[11]->Visible());
  EXPECT_EQ(combos[2]->Top(), 40 + 2 + 22);  // row 3 is now the first scrolling row
  EXPECT_EQ(grid->CellRect(1, 1), TRect{});
  grid->SetTopRow(99);  // kept where the last row still fills the grid
  EXPECT_EQ(grid->TopRow(), 3);
  grid->SetTopRow(0);  // never into the fixed rows
  EXPECT_EQ(grid->TopRow(), 1);
}

TEST_F(StringGrid, WithoutTheScrollBarChoiceCellsTakeTheWholeColumn) {
  grid->SetRowCount(11);  // ten scrolling rows: all fit
  EXPECT_FALSE(grid->ScrollBarShown());
  EXPECT_EQ(grid->ClientWidth(), 357);
  EXPECT_EQ(combos[0]->Width(), 178);
  grid->SetColWidths(0, 360);  // the column of choices lies outside the client area
  EXPECT_FALSE(combos[0]->Visible());
  grid->SetColWidths(0, 178);
  EXPECT_TRUE(combos[0]->Visible());
  grid->SetDefaultRowHeight(30);  // taller rows: no longer all fit
  EXPECT_TRUE(grid->ScrollBarShown());
  EXPECT_EQ(combos[0]->BoundsRect().Right, 8 + 2 + 357 - TBackend::DefaultScrollBarWidth);
}

TEST_F(StringGrid, RowsThatGoTakeTheirCellsAlongButNotTheControls) {
  grid->SetCells(0, 12, "Contacts");
  grid->SetRowCount(5);
  EXPECT_THROW(grid->Cells(0, 12), EListError);
  EXPECT_THROW(grid->SetCells(2, 1, "x"), EListError);
  EXPECT_EQ(grid->CellControl(1, 4), combos[3]);
  EXPECT_EQ(form.ComponentCount(), 13);  // the combo boxes belong to the form
  grid->SetRowCount(13);
  EXPECT_EQ(grid->Cells(0, 12), "");
  EXPECT_EQ(grid->CellControl(1, 12), nullptr);
}

TEST_F(StringGrid, SelectionAndIcons) {
  grid->OnGetCellIcon = [](int col, int row) { return col == 0 && row > 0 ? row % 3 : -1; };
  EXPECT_EQ(grid->CellIcon(0, 4), 1);
  EXPECT_EQ(grid->CellIcon(1, 4), -1);
  form.Show();
  user::SelectCell(*grid, 0, 7);
  EXPECT_EQ(grid->Row(), 7);
  EXPECT_EQ(grid->Col(), 0);
  EXPECT_THROW(user::SelectCell(*grid, 0, 13), EListError);
}

}  // namespace
}  // namespace qb::ui
