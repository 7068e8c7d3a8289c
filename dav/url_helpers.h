#pragma once
// The URL helpers of the DAV clients: plain functions on the text of a URL or an href. The
// CardDAV client knows the first three under names of its own (carddav/carddav_client.h).

#include <string>
#include <string_view>

namespace qb {

// The text after the first "://" up to the next "/" (user information and port included);
// empty when URL has no "://".
std::string ExtractURLHost(std::string_view URL);
// Scheme, "://" and host, without a "/"; empty when URL has no "://".
std::string ExtractURLRoot(std::string_view URL);
// The text after the last "/": the whole text without one, empty when it ends with "/".
std::string ExtractLastURLSegment(std::string_view Text);
// Whether a path segment is "." or ".." (also percent-encoded): a request to a URL ending in it
// would reach the collection or its parent instead of a resource.
bool IsDotSegment(std::string_view Segment);
// Whether an href names a resource inside a collection: its last segment is neither empty
// (the collection itself, a sub-collection) nor a dot segment. A multiget of any other href
// would ask for a collection.
bool HRefNamesAResource(std::string_view HRef);
// URL with a "/" at its end, as a collection's URL is written.
std::string WithTrailingSlash(std::string URL);
// Name less its extension: the text from the last "." on, unless a "\" or ":" follows that ".".
std::string StripFileExtension(std::string_view Name);

// Whether an href (or a URL) names something of its own below its parent: the last segment of
// its path, a trailing "/" aside, is neither empty nor a dot segment (IsDotSegment). A request
// to any other href would land on the parent, or above it.
bool HRefNamesItsOwnResource(std::string_view HRef);

}  // namespace qb
