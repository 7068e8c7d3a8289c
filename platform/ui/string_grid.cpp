#include "platform/ui/string_grid.h"

#include <algorithm>

#include "platform/rtl/format.h"
#include "platform/ui/application.h"
#include "platform/ui/image_list.h"

namespace qb::ui {

TStringGrid::TStringGrid(TComponent* owner) : TWinControl(owner, true) { Resize(); }

void TStringGrid::CheckCell(int col, int row) const {
  if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_)
    throw EListError(Format("Grid index out of range (%d, %d)", {col, row}));
}

void TStringGrid::Resize() {
  colWidths_.resize(static_cast<size_t>(colCount_), defaultColWidth_);
  cells_.resize(static_cast<size_t>(rowCount_));
  for (auto& row : cells_) row.resize(static_cast<size_t>(colCount_));
  std::erase_if(cellControls_, [&](const auto& entry) {
    return entry.first.first >= colCount_ || entry.first.second >= rowCount_;
  });
  fixedRows_ = std::clamp(fixedRows_, 0, std::max(rowCount_ - 1, 0));
  fixedCols_ = std::clamp(fixedCols_, 0, std::max(colCount_ - 1, 0));
  row_ = std::clamp(row_, fixedRows_, std::max(rowCount_ - 1, fixedRows_));
  col_ = std::clamp(col_, fixedCols_, std::max(colCount_ - 1, fixedCols_));
  SetTopRow(topRow_);
}

void TStringGrid::Update() {
  PlaceCellControls();
  Changed();
}

void TStringGrid::SetColCount(int count) {
  colCount_ = std::max(count, 1);
  Resize();
  Update();
}

void TStringGrid::SetRowCount(int count) {
  rowCount_ = std::max(count, 1);
  Resize();
  Update();
}

void TStringGrid::SetFixedRows(int count) {
  fixedRows_ = std::max(count, 0);
  Resize();
  Update();
}

void TStringGrid::SetFixedCols(int count) {
  fixedCols_ = std::max(count, 0);
  Resize();
  Update();
}

void TStringGrid::SetDefaultRowHeight(int height) {
  rowHeight_ = std::max(height, 1);
  SetTopRow(topRow_);
  Update();
}

void TStringGrid::SetDefaultColWidth(int width) {
  defaultColWidth_ = std::max(width, 0);
  std::fill(colWidths_.begin(), colWidths_.end(), defaultColWidth_);
  Update();
}

int TStringGrid::ColWidths(int col) const {
  CheckCell(col, 0);
  return colWidths_[static_cast<size_t>(col)];
}

void TStringGrid::SetColWidths(int col, int width) {
  CheckCell(col, 0);
  colWidths_[static_cast<size_t>(col)] = std::max(width, 0);
  Update();
}

const std::string& TStringGrid::Cells(int col, int row) const {
  CheckCell(col, row);
  return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void TStringGrid::SetCells(int col, int row, const std::string& text) {
  CheckCell(col, row);
  Assign(cells_[static_cast<size_t>(row)][static_cast<size_t>(col)], text);
}

TControl* TStringGrid::CellControl(int col, int row) const {
  CheckCell(col, row);
  auto it = cellControls_.find({col, row});
  return it == cellControls_.end() ? nullptr : it->second;
}

void TStringGrid::SetCellControl(int col, int row, TControl* control) {
  CheckCell(col, row);
  if (control) {
    cellControls_[{col, row}] = control;
    control->FreeNotification(this);
  } else {
    cellControls_.erase({col, row});
  }
  Update();
}

void TStringGrid::SelectCell(int col, int row) {
  CheckCell(col, row);
  if (col == col_ && row == row_) return;
  col_ = col;
  row_ = row;
  Changed();
}

int TStringGrid::RowsThatFit() const {
  int space = ClientHeight() - fixedRows_ * (rowHeight_ + GridLineWidth);
  return std::max(std::max(space, 0) / (rowHeight_ + GridLineWidth), 1);
}

int TStringGrid::VisibleRowCount() const {
  int space = ClientHeight() - fixedRows_ * (rowHeight_ + GridLineWidth);
  int fit = std::max(space, 0) / (rowHeight_ + GridLineWidth);
  return std::min(fit, rowCount_ - topRow_);
}

bool TStringGrid::ScrollBarShown() const { return rowCount_ - fixedRows_ > RowsThatFit(); }

int TStringGrid::ClientWidth() const {
  TBackend* backend = Application().Backend();
  int scrollBar = !ScrollBarShown() ? 0 : backend ? backend->ScrollBarWidth() : TBackend::DefaultScrollBarWidth;
  return std::max(Width() - 2 * BorderWidth - scrollBar, 0);
}

int TStringGrid::ClientHeight() const { return std::max(Height() - 2 * BorderWidth, 0); }

void TStringGrid::SetTopRow(int row) {
  int last = std::max(fixedRows_, rowCount_ - RowsThatFit());
  row = std::clamp(row, fixedRows_, last);
  if (row == topRow_) return;
  topRow_ = row;
  Update();
}

bool TStringGrid::RowVisible(int row) const {
  if (row < 0 || row >= rowCount_) return false;
  return row < fixedRows_ || (row >= topRow_ && row < topRow_ + VisibleRowCount());
}

TRect TStringGrid::CellRect(int col, int row) const {
  CheckCell(col, row);
  if (!RowVisible(row)) return {};
  int left = 0;
  for (int c = 0; c < col; ++c) left += colWidths_[static_cast<size_t>(c)] + GridLineWidth;
  int line = row < fixedRows_ ? row : fixedRows_ + row - topRow_;
  int top = line * (rowHeight_ + GridLineWidth);
  return {left, top, left + colWidths_[static_cast<size_t>(col)], top + rowHeight_};
}

void TStringGrid::PlaceCellControls() {
  for (const auto& [cell, control] : cellControls_) {
    if (!RowVisible(cell.second)) {
      control->SetVisible(false);
      continue;
    }
    TRect r = CellRect(cell.first, cell.second);
    r.Right = std::min(r.Right, ClientWidth());
    if (r.Right <= r.Left) {
      control->SetVisible(false);
      continue;
    }
    control->SetBounds(Left() + BorderWidth + r.Left, Top() + BorderWidth + r.Top, r.Width(), r.Height());
    control->SetVisible(Visible());
  }
}

void TStringGrid::BoundsChanged() {
  TWinControl::BoundsChanged();
  SetTopRow(topRow_);
  PlaceCellControls();
}

void TStringGrid::SetImages(TImageList* images) {
  if (Assign(images_, images) && images_) images_->FreeNotification(this);
}

int TStringGrid::CellIcon(int col, int row) const { return OnGetCellIcon ? OnGetCellIcon(col, row) : -1; }

void TStringGrid::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  if (component == images_) images_ = nullptr;
  std::erase_if(cellControls_, [&](const auto& entry) { return entry.second == component; });
  Changed();
}

}  // namespace qb::ui
