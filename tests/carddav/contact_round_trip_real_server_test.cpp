// Contacts written by other clients, through Radicale and Xandikos: the other client stores its
// text; this client lists and fetches it, edits one field and stores it; fetched back, every
// physical line of a property the edit did not concern is what the server had before, byte for
// byte, and the edit is there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "carddav/addressbook.h"
#include "carddav/carddav_client.h"
#include "carddav/contact.h"
#include "carddav/vcard_folding.h"
#include "platform/http/web_dav.h"
#include "platform/rtl/text.h"
#include "tests/carddav/contact_test_support.h"
#include "tests/support/real_server.h"

namespace qb {
namespace {

using test::LinesOf;
using test::ReadFixture;
using test::RealServer;
using test::ServerKind;
using ::testing::Contains;

// One case of the round trip: the fixture the other client stores, the property name whose lines
// are left out of the byte comparison, the edit made to the loaded contact, and the check run on
// the contact parsed from the text fetched afterwards.
struct Edit {
  const char* file;
  const char* edited;  // the property whose lines the edit may change
  void (*edit)(TCDContact&);
  bool (*done)(const TCDContact&);  // the fetched contact shows the edit
};

// The one test walks these cases in order. PhoneNumbers(2) and PhoneNumbers(1) need the fixture to
// hold at least three and two numbers, since an index out of range raises EListError. The
// outlook21 case reaches its edit only on a server that accepts the first PUT.
const Edit kEdits[] = {
    // An untyped grouped number stays untyped.
    {"apple.vcf", "TEL", [](TCDContact& c) { c.PhoneNumbers(2)->Number = "+46 8 555 010 99"; },
     [](const TCDContact& c) { return c.PhoneNumbers(2)->Number == "+46 8 555 010 99"; }},
    {"apple_group.vcf", "NOTE", [](TCDContact& c) { c.SetNotes("Tuesdays"); },
     [](const TCDContact& c) { return c.Notes() == "Tuesdays"; }},
    {"google.vcf", "NICKNAME", [](TCDContact& c) { c.SetNickNames("Tommy"); },
     [](const TCDContact& c) { return c.NickNames() == "Tommy"; }},
    {"thunderbird.vcf", "EMAIL", [](TCDContact& c) { c.EMailAddresses(0)->Address = "pri@r.example"; },
     [](const TCDContact& c) { return c.EMailAddresses(0)->Address == "pri@r.example"; }},
    {"nextcloud.vcf", "ORG", [](TCDContact& c) { c.SetDivisions("Paris"); },
     [](const TCDContact& c) { return c.Divisions() == "Paris"; }},
    {"android.vcf", "TEL", [](TCDContact& c) { c.PhoneNumbers(1)->Number = "+55-11-3456-0000"; },
     [](const TCDContact& c) { return c.PhoneNumbers(1)->Number == "+55-11-3456-0000"; }},
    {"evolution.vcf", "EMAIL", [](TCDContact& c) { c.EMailAddresses(0)->Address = "kai@fjell.example"; },
     [](const TCDContact& c) { return c.EMailAddresses(0)->Address == "kai@fjell.example"; }},
    {"org.vcf", "NOTE", [](TCDContact& c) { c.SetNotes("Carrier"); },
     [](const TCDContact& c) { return c.Notes() == "Carrier"; }},
    {"nokia21.vcf", "FN", [](TCDContact& c) { c.SetFormattedName("P\xC3\xA4ivi Virtanen"); },
     [](const TCDContact& c) { return c.FormattedName() == "P\xC3\xA4ivi Virtanen"; }},
    // Refused by Radicale as Outlook writes it (quoted-printable soft line breaks, BASE64).
    {"outlook21.vcf", "NOTE", [](TCDContact& c) { c.SetNotes("Neue Notiz f\xC3\xBCr J\xC3\xBCrgen\r\nbitte lesen"); },
     [](const TCDContact& c) { return c.Notes() == "Neue Notiz f\xC3\xBCr J\xC3\xBCrgen\r\nbitte lesen"; }},
};

class ContactRoundTripRealServerTest : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override {
    QB_SKIP_UNLESS_INSTALLED(GetParam());
    server_ = std::make_unique<RealServer>(GetParam());
    book_.SetUserName(server_->User());
    book_.SetPassword(server_->Password());
    // For Xandikos the base URL is a fixed path and no collection is made. Every other kind gets a
    // "contacts" collection under the user's path, made with MKCOL.
    if (GetParam() == ServerKind::Xandikos) {
      book_.SetBaseURL(server_->URL() + "user/contacts/addressbook/");
      return;
    }
    book_.SetBaseURL(server_->URL() + server_->User() + "/contacts/");
    // Extended MKCOL body: it sets the resource type to both a WebDAV collection and a CardDAV
    // address book in one request.
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:mkcol xmlns:D=\"DAV:\" "
        "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop><D:resourcetype><D:collection/>"
        "<C:addressbook/></D:resourcetype></D:prop></D:set></D:mkcol>";
    // The content type is set on the shared request object just before the MKCOL. The PUT in the
    // test sets its own before sending.
    book_.HTTP().Request.ContentType = "application/xml; charset=utf-8";
    // The answer body is not wanted, so the response pointer is null. The request's result is not
    // checked here.
    book_.HTTP().DoRequest("MKCOL", book_.BaseURL(), &body, nullptr);
  }

  // Fetches a resource's raw text through the address book's own HTTP object, so its credentials
  // go with it.
  std::string Get(const std::string& href) {
    std::string text;
    book_.HTTP().DoRequest("GET", href, nullptr, &text);
    return text;
  }

  std::unique_ptr<RealServer> server_;
  TCDAddressbook book_;
};

TEST_P(ContactRoundTripRealServerTest, UntouchedLinesSurviveAnEditByteForByte) {
  for (const Edit& edit : kEdits) {
    SCOPED_TRACE(edit.file);
    std::string text = ReadFixture(edit.file);
    ASSERT_FALSE(text.empty());
    // Name is the part before the first dot, e.g. "apple_group.vcf" gives "apple_group". It
    // supplies both the UID added when one is missing and the href.
    const std::string name = std::string(edit.file).substr(0, std::string(edit.file).find('.'));
    // A resource has a UID (Outlook's exports have none).
    if (text.find("\nUID:") == std::string::npos) text.insert(text.find("END:VCARD"), "UID:" + name + "\r\n");
    // For example "apple.vcf" is stored at the base URL plus "other-apple.vcf".
    const std::string href = book_.BaseURL() + "other-" + name + ".vcf";
    // The text is stored raw, as another client would store it, without passing through
    // TCDContact. The only refusal the expectations accept is Radicale refusing outlook21.vcf; any
    // other one fails, and the loop goes on to the next fixture.
    try {
      book_.HTTP().Request.ContentType = "text/vcard; charset=utf-8";
      book_.HTTP().DoRequest("PUT", href, &text, nullptr);
    } catch (const http::EIdHTTPProtocolException& e) {
      EXPECT_EQ(GetParam(), ServerKind::Radicale) << e.what();
      EXPECT_STREQ(edit.file, "outlook21.vcf");
      continue;
    }
    // The comparison base is what the server returns, not the fixture, so whatever the server
    // rewrote on storing does not count against the client.
    const std::string before = Get(href);

    // Lists the collection, then picks the listed contact whose ID equals the href's last segment,
    // e.g. "other-apple.vcf".
    book_.LoadContactsETags();
    TCDContact* contact = nullptr;
    for (int i = 0; i < book_.ContactCount(); ++i)
      if (book_.GetContact(i)->ID() == URLLastSegment(href)) contact = book_.GetContact(i);
    ASSERT_NE(contact, nullptr);
    // Only this contact is marked for the following multiget. Loaded() confirms its text arrived
    // before it is edited.
    contact->SetGetOnNextMultiget(true);
    book_.MultiGet(10, 50);
    ASSERT_TRUE(contact->Loaded());
    edit.edit(*contact);
    // Store(false) sends the PUT now rather than only marking the contact for a batch.
    ASSERT_NO_THROW(contact->Store(false));

    const std::string after = Get(href);
    // Each logical line of the server's earlier text whose property is not the edited one must
    // appear at the start of a line in the new text. Both sides are normalised to "\n" and
    // prefixed with "\n", so the first line also matches and no line can match inside another. For
    // a vCard 2.1 BASE64 line, the blank lines that follow it must survive too.
    for (const TVCardLine& line : SplitVCardLines(before)) {
      const TVCardField field(line.Text);
      if (field.FieldName() == edit.edited) continue;
      const std::string physical = line.Physical + (field.IsBase64Of21() ? line.BlankLines : "");
      EXPECT_NE(("\n" + StringReplace(after, "\r\n", "\n")).find("\n" + StringReplace(physical, "\r\n", "\n")),
                std::string::npos)
          << physical << "--- not in:\n" << after;
    }
    // The edit itself is checked on a fresh parse of the server's text, not on the edited object.
    EXPECT_TRUE(edit.done(*test::ContactFrom(after))) << after;
  }
}

// The name generator gives the parameters readable test names instead of indexes.
INSTANTIATE_TEST_SUITE_P(, ContactRoundTripRealServerTest, ::testing::Values(ServerKind::Radicale, ServerKind::Xandikos),
                         [](const auto& info) {
                           return info.param == ServerKind::Radicale ? std::string("Radicale") : std::string("Xandikos");
                         });

}  // namespace
}  // namespace qb
