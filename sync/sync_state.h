#pragma once
// What a run remembers between runs (the item state of each collection and the mapping of
// collections to folders, sync/sync_info.h, sync/sync_info_text.h) and the two helpers their
// readers and the passes share.

#include <string>
#include <string_view>

namespace qb {

// The key of a collection: the text after the last "/" of its URL, one "/" at the very end
// disregarded ("…/calendars/jo/home/" and "…/calendars/jo/home" both give "home"; "/" gives "").
std::string CollectionNameFromURL(std::string_view URL);

// The field of Values that starts at Pos (1-based): the characters up to, not including, the
// next Separator or the end; empty when Pos lies past the end. Pos moves past the separator.
// A view into Values.
std::string_view NextCommaField(std::string_view Values, int& Pos, char Separator = ',');

}  // namespace qb
