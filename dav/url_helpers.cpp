/*
 * Text helpers for URLs and hrefs: splitting off the scheme and host, taking the last segment,
 * stripping an extension, and telling whether an href's last segment names a resource rather than
 * a folder or a dot segment. They search plain text; the only escape undone is "%2E".
 */
#include "dav/url_helpers.h"

#include "platform/rtl/text.h"

namespace qb {

std::string ExtractURLHost(std::string_view URL) {
  const size_t scheme = URL.find("://");
  if (scheme == std::string_view::npos) return {};
  const std::string_view rest = URL.substr(scheme + 3);
  return std::string(rest.substr(0, rest.find('/')));
}

std::string ExtractURLRoot(std::string_view URL) {
  const size_t scheme = URL.find("://");
  if (scheme == std::string_view::npos) return {};
  return std::string(URL.substr(0, scheme + 3)) + ExtractURLHost(URL);
}

std::string WithTrailingSlash(std::string URL) {
  if (!EndsWith(URL, "/")) URL += '/';
  return URL;
}

std::string ExtractLastURLSegment(std::string_view Text) {
  const size_t slash = Text.rfind('/');
  return std::string(slash == std::string_view::npos ? Text : Text.substr(slash + 1));
}

bool IsDotSegment(std::string_view Segment) {
  // Upper-casing first lets "%2e" match too, so "%2E%2E" counts as "..".
  const std::string decoded = StringReplace(UpperCase(Segment), "%2E", ".");
  return decoded == "." || decoded == "..";
}

// "cal/x/" has an empty last segment and gives false here; HRefNamesItsOwnResource drops one
// trailing slash first and gives true.
bool HRefNamesAResource(std::string_view HRef) {
  const std::string segment = ExtractLastURLSegment(HRef);
  return !segment.empty() && !IsDotSegment(segment);
}

std::string StripFileExtension(std::string_view Name) {
  const size_t dot = Name.rfind('.');
  // A dot followed later by a backslash or colon is no extension: "a.b\c" comes back whole.
  if (dot == std::string_view::npos || Name.find_first_of("\\:", dot) != std::string_view::npos)
    return std::string(Name);
  return std::string(Name.substr(0, dot));
}

bool HRefNamesItsOwnResource(std::string_view HRef) {
  if (HRef.find("://") != std::string_view::npos) HRef.remove_prefix(ExtractURLRoot(HRef).size());
  if (!HRef.empty() && HRef.back() == '/') HRef.remove_suffix(1);
  const std::string segment = ExtractLastURLSegment(HRef);
  return !segment.empty() && !IsDotSegment(segment);
}

}  // namespace qb
