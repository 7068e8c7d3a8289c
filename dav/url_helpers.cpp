#include "dav/url_helpers.h"

#include <vector>

#include "platform/http/url_encode.h"
#include "platform/rtl/text.h"

namespace qb {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '%' && i + 2 < Text.size()) {
      const int high = HexDigit(Text[i + 1]);
      const int low = HexDigit(Text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += Text[i];
  }
  return out;
}

// The path of a URL or an href without its origin, query and fragment.
std::string_view PathOf(std::string_view URL) {
  if (const size_t scheme = URL.find("://"); scheme != std::string_view::npos) {
    const size_t slash = URL.find('/', scheme + 3);
    URL = slash == std::string_view::npos ? std::string_view("/") : URL.substr(slash);
  }
  return URL.substr(0, URL.find_first_of("?#"));
}

// The decoded segments of a path after the "/" it starts with, "." and ".." resolved
// (RFC 3986 5.2.4); a path that ends with "/" ends with an empty segment.
std::vector<std::string> Segments(std::string_view Path) {
  std::vector<std::string> segments;
  if (!Path.empty() && Path.front() == '/') Path.remove_prefix(1);
  for (size_t start = 0;;) {
    const size_t slash = Path.find('/', start);
    const std::string segment =
        PercentDecoded(Path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    const bool last = slash == std::string_view::npos;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (segment == ".") {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(segment);
    }
    if (last) break;
    start = slash + 1;
  }
  return segments;
}

}  // namespace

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

std::string ExtractLastURLSegment(std::string_view Text) {
  const size_t slash = Text.rfind('/');
  return std::string(slash == std::string_view::npos ? Text : Text.substr(slash + 1));
}

bool IsDotSegment(std::string_view Segment) {
  const std::string decoded = StringReplace(UpperCase(Segment), "%2E", ".");
  return decoded == "." || decoded == "..";
}

bool HRefNamesAResource(std::string_view HRef) {
  const std::string segment = ExtractLastURLSegment(HRef);
  return !segment.empty() && !IsDotSegment(segment);
}

std::string StripFileExtension(std::string_view Name) {
  const size_t dot = Name.rfind('.');
  if (dot == std::string_view::npos || Name.find_first_of("\\:", dot) != std::string_view::npos)
    return std::string(Name);
  return std::string(Name.substr(0, dot));
}

std::string AbsoluteHRef(std::string_view HRef, std::string_view RequestURL) {
  if (HRef.find("://") != std::string_view::npos) return std::string(HRef);
  return ExtractURLRoot(RequestURL) + std::string(HRef);
}

bool IsCollectionMember(std::string_view HRef, std::string_view CollectionURL) {
  const bool absolute = HRef.find("://") != std::string_view::npos;
  if (absolute && http::URLOrigin(HRef) != http::URLOrigin(CollectionURL)) return false;
  std::string_view collectionPath = PathOf(CollectionURL);
  std::string path;
  if (absolute || StartsWith(HRef, "/")) {
    path = PathOf(HRef);
  } else {
    // Relative to the collection, taken as a folder whether or not its URL ends with "/".
    path = std::string(collectionPath);
    if (!EndsWith(path, "/")) path += '/';
    path += PathOf(HRef);
  }
  std::vector<std::string> collection = Segments(collectionPath);
  if (!collection.empty() && collection.back().empty()) collection.pop_back();
  std::vector<std::string> resource = Segments(path);
  // Dot segments are resolved by now: one at the end leaves an empty last segment.
  if (resource.empty() || resource.back().empty()) return false;
  resource.pop_back();
  return resource == collection;
}

bool HRefNamesItsOwnResource(std::string_view HRef) {
  if (HRef.find("://") != std::string_view::npos) HRef.remove_prefix(ExtractURLRoot(HRef).size());
  if (!HRef.empty() && HRef.back() == '/') HRef.remove_suffix(1);
  const std::string segment = ExtractLastURLSegment(HRef);
  return !segment.empty() && !IsDotSegment(segment);
}

}  // namespace qb
