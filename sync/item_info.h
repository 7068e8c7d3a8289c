#pragma once
// TItemInfo: what a pass knows of one server item: whether it is new to the pass or must be
// copied to Outlook, the item itself (an event or task in a calendar pass, a contact in a
// contact pass) and the Outlook item paired with it. It owns none of them.

#include "platform/rtl/string_list.h"

namespace qb {

class TCDItem;
class TCDContact;
class TOutlItemInfo;

// isNew: no state entry pairs the item; isChanged: a paired item to be copied to Outlook;
// isNoChange: otherwise.
enum TItemState { isNoChange, isNew, isChanged };

class TItemInfo : public TObject {
 public:
  TItemState State = isNoChange;
  TCDItem* Item = nullptr;
  TCDContact* Contact = nullptr;
  TOutlItemInfo* OI = nullptr;
};

}  // namespace qb
