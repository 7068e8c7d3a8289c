#pragma once
// TSyncInfoText: one collection mapping: the folder key (idOutlRecord; '' = the collection is
// not synchronised), the collection key (idCDRecord) and the collection's display name (Text).
// TSyncInfoTextList: the mappings of one kind of one profile, one collection mapping line each
// (the format is quoted in sync_info_text.cpp above its reader).

#include <string>

#include "sync/sync_info.h"

namespace qb {

class TSyncInfoText : public TSyncInfo {
 public:
  std::string Text;
};

class TSyncInfoTextList : public TSyncInfoList {
 public:
  // EListError outside the list.
  TSyncInfoText* Get(int Index) const { return static_cast<TSyncInfoText*>(TSyncInfoList::Get(Index)); }
  TSyncInfoText* operator[](int Index) const { return Get(Index); }

  // Appends a new mapping with Changed set; its index.
  int Add(const std::string& idOutlRecord, const std::string& idCDRecord, const std::string& Text);

  void LoadFromStrings(const TStringList& Strings) override;
  // One line per mapping, unchanged: nothing is cut and nothing stamped.
  void StoreToStrings(TStringList& Strings) override;
};

}  // namespace qb
