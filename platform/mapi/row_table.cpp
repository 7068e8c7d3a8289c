#include "platform/mapi/row_table.h"

#include <algorithm>
#include <atomic>

#include "platform/mapi/mapi_entry.h"

namespace qb::mapi {

namespace {
std::atomic<ULONG> queryRowsLimit{0};
}

void SetQueryRowsLimitForTesting(ULONG n) { queryRowsLimit = n; }

void RowTable::EnsureRows() {
  if (fetched_) return;
  rows_.clear();
  fetch_(columns_, rows_);
  fetched_ = true;
  position_ = 0;
  count_ = rows_.size();
}

HRESULT RowTable::SetColumns(const SPropTagArray& columns, ULONG) {
  std::lock_guard lock(mutex_);
  if (columns.empty()) return errors_.Record(MAPI_E_INVALID_PARAMETER, "No columns given");
  columns_ = columns;
  fetched_ = false;
  rows_.clear();
  return S_OK;
}

HRESULT RowTable::GetRowCount(ULONG, ULONG& count) {
  std::lock_guard lock(mutex_);
  return errors_.Guard([&] {
    if (!fetched_ && countRows_) {
      count = countRows_();
      return S_OK;
    }
    EnsureRows();
    count = static_cast<ULONG>(count_);
    return S_OK;
  });
}

HRESULT RowTable::QueryRows(LONG rowCount, ULONG, SRowSet& rows) {
  std::lock_guard lock(mutex_);
  return errors_.Guard([&] {
    if (rowCount < 0) return errors_.Record(MAPI_E_NO_SUPPORT, "Reading backwards is not supported");
    EnsureRows();
    size_t n = std::min<size_t>(static_cast<size_t>(rowCount), rows_.size() - position_);
    ULONG limit = queryRowsLimit;
    if (limit) n = std::min<size_t>(n, limit);
    rows.clear();
    if (position_ == 0 && n == rows_.size()) {
      rows.swap(rows_);  // everything at once: hand the rows over whole
      rows_.clear();
    } else {
      rows.reserve(n);
      for (size_t i = 0; i < n; ++i) rows.push_back(std::move(rows_[position_ + i]));
      position_ += n;
    }
    return S_OK;
  });
}

HRESULT RowTable::SeekRowBeginning() {
  std::lock_guard lock(mutex_);
  fetched_ = false;
  position_ = 0;
  return S_OK;
}

}  // namespace qb::mapi
