#include "dav/href_resolution.h"

#include <algorithm>
#include <vector>

#include "platform/http/url_encode.h"
#include "platform/rtl/text.h"

namespace qb {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The URL up to its query or fragment ("?" or "#").
std::string_view WithoutQuery(std::string_view URL) { return URL.substr(0, std::min(URL.find('?'), URL.find('#'))); }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of a scheme followed by ":" at the start of Text (RFC 3986 3.1); 0 when none.
size_t SchemeLength(std::string_view Text) {
  if (Text.empty() || !IsAsciiLetter(Text[0])) return 0;
  for (size_t i = 1; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == ':') return i;
    if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

// "scheme://authority" and the path after it of a URL with an authority; the path of any other
// text.
struct TSplitURL {
  std::string_view Root;
  std::string_view Path;
};

TSplitURL Split(std::string_view URL) {
  const size_t scheme = SchemeLength(URL);
  if (scheme == 0 || URL.substr(scheme, 3) != "://") return {{}, URL};
  const size_t path = URL.find('/', scheme + 3);
  if (path == std::string_view::npos) return {URL, {}};
  return {URL.substr(0, path), URL.substr(path)};
}

// The reference with what a request URL cannot carry literally escaped; existing escapes stay.
std::string Escaped(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (const char ch : Text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= ' ' || c == 0x7F || ch == '?' || ch == '#') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

// Whether Segment is Dots ("." or ".."), each dot written as it is or as "%2E" in either case.
bool IsDot(std::string_view Segment, std::string_view Dots) {
  size_t dots = 0;
  for (size_t i = 0; i < Segment.size(); ++dots) {
    if (Segment[i] == '.') {
      ++i;
    } else if (Segment.size() - i >= 3 && Segment[i] == '%' && Segment[i + 1] == '2' &&
               (Segment[i + 2] == 'E' || Segment[i + 2] == 'e')) {
      i += 3;
    } else {
      return false;
    }
  }
  return dots == Dots.size();
}

// RFC 3986 5.2.4 on a path that starts with "/": "." and ".." segments are removed; one at the
// end leaves the path ending with "/".
std::string RemoveDotSegments(std::string_view Path) {
  std::vector<std::string_view> segments;
  Path.remove_prefix(1);
  for (size_t start = 0;;) {
    const size_t slash = Path.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view segment = Path.substr(start, last ? std::string_view::npos : slash - start);
    if (IsDot(segment, "..")) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (IsDot(segment, ".")) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(segment);
    }
    if (last) break;
    start = slash + 1;
  }
  std::string out;
  for (const std::string_view segment : segments) out.append("/").append(segment);
  return out.empty() ? "/" : out;
}

// A path with its escapes undone except those of "/", "?", "#" and "%" (HRefKey).
std::string PathKey(std::string_view Path) {
  std::string key;
  key.reserve(Path.size());
  for (size_t i = 0; i < Path.size(); ++i) {
    const size_t percent = std::min(Path.find('%', i), Path.size());
    key.append(Path.substr(i, percent - i));
    if ((i = percent) == Path.size()) break;
    const int high = i + 2 < Path.size() ? HexDigit(Path[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(Path[i + 2]) : -1;
    if (low < 0) {
      key += Path[i];
      continue;
    }
    const char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '/' || decoded == '?' || decoded == '#' || decoded == '%')
      key.append({'%', kHex[high], kHex[low]});
    else
      key += decoded;
    i += 2;
  }
  return key;
}

// The path's segments after its first "/" as keys, each after a "/" of its own: "/a/b%31" gives
// "/a/b1", "" and "/" give "/" (one empty segment). No key holds a "/", so two paths have equal
// segments when these are equal.
std::string SegmentKeys(std::string_view Path) {
  if (!Path.empty() && Path.front() == '/') Path.remove_prefix(1);
  return "/" + PathKey(Path);
}

// Segment keys without their last segment ("" for none left).
std::string WithoutLastSegment(const std::string& Keys) { return Keys.substr(0, Keys.rfind('/')); }

// Whether HRef is a path spelt plainly, as servers list their resources: one "/" first, no
// escape, nothing ResolveHRef would escape or trim, no "." or ".." segment (nor any segment
// starting with "."). Such a path resolves to itself on the collection's server, and its
// segment keys are its own text.
bool IsPlainPath(std::string_view HRef) {
  if (HRef.empty() || HRef[0] != '/' || (HRef.size() > 1 && HRef[1] == '/')) return false;
  char previous = 0;
  for (const char ch : HRef) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= ' ' || c == 0x7F || ch == '%' || ch == '?' || ch == '#' || (ch == '.' && previous == '/')) return false;
    previous = ch;
  }
  return true;
}

// PlaceInCollection for a plain path (IsPlainPath) in the collection split from its URL (less
// query), which lacks its final "/" when AddSlash. The path is on the collection's server, so
// its URL is the collection's root and the path, and its keys are compared with the
// collection's own: the collection's path with escapes undone, less the final "/".
TPlacedHRef PlacePlainPath(std::string_view HRef, const TSplitURL& Collection, bool AddSlash) {
  std::string url;
  url.reserve(Collection.Root.size() + HRef.size() + 1);
  url.append(Collection.Root).append(HRef);
  if (HRef.back() == '/') return {THRefPlace::hpCollection, std::move(url)};
  std::string escapedOwn;
  std::string_view own = AddSlash ? Collection.Path : Collection.Path.substr(0, Collection.Path.size() - 1);
  if ((!own.empty() && own.front() != '/') || own.find('%') != std::string_view::npos) {
    escapedOwn = WithoutLastSegment(SegmentKeys(std::string(Collection.Path) + (AddSlash ? "/" : "")));
    own = escapedOwn;
  }
  if (HRef == own) return {THRefPlace::hpCollection, std::move(url.append("/"))};
  const bool member = HRef.substr(0, HRef.rfind('/')) == own;
  return {member ? THRefPlace::hpMember : THRefPlace::hpOutside, std::move(url)};
}

std::string_view SchemeOfOrigin(std::string_view Origin) { return Origin.substr(0, Origin.find("://")); }
std::string_view PortOfOrigin(std::string_view Origin) { return Origin.substr(Origin.rfind(':')); }

}  // namespace

std::string ResolveHRef(std::string_view HRef, std::string_view BaseURL) {
  const std::string reference = Escaped(Trim(HRef));
  const TSplitURL base = Split(WithoutQuery(BaseURL));
  if (const size_t scheme = SchemeLength(reference); scheme != 0) {
    const TSplitURL target = Split(reference);
    if (target.Root.empty()) return reference;  // not a URL of a server
    return std::string(target.Root) + RemoveDotSegments(target.Path.empty() ? "/" : target.Path);
  }
  if (StartsWith(reference, "//")) {
    const std::string url = std::string(base.Root.substr(0, SchemeLength(base.Root) + 1)) + reference;
    const TSplitURL target = Split(url);
    return std::string(target.Root) + RemoveDotSegments(target.Path.empty() ? "/" : target.Path);
  }
  if (StartsWith(reference, "/")) return std::string(base.Root) + RemoveDotSegments(reference);
  std::string merged(base.Path.substr(0, base.Path.rfind('/') + 1));
  if (merged.empty()) merged = "/";
  return std::string(base.Root) + RemoveDotSegments(merged + reference);
}

std::string HRefKey(std::string_view URL) { return PathKey(Split(URL).Path); }

std::string HRefPath(std::string_view URL) {
  const TSplitURL split = Split(URL);
  return std::string(split.Root.empty() || !split.Path.empty() ? split.Path : "/");
}

TPlacedHRef PlaceInCollection(std::string_view HRef, std::string_view CollectionURL) {
  const std::string_view folder = WithoutQuery(CollectionURL);
  const bool addSlash = !EndsWith(folder, "/");
  if (IsPlainPath(HRef)) return PlacePlainPath(HRef, Split(folder), addSlash);

  const std::string slashed = std::string(folder) + (addSlash ? "/" : "");
  const std::string url = ResolveHRef(HRef, slashed);
  const TSplitURL collection = Split(slashed);
  const TSplitURL resolved = Split(url);
  const std::string home = http::URLOrigin(collection.Root);
  const std::string origin = http::URLOrigin(resolved.Root);
  const bool sameServer = origin == home || (!origin.empty() && SchemeOfOrigin(origin) == SchemeOfOrigin(home) &&
                                             PortOfOrigin(origin) == PortOfOrigin(home));
  if (EndsWith(resolved.Path, "/") || resolved.Path.empty()) return {THRefPlace::hpCollection, url};
  if (!sameServer) return {THRefPlace::hpOutside, url};
  const std::string member = std::string(collection.Root) + std::string(resolved.Path);

  const std::string path = SegmentKeys(resolved.Path);
  const std::string own = WithoutLastSegment(SegmentKeys(collection.Path));  // less the empty one after "/"
  // The collection named without its final "/".
  if (path == own) return {THRefPlace::hpCollection, member + "/"};
  return {WithoutLastSegment(path) == own ? THRefPlace::hpMember : THRefPlace::hpOutside, member};
}

}  // namespace qb
