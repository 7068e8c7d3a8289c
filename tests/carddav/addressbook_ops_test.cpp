// The address book at BaseURL itself: the resource-type test, its collection tag and display
// name, the making and renaming of address books and the iCloud address book's URL, against a
// scripted server.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "carddav/addressbook.h"
#include "dav/multistatus.h"
#include "platform/http/errors.h"
#include "tests/carddav/client_test_support.h"
#include "tests/support/property_routes.h"

namespace qb {
namespace {

using test::FakeHttpServer;
using test::FakeReply;
using test::FakeRequest;
using test::MultiStatusOf;

// Wraps the given properties in a multistatus with one response for /jo/book/ and one propstat.
// The status defaults to 200; a test passes "HTTP/1.1 404 Not Found" to report the property as
// absent.
std::string Answer(const std::string& props, const std::string& status = "HTTP/1.1 200 OK") {
  return MultiStatusOf("<D:response><D:href>/jo/book/</D:href><D:propstat><D:prop>" + props + "</D:prop><D:status>" +
                       status + "</D:status></D:propstat></D:response>");
}

// The resource type of an address book: both the DAV collection element and the CardDAV
// addressbook element.
const std::string kBookType = "<D:resourcetype><D:collection/><C:addressbook/></D:resourcetype>";

// A 207 answer whose only propstat carries the given status, so a write can fail inside a
// multistatus even though the HTTP status itself is 207.
FakeReply PropStat(const std::string& status) {
  return FakeReply::MultiStatus(Answer("<D:displayname/>", status));
}

class AddressbookOpsTest : public ::testing::Test {
 protected:
  // Answers by method and, for a PROPFIND, by the property asked for.
  void Serve(std::map<std::string, FakeReply> replies) {
    // The old server goes before the new one starts, so each call starts with a fresh request log.
    server_.reset();
    // Principal and home-set discovery always lead to /jo/, even over a caller's entry with the
    // same key; CreateAddressbook makes its collection under that home set.
    replies["PROPFIND current-user-principal"] =
        FakeReply::MultiStatus(Answer("<D:current-user-principal><D:href>/jo/</D:href></D:current-user-principal>"));
    replies["PROPFIND addressbook-home-set"] =
        FakeReply::MultiStatus(Answer("<C:addressbook-home-set><D:href>/jo/</D:href></C:addressbook-home-set>"));
    // Keys of replies are either a method such as "MKCOL" or "PROPFIND " plus one of the five
    // property names given here.
    server_ = std::make_unique<FakeHttpServer>(test::PropertyRoutes(
        std::move(replies),
        {"resourcetype", "getctag", "displayname", "current-user-principal", "addressbook-home-set"}));
    // The base URL depends on the new server's address, so it is set again on every call.
    book_.SetBaseURL(server_->URL("/jo/book/"));
  }

  std::unique_ptr<FakeHttpServer> server_;
  TCDAddressbook book_;
};

TEST_F(AddressbookOpsTest, OnlyAnAddressBookIsAnAddressBook) {
  struct Case {
    const char* name;
    FakeReply reply;
    bool book;
  } cases[] = {
      {"address book", FakeReply::MultiStatus(Answer(kBookType)), true},
      {"calendar",
       FakeReply::MultiStatus(Answer("<D:resourcetype><D:collection/><K:calendar "
                                     "xmlns:K=\"urn:ietf:params:xml:ns:caldav\"/></D:resourcetype>")),
       false},
      {"404", FakeReply::Answer(404, "Not Found"), false},
      {"closed", FakeReply::CloseWithoutAnswer(), false},
  };
  // Each case has its own server, so Requests().at(0) is that case's resource-type PROPFIND alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve({{"PROPFIND resourcetype", c.reply}});
    EXPECT_EQ(book_.BaseURLIsAddressbook(), c.book);
    const auto request = server_->Requests().at(0);
    // Depth 0 asks about the collection itself, not its members.
    EXPECT_EQ(request.Header("Depth"), "0");
    EXPECT_EQ(request.Header("Content-Type"), "application/xml; charset=\"utf-8\"");
  }
  // A 200 ms read timeout against a reply delayed by 1500 ms must throw the timeout exception, not
  // return false the way the 404 and closed cases do.
  FakeReply late = FakeReply::MultiStatus(Answer(kBookType));
  late.Delay = std::chrono::milliseconds(1500);
  Serve({{"PROPFIND resourcetype", late}});
  book_.HTTP().ReadTimeout = 200;
  EXPECT_THROW(book_.BaseURLIsAddressbook(), http::EIdReadTimeout);
}

TEST_F(AddressbookOpsTest, TheTagAndTheNameOfTheCollection) {
  Serve({{"PROPFIND resourcetype", FakeReply::MultiStatus(Answer(kBookType))},
         {"PROPFIND getctag", FakeReply::MultiStatus(Answer("<CS:getctag>42</CS:getctag>"))},
         {"PROPFIND displayname", FakeReply::MultiStatus(Answer("<D:displayname>Family &amp; Friends</D:displayname>"))}});
  EXPECT_EQ(book_.GetAddressbookCTag(), "42");
  // The getctag PROPFIND sends the charset unquoted, unlike the quoted form in the resource-type
  // probe.
  EXPECT_EQ(server_->Requests("PROPFIND").back().Header("Content-Type"), "application/xml; charset=utf-8");
  EXPECT_EQ(book_.AddressbookDisplayName(), "Family & Friends");

  Serve({{"PROPFIND resourcetype", FakeReply::MultiStatus(Answer(kBookType))},
         {"PROPFIND getctag", FakeReply::MultiStatus(Answer("<CS:getctag/>", "HTTP/1.1 404 Not Found"))},
         {"PROPFIND displayname", FakeReply::CloseWithoutAnswer()}});
  // A 404 propstat for the tag yields an empty string, while a connection closed before the
  // display name arrives throws.
  EXPECT_EQ(book_.GetAddressbookCTag(), "");
  EXPECT_THROW(book_.AddressbookDisplayName(), EIncompleteListing);

  // Any collection has a display name; only an address book has a tag to ask for.
  Serve({{"PROPFIND displayname", FakeReply::MultiStatus(Answer("<D:displayname>Work</D:displayname>"))}});
  EXPECT_EQ(book_.AddressbookDisplayName(), "Work");
  try {
    book_.GetAddressbookCTag();
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "URL is not addressbook");
  }
  // The resource-type check comes first: no PROPFIND that names getctag was sent to a URL that is
  // not an address book.
  EXPECT_TRUE(server_->Requests("PROPFIND").back().Body.find("getctag") == std::string::npos);
}

TEST_F(AddressbookOpsTest, ANewAddressBookIsMadeUnderTheHomeSetAndNamedByAPropPatch) {
  Serve({{"MKCOL", FakeReply::Answer(201, "Created")}, {"PROPPATCH", PropStat("HTTP/1.1 200 OK")}});
  // The name holds "=", "&" and "<" to show how the list entry and the XML body each treat them.
  book_.CreateAddressbook("Fam=ily & <Friends>");
  ASSERT_EQ(book_.Addressbooks().Count(), 1);
  const std::string url = book_.Addressbooks().ValueFromIndex(0);
  // The new URL is the home set /jo/ plus an uppercase hex UUID, ending in "/".
  EXPECT_TRUE(std::regex_match(url, std::regex(server_->URL("/jo/") + "[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}/")))
      << url;
  // In the list entry the "=" becomes another character, while "&" and "<" stay as they are.
  EXPECT_EQ(book_.Addressbooks().Names(0), "Fam\xEF\xBC\x9Dily & <Friends>");  // an "=" would end the name
  // The tag list gains an empty entry at the same index as the new address book.
  EXPECT_EQ(book_.AddressbooksCTags().Strings(0), "");

  const auto mkcol = server_->Requests("MKCOL").at(0);
  EXPECT_EQ(server_->URL(mkcol.Target), url);
  // MKCOL sets only an empty display name through empty CDATA; the real name follows in the
  // PROPPATCH.
  EXPECT_EQ(mkcol.Body,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<D:mkcol xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\">\r\n"
            "  <D:set>\r\n    <D:prop>\r\n      <D:resourcetype>\r\n        <D:collection/>\r\n"
            "        <C:addressbook/>\r\n      </D:resourcetype>\r\n"
            "      <D:displayname><![CDATA[]]></D:displayname>\r\n    </D:prop>\r\n  </D:set>\r\n</D:mkcol>");
  const auto proppatch = server_->Requests("PROPPATCH").at(0);
  // The name is patched on the collection the MKCOL just made.
  EXPECT_EQ(proppatch.Target, mkcol.Target);
  EXPECT_TRUE(proppatch.Body.starts_with("<?xml")) << "no preamble";
  // In the PROPPATCH body "&", "<" and ">" are XML-escaped, while "=" stays unchanged.
  EXPECT_NE(proppatch.Body.find("<D:displayname>Fam=ily &amp; &lt;Friends&gt;</D:displayname>"), std::string::npos);
}

TEST_F(AddressbookOpsTest, AWriteSucceedsOnlyWhenEveryStatusInItsAnswerDoes) {
  // MKCOL succeeds with 201, but the PROPPATCH answer holds a 403 propstat.
  Serve({{"MKCOL", FakeReply::Answer(201, "Created")}, {"PROPPATCH", PropStat("HTTP/1.1 403 Forbidden")}});
  EXPECT_THROW(book_.CreateAddressbook("Family"), http::EIdHTTPProtocolException);
  // The collection was made before the naming failed, so the list keeps it.
  EXPECT_EQ(book_.Addressbooks().Count(), 1);  // the address book is there, nameless
  // Renaming sends the same PROPPATCH to /jo/book/ and fails on the same 403.
  EXPECT_THROW(book_.RenameAddressbook("Family"), http::EIdHTTPProtocolException);

  // A 207 to MKCOL whose propstat is 409 counts as a failure. The list stays at one entry from the
  // earlier call, and naming is never tried.
  Serve({{"MKCOL", PropStat("HTTP/1.1 409 Conflict")}});
  EXPECT_THROW(book_.CreateAddressbook("Family"), http::EIdHTTPProtocolException);
  EXPECT_EQ(book_.Addressbooks().Count(), 1);
  EXPECT_TRUE(server_->Requests("PROPPATCH").empty());
}

TEST_F(AddressbookOpsTest, RenamingRefusesAURLThatNamesNoCollection) {
  Serve({{"PROPPATCH", PropStat("HTTP/1.1 200 OK")}});
  book_.RenameAddressbook("Büro");
  EXPECT_EQ(server_->Requests("PROPPATCH").at(0).Target, "/jo/book/");
  // The root, a path ending in "..", and ".." escaped in mixed case all throw before any request
  // is sent. The count below holds only the first rename.
  for (const char* path : {"/", "/jo/book/..", "/jo/%2e%2E/"}) {
    SCOPED_TRACE(path);
    book_.SetBaseURL(server_->URL(path));
    EXPECT_THROW(book_.RenameAddressbook("x"), Exception);
  }
  EXPECT_EQ(server_->Requests().size(), 1u);
}

TEST_F(AddressbookOpsTest, TheiCloudAddressBookNeedsCredentialsAndTheAccountOfThePrincipal) {
  struct Case {
    const char* user;
    const char* password;
  } missing[] = {{"", "secret"}, {"jo", ""}, {" \t", "secret"}, {"jo", "\r\n"}};
  for (const auto& c : missing) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.password);
    book_.SetUserName(c.user);
    book_.SetPassword(c.password);
    book_.SetBaseURL("https://dav.example.com/");
    try {
      book_.GetiCloudAddressbookURL();
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Credentials not set");
    }
    // A refused call leaves the base URL as it was.
    EXPECT_EQ(book_.BaseURL(), "https://dav.example.com/");
  }

  const std::string host = "https://p01-contacts.example.com/";
  // The first path segment of the principal URL is put between the given host and
  // "/carddavhome/card/".
  EXPECT_EQ(TCDAddressbook::iCloudAddressbookURL(host, "https://contacts.icloud.com/1234567/principal/"),
            host + "1234567/carddavhome/card/");
  // An explicit port 443 changes nothing, and a principal path of one segment is enough.
  EXPECT_EQ(TCDAddressbook::iCloudAddressbookURL(host, "https://contacts.icloud.com:443/89/"), host + "89/carddavhome/card/");
  // No path, an empty first segment, a ".." segment, or no "/" after the host all throw.
  for (const char* principal : {"https://contacts.icloud.com/", "https://contacts.icloud.com//principal/",
                                "https://contacts.icloud.com/../principal/", "https://contacts.icloud.com"}) {
    SCOPED_TRACE(principal);
    EXPECT_THROW(TCDAddressbook::iCloudAddressbookURL(host, principal), Exception);
  }
}

}  // namespace
}  // namespace qb
