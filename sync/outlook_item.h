#pragma once
// The Outlook items that the field mapping reads and writes: opened by entry ID in their folder,
// or created there, and read by one GetProps of a column set.

#include <memory>
#include <string>
#include <vector>

#include "outlook_store/mapi_props.h"

namespace qb {

// The item ItemID of Folder, opened for reading and writing (MAPI_BEST_ACCESS). Raises the MAPI
// error of a failing call.
std::shared_ptr<mapi::IMessage> OpenOutlookItem(const std::shared_ptr<mapi::IMAPIFolder>& Folder,
                                                const TSBinary& ItemID);
// The item ItemID, or a new item of the folder when ItemID is null.
std::shared_ptr<mapi::IMessage> OpenOrCreateOutlookItem(const std::shared_ptr<mapi::IMAPIFolder>& Folder,
                                                        const TSBinary* ItemID);
// One value per column, in the columns' order; a property the item lacks is a PT_ERROR value.
std::vector<mapi::SPropValue> ReadOutlookProps(const std::shared_ptr<mapi::IMessage>& Item,
                                               const mapi::SPropTagArray& Columns);

// The failure of a copy routine as the pass receives it: Message + CR LF + ItemText (such as
// "Event: Title") is logged to the "Sync" log after "Error: ", and raised as qb::Exception.
[[noreturn]] void RaiseCopyError(const std::string& Message, const std::string& ItemText);

}  // namespace qb
