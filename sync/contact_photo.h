#pragma once
// The picture of an Outlook contact: its first attachment flagged as the contact photo
// (PR_ATTACHMENT_CONTACTPHOTO), whose bytes are PR_ATTACH_DATA_BIN.

#include <memory>
#include <optional>
#include <string>

#include "platform/mapi/mapi_interfaces.h"

namespace qb {

// The photo's bytes; nullopt when the contact has no photo attachment.
std::optional<std::string> ReadOutlookPhoto(const std::shared_ptr<mapi::IMessage>& Item);

// Puts Bytes into the photo attachment (made when there is none), or, for null, deletes it. The
// change is one of the item's pending changes, made durable by the item's save.
void WriteOutlookPhoto(const std::shared_ptr<mapi::IMessage>& Item, const std::string* Bytes);

}  // namespace qb
