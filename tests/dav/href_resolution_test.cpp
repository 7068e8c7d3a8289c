#include "dav/href_resolution.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(HRefResolutionTest, AnHrefIsResolvedAgainstTheURLThatAnswered) {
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
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(HRefKey(c.a) == HRefKey(c.b), c.same);
  }
}

TEST(HRefResolutionTest, OnlyAResourceWhoseParentIsTheCollectionIsAMember) {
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.href);
    const TPlacedHRef placed = PlaceInCollection(c.href, collection);
    EXPECT_EQ(placed.Place, c.place);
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

}  // namespace
}  // namespace qb
