#pragma once
// The local files a run of a profile depends on, its profile file and its Outlook store, and
// their failures in words that say which file is wrong and how; the message-store error, when
// there is one, follows on its own line.

#include <exception>
#include <string>

#include "foundation/sync_params.h"

namespace qb {

// The file the profile is kept in.
std::string ProfileFileName(const TSyncParams& Params);

// Raises (text 230) when the profile names neither a store nor an Outlook profile: its file is
// empty or damaged (its keys were not found), and no store can be opened for it.
void CheckProfileNamesStore(const TSyncParams& Params);

// The message of a failure of a run: for a failure of the store's file (damaged: text 231;
// not writable, its folder read-only or its disk full: text 232) the store named, the error
// following; any other failure's own message.
std::string RunFailureText(const std::exception& Failure, const TSyncParams& Params);

}  // namespace qb
