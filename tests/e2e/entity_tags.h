#pragma once
// The entity tags of a collection's resources, as its listing names them and as a pass's item
// state records them: after a run they must agree, or the next run takes the run's own writes
// for another client's edits, or another client's edits for its own.

#include <map>
#include <string>

#include "platform/http/web_dav.h"
#include "platform/rtl/string_list.h"

namespace qb::test {

// The tag of every resource of the collection at CollectionURL (PROPFIND, Depth 1), by resource
// name. HTTP carries the credentials.
std::map<std::string, std::string> ListedETags(http::TIdWebDAV& HTTP, const std::string& CollectionURL);

// The tag of every pair of the item state lines, by server key ('' where none is recorded).
std::map<std::string, std::string> RecordedETags(const TStringList& StateLines);

}  // namespace qb::test
