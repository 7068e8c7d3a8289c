#pragma once
// TStringGrid: a grid of text cells with fixed header rows on top and one choice cell per row:
// a control (a drop-down list) attached to a cell lies over that cell, follows it when the grid
// scrolls and hides while its row is scrolled out of sight. The attached control has the grid's
// parent as its own parent; the grid does not own it.
//
// Geometry: a 2-pixel border, then the columns (each followed by a 1-pixel grid line) from the
// left and the rows from the top: the fixed rows, then the scrolling rows from TopRow on. A
// vertical scroll bar shows along the right edge when the scrolling rows do not all fit; the
// cells show in the client area left of it, and an attached control never reaches past that.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/win_control.h"

namespace qb::ui {

class TImageList;

class TStringGrid : public TWinControl {
 public:
  static constexpr int BorderWidth = 2;
  static constexpr int GridLineWidth = 1;

  explicit TStringGrid(TComponent* owner);

  int ColCount() const { return colCount_; }
  void SetColCount(int count);
  int RowCount() const { return rowCount_; }
  // Cells and attached controls of rows that go are dropped.
  void SetRowCount(int count);
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int count);
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int count);

  int DefaultRowHeight() const { return rowHeight_; }
  void SetDefaultRowHeight(int height);
  int DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int width);
  // EListError outside the columns.
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);

  // Cells: EListError outside the grid.
  const std::string& Cells(int col, int row) const;
  void SetCells(int col, int row, const std::string& text);
  TControl* CellControl(int col, int row) const;
  void SetCellControl(int col, int row, TControl* control);

  // The chosen row and column.
  int Row() const { return row_; }
  int Col() const { return col_; }
  // The user chooses a cell (EListError outside the grid).
  void SelectCell(int col, int row);

  // The first scrolling row shown; kept between FixedRows and the last row that still fills
  // the grid.
  int TopRow() const { return topRow_; }
  void SetTopRow(int row);
  // Scrolling rows that fit wholly into the grid.
  int VisibleRowCount() const;
  bool ScrollBarShown() const;
  // Where the cells show: inside the border, left of the scroll bar.
  int ClientWidth() const override;
  int ClientHeight() const override;
  bool RowVisible(int row) const;
  // The cell's place inside the grid's border; empty when its row is scrolled out of sight.
  TRect CellRect(int col, int row) const;

  // Owner drawing: the icon of a cell (an index into Images, -1 for none).
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);
  std::function<int(int col, int row)> OnGetCellIcon;
  int CellIcon(int col, int row) const;

 protected:
  void BoundsChanged() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void CheckCell(int col, int row) const;
  // Scrolling rows that fit into the grid's height, at least one.
  int RowsThatFit() const;
  void Resize();
  // Lays the attached controls over their cells; hides those of rows out of sight.
  void PlaceCellControls();
  void Update();

  int colCount_ = 5, rowCount_ = 5, fixedRows_ = 1, fixedCols_ = 1;
  int rowHeight_ = 24, defaultColWidth_ = 64;
  std::vector<int> colWidths_;
  std::vector<std::vector<std::string>> cells_;  // [row][col]
  std::map<std::pair<int, int>, TControl*> cellControls_;  // (col, row)
  int row_ = 1, col_ = 1, topRow_ = 1;
  TImageList* images_ = nullptr;
};

}  // namespace qb::ui
