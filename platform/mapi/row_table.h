#pragma once
// A table over rows that its owner lists on demand: the rows are read once, in the owner's order,
// when first queried after SetColumns, and handed out from a cursor. A count before that asks the
// owner's count, when it has one, and reads no rows; once read, the rows read are counted.

#include <functional>
#include <mutex>

#include "platform/mapi/mapi_error.h"
#include "platform/mapi/mapi_interfaces.h"

namespace qb::mapi {

class RowTable : public IMAPITable {
 public:
  using Fetch = std::function<void(const SPropTagArray& columns, SRowSet& rows)>;
  using Count = std::function<ULONG()>;
  RowTable(SPropTagArray defaultColumns, Fetch fetch, Count count = nullptr)
      : columns_(std::move(defaultColumns)), fetch_(std::move(fetch)), countRows_(std::move(count)) {}

  HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, std::optional<MAPIERROR>& error) override {
    return errors_.GetLastError(hResult, error);
  }
  HRESULT SetColumns(const SPropTagArray& columns, ULONG ulFlags) override;
  HRESULT GetRowCount(ULONG ulFlags, ULONG& count) override;
  HRESULT QueryRows(LONG rowCount, ULONG ulFlags, SRowSet& rows) override;
  HRESULT SeekRowBeginning() override;

 private:
  void EnsureRows();

  std::mutex mutex_;
  ErrorRecorder errors_;
  SPropTagArray columns_;
  Fetch fetch_;
  Count countRows_;
  SRowSet rows_;
  bool fetched_ = false;
  size_t position_ = 0;  // in rows_, which loses the rows handed over whole
  size_t count_ = 0;     // rows in the table
};

}  // namespace qb::mapi
