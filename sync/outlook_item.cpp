/*
 * Wraps the MAPI calls that the field mapping makes on one item. Each call's result goes through
 * CheckMAPIResult together with the object the call was made on. RaiseCopyError turns a copy
 * routine's failure into a single message that is both logged and raised.
 */
#include "sync/outlook_item.h"

#include "platform/rtl/exception.h"
#include "sync/sync_log.h"

namespace qb {

using namespace mapi;

std::shared_ptr<IMessage> OpenOutlookItem(const std::shared_ptr<IMAPIFolder>& Folder, const TSBinary& ItemID) {
  ULONG type = 0;
  std::shared_ptr<mapi::IUnknown> unknown;
  CheckMAPIResult(Folder->OpenEntry(ItemID, &IID_IMessage, MAPI_BEST_ACCESS, type, unknown), Folder);
  // OpenEntry can return an object of any kind for an ID, so only an IMessage passes; anything
  // else raises with the ID written in hex.
  auto item = std::dynamic_pointer_cast<IMessage>(unknown);
  if (!item) throw Exception("The entry " + SBinaryToHex(ItemID) + " is not an item");
  return item;
}

std::shared_ptr<IMessage> OpenOrCreateOutlookItem(const std::shared_ptr<IMAPIFolder>& Folder, const TSBinary* ItemID) {
  if (ItemID != nullptr) return OpenOutlookItem(Folder, *ItemID);
  std::shared_ptr<IMessage> item;
  CheckMAPIResult(Folder->CreateMessage(&IID_IMessage, 0, item), Folder);
  return item;
}

std::vector<SPropValue> ReadOutlookProps(const std::shared_ptr<IMessage>& Item, const SPropTagArray& Columns) {
  std::vector<SPropValue> values;
  CheckMAPIResult(Item->GetProps(&Columns, MAPI_UNICODE, values), Item);
  // A store that answers fewer values than asked must not send a reader past the end.
  values.resize(Columns.size(), SPropValue::Error(PT_NULL, MAPI_E_NOT_FOUND));
  return values;
}

void RaiseCopyError(const std::string& Message, const std::string& ItemText) {
  // The log entry and the raised exception carry the same text, so the message the user sees
  // matches the log.
  const std::string text = Message + "\r\n" + ItemText;
  SyncLog("Error: " + text);
  throw Exception(text);
}

}  // namespace qb
