#pragma once
// The Outlook store of a profile as the wizard and the options window open it to list its
// folders: a personal-folders file attached to the private session, or a store of another
// Outlook profile, on a session of that profile's own.

#include <memory>
#include <string>

#include "outlook_store/msg_store.h"
#include "platform/mapi/mapi_interfaces.h"

namespace qb {

// A store text that names a file (IsStoreFilePath) is attached to the private session, made
// when missing (OpenSyncStore). Any other is the display name of a store of the Outlook
// profile ProfileName: Session, logged off first when it is open, is logged on to that profile
// anew and the store is opened on it. Raises what fails.
std::unique_ptr<TMsgStore> OpenProfileStore(const std::string& StoreText, const std::string& ProfileName,
                                            std::shared_ptr<mapi::IMAPISession>& Session);

// Logs Session off, when it is open, and lets it go; a failing logoff leaves nothing to undo.
void LogoffSession(std::shared_ptr<mapi::IMAPISession>& Session);

}  // namespace qb
