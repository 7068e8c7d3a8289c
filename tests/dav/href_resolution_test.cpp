/*
 * Checks three things about hrefs. ResolveHRef makes an absolute URL from an href and the URL that
 * answered. HRefKey gives different spellings of one resource the same key. PlaceInCollection
 * decides whether an href is a member, a collection or outside a given collection, and gives the
 * member's URL. The last test draws random slash paths and requires that each is placed the same
 * way whether it is read directly or, behind a leading blank, by the general resolution.
 */
#include "dav/href_resolution.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

namespace qb {
namespace {

TEST(HRefResolutionTest, AnHrefIsResolvedAgainstTheURLThatAnswered) {
  // The base ends in "/", so a relative href is appended to it: "./e1.ics" gives
  // .../jo/cal/e1.ics, and "../x/" drops "cal" to give .../jo/x/.
  const char* base = "http://127.0.0.1:5232/jo/cal/";
  struct Case {
    const char* href;
    const char* base;
    const char* resolved;
  } cases[] = {
      {"h%3Ai.ics", base, "http://127.0.0.1:5232/jo/cal/h%3Ai.ics"},  // relative, not a scheme
      {"./e1.ics", base, "http://127.0.0.1:5232/jo/cal/e1.ics"},
      {"../x/", base, "http://127.0.0.1:5232/jo/x/"},
      {"../../../../x/", base, "http://127.0.0.1:5232/x/"},
      {"principals/jo/", "http://127.0.0.1:5232/", "http://127.0.0.1:5232/principals/jo/"},
      {"books/", "http://127.0.0.1:5232/principals/jo/", "http://127.0.0.1:5232/principals/jo/books/"},
      {"w%3Ax/", "http://127.0.0.1:5232/user/calendars/", "http://127.0.0.1:5232/user/calendars/w%3Ax/"},
      // against a document, the reference replaces its last segment
      {"jo/", "http://127.0.0.1:5232/principals/me", "http://127.0.0.1:5232/principals/jo/"},
      {"/jo/cal/a.ics", base, "http://127.0.0.1:5232/jo/cal/a.ics"},
      {"/jo/./other/../cal/a.ics", base, "http://127.0.0.1:5232/jo/cal/a.ics"},
      {"/jo/cal/%2E%2e/a.ics", base, "http://127.0.0.1:5232/jo/a.ics"},
      {"/jo/cal/.%2E/a.ics", base, "http://127.0.0.1:5232/jo/a.ics"},
      {"/jo/cal/%2e/a.ics", base, "http://127.0.0.1:5232/jo/cal/a.ics"},
      {"/jo/cal/%2e%2E%2e/a.ics", base, "http://127.0.0.1:5232/jo/cal/%2e%2E%2e/a.ics"},  // three: a name
      {"/jo/cal/%2/.%2/a.ics", base, "http://127.0.0.1:5232/jo/cal/%2/.%2/a.ics"},
      {"//localhost:5232/jo/cal/a.ics", base, "http://localhost:5232/jo/cal/a.ics"},
      {"https://dav.example.com/jo/./a.ics", base, "https://dav.example.com/jo/a.ics"},
      {"https://dav.example.com", base, "https://dav.example.com/"},
      {"  /jo/cal/a.ics\r\n", base, "http://127.0.0.1:5232/jo/cal/a.ics"},
      {"", base, base},
      // what a URL cannot carry literally is escaped; escapes stay as they are
      {"/jo/cal/q?x.ics", base, "http://127.0.0.1:5232/jo/cal/q%3Fx.ics"},
      {"/jo/cal/q%3Fx.ics", base, "http://127.0.0.1:5232/jo/cal/q%3Fx.ics"},
      {"a#b.ics", base, "http://127.0.0.1:5232/jo/cal/a%23b.ics"},
      {"my cal/", base, "http://127.0.0.1:5232/jo/cal/my%20cal/"},
      {"/jo/cal/h:i.ics", base, "http://127.0.0.1:5232/jo/cal/h:i.ics"},
      {"mailto:jo@example.com", base, "mailto:jo@example.com"},
  };
  // The table shows these rules. Dot segments are removed even when escaped as %2E, but
  // "%2e%2E%2e" is three dots and stays a name. Surplus ".." segments stop at the root.
  // Surrounding blanks and line ends are trimmed, and an empty href resolves to the base. "?", "#"
  // and a blank are escaped while existing escapes are kept. An href with a scheme such as
  // "mailto:" is returned unchanged.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.href);
    EXPECT_EQ(ResolveHRef(c.href, c.base), c.resolved);
  }
}

TEST(HRefResolutionTest, SpellingsOfOneResourceHaveOneKey) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"http://h:8080/c/e1.ics", "http://h:8080/c/e%31.ics", true},
      {"http://h/c/h:i.ics", "http://h/c/h%3ai.ics", true},
      {"http://h/c/a.ics", "/c/a.ics", true},  // the collection's server either way
      {"http://h/c/a%2Fb.ics", "http://h/c/a/b.ics", false},  // an escaped "/" is no separator
      {"http://h/c/q%3Fx.ics", "http://h/c/q%3fx.ics", true},
      {"http://h/c/q%3Fx.ics", "http://h/c/q", false},
      {"http://h/c/A.ics", "http://h/c/a.ics", false},
      {"http://h/c/a%20b.ics", "http://h/c/a b.ics", true},
  };
  // An escape and the character it stands for give one key (e%31 and e1, %3a and ":", %20 and a
  // blank), and the case of hex digits does not matter. An escaped "/" stays apart from a real
  // separator, and letters of the path keep their case. An absolute path shares the key of a full
  // URL with that path.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(HRefKey(c.a) == HRefKey(c.b), c.same);
  }
}

TEST(HRefResolutionTest, OnlyAResourceWhoseParentIsTheCollectionIsAMember) {
  // The collection's path holds an escaped blank, so an href written with a literal blank must
  // still match it.
  const char* collection = "http://127.0.0.1:5232/jo/my%20cal/";
  using enum THRefPlace;
  struct Case {
    const char* href;
    THRefPlace place;
    const char* url;  // of a member
  } cases[] = {
      {"/jo/my%20cal/a.ics", hpMember, "http://127.0.0.1:5232/jo/my%20cal/a.ics"},
      {"/jo/my cal/a.ics", hpMember, "http://127.0.0.1:5232/jo/my%20cal/a.ics"},
      {"a.ics", hpMember, "http://127.0.0.1:5232/jo/my%20cal/a.ics"},
      {"./a.ics", hpMember, "http://127.0.0.1:5232/jo/my%20cal/a.ics"},
      {"h%3Ai.ics", hpMember, "http://127.0.0.1:5232/jo/my%20cal/h%3Ai.ics"},
      {"/jo/my%20cal/q?x.ics", hpMember, "http://127.0.0.1:5232/jo/my%20cal/q%3Fx.ics"},
      {"http://127.0.0.1:5232/jo/my%20cal/a.ics", hpMember, "http://127.0.0.1:5232/jo/my%20cal/a.ics"},
      {"HTTP://127.0.0.1:5232/jo/my%20cal/a.ics", hpMember, "http://127.0.0.1:5232/jo/my%20cal/a.ics"},
      // the server by another of its names: addressed through the collection's own
      {"http://localhost:5232/jo/my%20cal/a.ics", hpMember, "http://127.0.0.1:5232/jo/my%20cal/a.ics"},
      {"http://[::1]:5232/jo/my%20cal/a.ics", hpMember, "http://127.0.0.1:5232/jo/my%20cal/a.ics"},
      {"/jo/other/../my%20cal/a.ics", hpMember, "http://127.0.0.1:5232/jo/my%20cal/a.ics"},
      {"/jo/my%20cal/a%2Fb.ics", hpMember, "http://127.0.0.1:5232/jo/my%20cal/a%2Fb.ics"},
      {"http://localhost:80/jo/my%20cal/a.ics", hpOutside, nullptr},  // another port
      {"https://127.0.0.1:5232/jo/my%20cal/a.ics", hpOutside, nullptr},
      {"/jo/my%20Cal/a.ics", hpOutside, nullptr},
      {"/jo/my%20cal/sub/a.ics", hpOutside, nullptr},
      {"/jo/a.ics", hpOutside, nullptr},
      {"../x", hpOutside, nullptr},
      {"/jo/my%20cal/../other/a.ics", hpOutside, nullptr},
      {"mailto:jo@example.com", hpOutside, nullptr},
      {"/jo/my%20cal/", hpCollection, nullptr},
      {"/jo/my%20cal", hpCollection, nullptr},
      {"", hpCollection, nullptr},
      {"/jo/my%20cal/sub/", hpCollection, nullptr},
      {"/elsewhere/", hpCollection, nullptr},
      {"/jo/my%20cal/.", hpCollection, nullptr},
      {"/jo/my%20cal/%2E%2e", hpCollection, nullptr},
  };
  // A member's parent must be the collection itself. A scheme in another case, or another name of
  // the server on the same port (localhost, [::1]), still counts, and the member URL takes the
  // collection's own host. Another port or scheme, a deeper path, a sibling or a case difference
  // in the path is outside. Any href that resolves to the collection or ends in "/" counts as a
  // collection.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.href);
    const TPlacedHRef placed = PlaceInCollection(c.href, collection);
    EXPECT_EQ(placed.Place, c.place);
    // Only members carry a URL in this table, so the URL is compared only for them.
    if (c.url) EXPECT_EQ(placed.URL, c.url);
  }
  // Empty segments count: a collection at the server's root, and one holding "//".
  const struct {
    const char* href;
    const char* collection;
    THRefPlace place;
  } segments[] = {
      {"/a.ics", "http://h/", hpMember},
      {"http://h//a.ics", "http://h/", hpOutside},
      {"/c%2Fa.ics", "http://h/", hpMember},
      {"/c//a.ics", "http://h/c/", hpOutside},
      {"/c//a.ics", "http://h/c//", hpMember},
      {"/c/", "http://h/c//", hpCollection},
      {"/c/a.ics", "http://h/c//", hpOutside},
  };
  for (const auto& c : segments) {
    SCOPED_TRACE(std::string(c.href) + " in " + c.collection);
    EXPECT_EQ(PlaceInCollection(c.href, c.collection).Place, c.place);
  }
  // A collection URL without its final "/" (where a redirect led) names the same collection.
  EXPECT_EQ(PlaceInCollection("/jo/book/a.vcf", "http://h/jo/book").Place, hpMember);
  EXPECT_EQ(PlaceInCollection("a.vcf", "http://h/jo/book").URL, "http://h/jo/book/a.vcf");
}

// Most listed hrefs are absolute paths spelt plainly ("/jo/cal/a.ics"); they are placed against
// the collection's path as it is, or with its escapes undone when it has any.
TEST(HRefResolutionTest, APlainPathIsPlacedByItsSegments) {
  using enum THRefPlace;
  const char* cal = "http://h:8008/jo/cal/";
  struct Case {
    const char* href;
    const char* collection;
    THRefPlace place;
    const char* url;
  } cases[] = {
      {"/jo/cal/a.ics", cal, hpMember, "http://h:8008/jo/cal/a.ics"},
      {"/jo/cal/a..b.ics", cal, hpMember, "http://h:8008/jo/cal/a..b.ics"},
      {"/jo/cal/\xC3\xA4.ics", cal, hpMember, "http://h:8008/jo/cal/\xC3\xA4.ics"},
      {"/jo/cal/h:i.ics", cal, hpMember, "http://h:8008/jo/cal/h:i.ics"},
      {"/jo/cal/sub/a.ics", cal, hpOutside, "http://h:8008/jo/cal/sub/a.ics"},
      {"/jo/cal/sub/", cal, hpCollection, "http://h:8008/jo/cal/sub/"},
      {"/jo/cal/", cal, hpCollection, "http://h:8008/jo/cal/"},
      {"/jo/cal", cal, hpCollection, "http://h:8008/jo/cal/"},
      {"/", cal, hpCollection, "http://h:8008/"},
      // a sibling whose name starts with the collection's
      {"/jo/calx/a.ics", cal, hpOutside, "http://h:8008/jo/calx/a.ics"},
      {"/jo/calx", cal, hpOutside, "http://h:8008/jo/calx"},
      {"/jo/ca", cal, hpOutside, "http://h:8008/jo/ca"},
      {"/jo/a.ics", cal, hpOutside, "http://h:8008/jo/a.ics"},
      {"/a.ics", cal, hpOutside, "http://h:8008/a.ics"},
      // empty segments count
      {"/jo/cal//a.ics", cal, hpOutside, "http://h:8008/jo/cal//a.ics"},
      {"/jo//cal/a.ics", cal, hpOutside, "http://h:8008/jo//cal/a.ics"},
      {"/c//a.ics", "http://h/c//", hpMember, "http://h/c//a.ics"},
      {"/c/", "http://h/c//", hpCollection, "http://h/c/"},
      {"/c/a.ics", "http://h/c//", hpOutside, "http://h/c/a.ics"},
      // the collection's URL without "/", with a query, at the root, without a server
      {"/jo/cal/a.ics", "http://h/jo/cal", hpMember, "http://h/jo/cal/a.ics"},
      {"/jo/cal", "http://h/jo/cal", hpCollection, "http://h/jo/cal/"},
      {"/jo/cal/a.ics", "http://h/jo/cal/?x=1", hpMember, "http://h/jo/cal/a.ics"},
      {"/jo/cal/a.ics", "http://h/jo/cal?x=1", hpMember, "http://h/jo/cal/a.ics"},
      {"/a.ics", "http://h/", hpMember, "http://h/a.ics"},
      {"/a.ics", "http://h", hpMember, "http://h/a.ics"},
      {"/jo/cal/a.ics", "/jo/cal/", hpMember, "/jo/cal/a.ics"},
      {"/jo/cal/a.ics", "jo/cal/", hpMember, "/jo/cal/a.ics"},
      // a collection with escapes in its path holds the plain spelling of its name
      {"/jo/abc/x.ics", "http://h/jo/a%62c/", hpMember, "http://h/jo/abc/x.ics"},
      {"/jo/abc", "http://h/jo/a%62c/", hpCollection, "http://h/jo/abc/"},
      {"/jo/abc/x.ics", "http://h/jo/a%62c", hpMember, "http://h/jo/abc/x.ics"},
      {"/jo/a/c/x.ics", "http://h/jo/a%2Fc/", hpOutside, "http://h/jo/a/c/x.ics"},
      {"/jo/abd/x.ics", "http://h/jo/a%62c/", hpOutside, "http://h/jo/abd/x.ics"},
      // a segment starting with "." is read as the general path reads it
      {"/jo/cal/.hidden", cal, hpMember, "http://h:8008/jo/cal/.hidden"},
      {"/jo/x/../cal/a.ics", cal, hpMember, "http://h:8008/jo/cal/a.ics"},
  };
  // Here the URL is compared for every place, not only for members. "/jo/calx/a.ics" is outside
  // even though "/jo/cal" is a prefix of its text, so segments are compared whole. A query on the
  // collection URL is dropped. A collection given without a server yields path-only URLs. A
  // collection spelt "a%62c" takes members written "abc", and the member URL keeps their plain
  // spelling.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.href) + " in " + c.collection);
    const TPlacedHRef placed = PlaceInCollection(c.href, c.collection);
    EXPECT_EQ(placed.Place, c.place);
    EXPECT_EQ(placed.URL, c.url);
  }
}

// Every href placed with a blank before it (which is dropped) is placed as the href itself: a
// plain path is read directly, the same path behind a blank by the general resolution.
TEST(HRefResolutionTest, APlainPathIsPlacedAsTheGeneralResolutionPlacesIt) {
  // The collections include the empty string, an upper-case host, a query, a path holding "%2e",
  // and a path ending in "//", so every branch of the direct reading meets the general one.
  const char* collections[] = {"http://h/jo/cal/", "http://h/jo/cal", "http://h:8008/jo/a%62c/",
                               "http://h/",        "http://h",        "http://h/c//",
                               "/jo/cal/",         "jo/cal/",         "http://h/jo/cal/?q=1",
                               "https://H:8443/jo/cal/", "http://h/%2e/jo/", ""};
  // The segments mix plain names, an empty one, dot segments, a name that only starts with ".", an
  // escape, a blank and a non-ASCII name.
  const char* segments[] = {"jo", "cal", "calx", "a.ics", "", "abc", "a%62c", ".", "..", ".x", "x y", "c", "\xC3\xBC"};
  // A fixed seed makes every run draw the same 20000 hrefs, so a failure repeats exactly.
  std::mt19937 random(20261214);
  for (int round = 0; round < 20000; ++round) {
    const std::string collection = collections[random() % std::size(collections)];
    std::string href;
    // Each href has 0 to 4 segments, each preceded by "/", for example "/jo/../a.ics". With no
    // segments the href is "" or, after a final "/", just "/".
    for (size_t n = random() % 5; n > 0; --n) href.append("/").append(segments[random() % std::size(segments)]);
    // About a third of the hrefs end in "/", which exercises collection-shaped paths.
    if (random() % 3 == 0) href += '/';
    SCOPED_TRACE("\"" + href + "\" in " + collection);
    const TPlacedHRef direct = PlaceInCollection(href, collection);
    const TPlacedHRef general = PlaceInCollection(" " + href, collection);
    // ASSERT stops at the first mismatch, so the trace names exactly one href and collection.
    ASSERT_EQ(direct.Place, general.Place);
    ASSERT_EQ(direct.URL, general.URL);
  }
}

}  // namespace
}  // namespace qb
