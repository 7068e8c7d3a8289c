#include "dav/url_helpers.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(URLHelpersTest, OnlyAnHrefWhoseParentIsTheCollectionItselfIsAMember) {
  const char* collection = "http://127.0.0.1:5232/jo/my%20cal/";
  struct Case {
    const char* href;
    bool member;
  } cases[] = {
      {"/jo/my%20cal/a.ics", true},
      {"/jo/my cal/a.ics", true},  // the same path, written without its escape
      {"/jo/my%20Cal/a.ics", false},
      {"a.ics", true},  // relative to the collection
      {"http://127.0.0.1:5232/jo/my%20cal/a.ics", true},
      {"HTTP://127.0.0.1:5232/jo/my%20cal/a.ics", true},
      {"http://127.0.0.1:80/jo/my%20cal/a.ics", false},  // another server
      {"https://127.0.0.1:5232/jo/my%20cal/a.ics", false},
      {"/jo/my%20cal/", false},     // the collection
      {"/jo/my%20cal/sub/", false},  // a sub-collection
      {"/jo/my%20cal/sub/a.ics", false},
      {"/jo/a.ics", false},
      {"../x", false},
      {"/elsewhere/other.ics", false},
      {"/jo/my%20cal/../other/a.ics", false},
      {"/jo/other/../my%20cal/a.ics", true},
      {"/jo/my%20cal/.", false},
      {"/jo/my%20cal/..", false},
      {"/jo/my%20cal/%2E%2e", false},
      {"/jo/my%20cal/a%2Fb.ics", true},  // an escaped "/" stays inside its segment
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCollectionMember(c.href, collection), c.member) << c.href;
  // A collection URL without its final "/" names the same collection.
  EXPECT_TRUE(IsCollectionMember("/jo/book/a.vcf", "http://h/jo/book"));
  EXPECT_TRUE(IsCollectionMember("a.vcf", "http://h/jo/book"));
}

}  // namespace
}  // namespace qb
