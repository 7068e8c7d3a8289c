// The repair of CardDAV answers whose date properties carry an attribute of an undeclared prefix.

#include "carddav/carddav_client.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qb
