#include "sync/sync_info_text.h"

#include <memory>

#include "sync/sync_state.h"

namespace qb {

int TSyncInfoTextList::Add(const std::string& idOutlRecord, const std::string& idCDRecord, const std::string& Text) {
  auto entry = std::make_unique<TSyncInfoText>();
  entry->idOutlRecord = idOutlRecord;
  entry->idCDRecord = idCDRecord;
  entry->Text = Text;
  entry->Changed = true;
  return Append(std::move(entry));
}

// The collection mapping line: folder key, collection key, display name, joined by ",":
//   0000000038A1BB1005E5101AA1BB08002B2A56C2,home,Family
//   ,work,Work                          a collection the user chose not to synchronise
// The display name is read up to the next ",": "9A4F,home,Family, Friends" reads as "Family".
void TSyncInfoTextList::LoadFromStrings(const TStringList& Strings) {
  Clear();
  for (int i = 0; i < Strings.Count(); ++i) {
    const std::string& line = Strings.Strings(i);
    auto entry = std::make_unique<TSyncInfoText>();
    int pos = 1;
    entry->idOutlRecord = NextCommaField(line, pos);
    entry->idCDRecord = NextCommaField(line, pos);
    entry->Text = NextCommaField(line, pos);
    Append(std::move(entry));
  }
}

void TSyncInfoTextList::StoreToStrings(TStringList& Strings) {
  Strings.Clear();
  for (int i = 0; i < Count(); ++i) {
    const TSyncInfoText& entry = *Get(i);
    Strings.Add(entry.idOutlRecord + "," + entry.idCDRecord + "," + entry.Text);
  }
}

}  // namespace qb
