// The repair of CardDAV answers whose date properties carry an attribute of an undeclared prefix.

#include "carddav/carddav_client.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

namespace qb {
namespace {

TEST(CardDAVClientTest, ThePrefixRepairTouchesTagsOnlyNeverTheirTextOrValues) {
  struct Case {
    const char* answer;
    const char* repaired;
  } cases[] = {
      {"<D:getlastmodified c:dt=\"dateTime.rfc1123\">x</D:getlastmodified>",
       "<D:getlastmodified cdt=\"dateTime.rfc1123\">x</D:getlastmodified>"},
      {"<a C:DT='1' b=\"c:dt=2\"/>", "<a cdt='1' b=\"c:dt=2\"/>"},  // names only, not a value
      {"<D:href>/jo/book/abc:dt=1.vcf</D:href>", "<D:href>/jo/book/abc:dt=1.vcf</D:href>"},
      {"<C:address-data>NOTE:Topic:dt=5 &lt;c:dt=x&gt;</C:address-data>",
       "<C:address-data>NOTE:Topic:dt=5 &lt;c:dt=x&gt;</C:address-data>"},
      {"<C:address-data><![CDATA[NOTE:<c:dt=5>]]></C:address-data>",
       "<C:address-data><![CDATA[NOTE:<c:dt=5>]]></C:address-data>"},
      {"<!-- <a c:dt=1> --><?pi c:dt=1?><b c:dt=1>", "<!-- <a c:dt=1> --><?pi c:dt=1?><b cdt=1>"},
      {"<b x=\">\" c:dt=1>c:dt=</b>", "<b x=\">\" cdt=1>c:dt=</b>"},  // a ">" inside a value
      {"<b c:dt=", "<b cdt="},                                       // cut off in a tag
      {"text c:dt= <!-- open", "text c:dt= <!-- open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(FixDavXmlPrefixes(c.answer), c.repaired);
  }
}

// An answer without "c:dt=" anywhere is handed back as it is; an answer that has one somewhere
// is repaired tag by tag. A comment holding "c:dt=" before an answer takes it the second way
// and leaves the rest to read as it reads alone, so both ways give one result.
TEST(CardDAVClientTest, AnAnswerWithNothingToRepairReadsAsOneThatHasSomething) {
  const char* pieces[] = {"<",  ">",   "/>", "\"", "'",         "a",   " ",    "=",  "c:d", "t=",  "C:DT",
                          "dt", "c:",  "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>", "<!", "\r\n", "x:dt="};
  const std::string marked = "<!--c:dt=-->";
  std::mt19937 random(6352);
  for (int round = 0; round < 20000; ++round) {
    std::string answer;
    for (size_t n = random() % 12; n > 0; --n) answer += pieces[random() % std::size(pieces)];
    SCOPED_TRACE(answer);
    ASSERT_EQ(marked + FixDavXmlPrefixes(answer), FixDavXmlPrefixes(marked + answer));
  }
}

}  // namespace
}  // namespace qb
