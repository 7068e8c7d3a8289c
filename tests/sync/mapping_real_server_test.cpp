// Outlook items copied into new server items, stored on Radicale and Xandikos, fetched again and
// copied back: the server accepts what the mapping writes, and after each copy the pass pairs
// the two sides again.

#include <gtest/gtest.h>

#include "caldav/caldav_client.h"
#include "caldav/recurrence_pattern.h"
#include "carddav/addressbook.h"
#include "carddav/carddav_client.h"
#include "carddav/contact.h"
#include "foundation/time_conversions.h"
#include "sync/contact_mapping.h"
#include "sync/contact_photo.h"
#include "sync/item_mapping.h"
#include "tests/support/real_server.h"
#include "tests/sync/item_mapping_support.h"
#include "tests/sync/mapping_fixture.h"

namespace qb::testing {
namespace {

using namespace mapi;
using test::RealServer;
using test::ServerKind;

// Each instance runs against the server kind given by the test parameter, with the fixture's store
// plus a calendar client and an address book client logged in with that server's user and
// password.
class MappingRealServerTest : public MappingFixture, public ::testing::WithParamInterface<ServerKind> {
 protected:
  void SetUp() override {
    // Checked before any other setup, so a server kind that is not installed is skipped before the
    // fixture's store or a server is started.
    QB_SKIP_UNLESS_INSTALLED(GetParam());
    MappingFixture::SetUp();
    server_ = std::make_unique<RealServer>(GetParam());
    calendar_.SetUserName(server_->User());
    calendar_.SetPassword(server_->Password());
    book_.SetUserName(server_->User());
    book_.SetPassword(server_->Password());
    // These default collections stay the targets on every server but Radicale, which gets new ones
    // below.
    calendar_.SetBaseURL(server_->DefaultCalendarURL());
    book_.SetBaseURL(server_->DefaultAddressbookURL());
    if (GetParam() == ServerKind::Radicale) {
      // Radicale starts without collections.
      const std::string calendar = server_->CalendarHomeURL() + "calendar/";
      // The request's result is not checked; a failed MKCALENDAR shows up later, when the first
      // item is stored.
      const std::string mkcalendar =
          "<?xml version=\"1.0\" encoding=\"utf-8\"?><C:mkcalendar xmlns:D=\"DAV:\" "
          "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"/>";
      // The body is XML, so the content type is set on the client's request before it is sent.
      calendar_.HTTP().Request.ContentType = TCDCalendar::kXMLContentType;
      calendar_.HTTP().DoRequest("MKCALENDAR", calendar, &mkcalendar, nullptr);
      // Every later calendar store and fetch goes into the collection just made.
      calendar_.SetBaseURL(calendar);
      const std::string book = server_->AddressbookHomeURL() + "contacts/";
      const std::string mkcol =
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><D:mkcol xmlns:D=\"DAV:\" "
          "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop><D:resourcetype><D:collection/>"
          "<C:addressbook/></D:resourcetype></D:prop></D:set></D:mkcol>";
      book_.HTTP().Request.ContentType = kCardDAVXMLContentType;
      book_.HTTP().DoRequest("MKCOL", book, &mkcol, nullptr);
      book_.SetBaseURL(book);
    }
  }

  // The resource as the server now holds it.
  template <typename T>
  std::unique_ptr<T> Fetch(const TCDItem& Item) {
    // Events and tasks both go through the calendar client. The new object gets the same href and
    // is parsed from the server's text, so checks see what the server kept rather than what was
    // sent.
    std::string text;
    calendar_.HTTP().DoRequest("GET", Item.HRef(), nullptr, &text);
    auto read = std::make_unique<T>(&calendar_);
    read->SetHRef(Item.HRef());
    read->SetiCal(text);
    return read;
  }

  std::unique_ptr<RealServer> server_;
  TCDCalendar calendar_;
  TCDAddressbook book_;
};

TEST_P(MappingRealServerTest, AppointmentsAndTasksArePairedAfterTheServerRoundTrip) {
  // Los Angeles differs from both UTC and the appointments' own zone below, so a wrong zone shows
  // up as a shifted time. The all-day case turns local midnights into UTC through this zone.
  ScopedLocalZone local("America/Los_Angeles");
  const auto calendar = Folder(olFolderCalendar);
  const auto tasks = Folder(olFolderTasks);
  TRepeatInfo weekly;
  weekly.SetStartDate(At(2024, 7, 1));
  weekly.SetRepeatType(rtWeekly);
  weekly.SetWeekMask(0x01);
  weekly.SetEndDate(At(2024, 9, 30));
  // One recurrence blob, weekly from 1 July to 30 September, is shared by the weekly case; 1.0 /
  // 24 of a day is one hour.
  const TRecurrenceBlob blob = WriteRecurrenceBlob(
      SaveToRecurrenceData(weekly, At(2024, 7, 1, 9), weekly.EndDate() + EncodeTime(10, 0, 0, 0), 1.0 / 24));
  // A zone other than the machine's, so the zoned event carries a time zone of its own.
  const Binary zone = ZoneDefinition("W. Europe Standard Time");
  // One row per appointment shape; More adds that shape's properties and may be empty, as it is
  // for the case that starts and ends at the same moment.
  const struct {
    const char* Name;
    TDateTime Start, End;
    std::function<void(TMAPIProps&)> More;
  } appointments[] = {
      {"zoned", At(2024, 7, 1, 7), At(2024, 7, 1, 8), [&](TMAPIProps& props) {
         props.SetProp(Tag(npAppTimeZoneStart), zone.data(), static_cast<int>(zone.size()));
         props.SetProp(Tag(npAppTimeZoneEnd), zone.data(), static_cast<int>(zone.size()));
         props.SetProp(Tag(npReminderSet), true);
         props.SetProp(Tag(npReminderMinBefore), 90);
       }},
      {"all-day", LocalToUTCDateTime(At(2024, 7, 4)), LocalToUTCDateTime(At(2024, 7, 5)),
       [&](TMAPIProps& props) { props.SetProp(Tag(npAppAllDayEvent), true); }},
      {"no duration", At(2024, 7, 2, 16), At(2024, 7, 2, 16), {}},
      {"weekly", At(2024, 7, 1, 16), At(2024, 7, 1, 17), [&](TMAPIProps& props) {
         props.SetProp(Tag(npAppIsRecurring), true);
         props.SetProp(Tag(npAppRecurrenceState), blob.data(), static_cast<int>(blob.size()));
       }},
  };
  for (const auto& a : appointments) {
    SCOPED_TRACE(a.Name);
    const TSBinary id = NewItem(calendar, [&](TMAPIProps& props) {
      props.SetProp(PR_MESSAGE_CLASS_W, "IPM.Appointment");
      props.SetDateTimeProp(Tag(npAppointmentStart), a.Start);
      props.SetDateTimeProp(Tag(npAppointmentEnd), a.End);
      props.SetProp(PR_SUBJECT_W, std::string("Meeting, ") + a.Name);
      TStringList categories;
      categories.Add("Business Trip");
      props.SetProp(Tag(npCategories), categories);
      if (a.More) a.More(props);
    });
    TCDEvent event(&calendar_);
    CopyAppointmentToEvent(Store(), calendar, id, event);
    // Only Cyrus takes this path, and only for the row whose start equals its end.
    if (GetParam() == ServerKind::Cyrus && a.Start == a.End) {
      // Cyrus refuses a timed event that ends where it starts ("DTEND must occur after DTSTART"):
      // the synchronisation reports such an appointment as refused.
      try {
        event.Store(false);
        ADD_FAILURE() << "stored";
      } catch (const http::EIdHTTPProtocolException& e) {
        EXPECT_EQ(e.Status().Code, 403);
      }
      continue;
    }
    // Every other case must be accepted and then survive both directions of the copy.
    ASSERT_NO_THROW(event.Store(false));
    auto stored = Fetch<TCDEvent>(event);
    TCompareInfo info;
    // The pass pairs the two sides when the Outlook item's compare info matches the stored event.
    ReadAppointmentCompareInfo(Store(), calendar, id, info);
    EXPECT_TRUE(SameCalendarItem(info, *stored)) << stored->iCal();
    EXPECT_EQ(stored->Categories(), "\"Business Trip\"");
    // The stored event is copied into a new appointment in the same folder. The returned hex entry
    // ID is turned back into bytes, and the new item must pair with the stored event as well.
    const TSBinary copy = IDOf(CopyEventToAppointment(*stored, Store(), calendar, nullptr));
    ReadAppointmentCompareInfo(Store(), calendar, copy, info);
    EXPECT_TRUE(SameCalendarItem(info, *stored));
  }

  // A task with dates is also marked fully complete, so Completed must follow dated, while
  // importance 2 (high) must become priority 1 in both cases.
  for (bool dated : {false, true}) {
    SCOPED_TRACE(dated ? "task with dates" : "task without dates");
    const TSBinary id = NewItem(tasks, [&](TMAPIProps& props) {
      props.SetProp(PR_MESSAGE_CLASS_W, "IPM.Task");
      props.SetProp(PR_SUBJECT_W, "File taxes");
      props.SetProp(PR_IMPORTANCE, 2);
      if (!dated) return;
      props.SetDateTimeProp(Tag(npTaskStartDate), At(2024, 7, 1));
      props.SetDateTimeProp(Tag(npTaskDueDate), At(2024, 7, 15));
      props.SetProp(Tag(npTaskPercentCompl), 1.0);
    });
    TCDTask task(&calendar_);
    CopyTaskToCDTask(Store(), tasks, id, task);
    ASSERT_NO_THROW(task.Store(false));
    auto stored = Fetch<TCDTask>(task);
    EXPECT_EQ(stored->Completed(), dated);
    EXPECT_EQ(stored->Priority(), 1);
    TCompareInfo info;
    ReadTaskCompareInfo(Store(), tasks, id, info);
    EXPECT_TRUE(SameCalendarItem(info, *stored)) << stored->iCal();
  }
}

// Contact fields, a photo and non-ASCII text go through the server and back into a second Outlook
// contact.
TEST_P(MappingRealServerTest, ContactsArePairedAfterTheServerRoundTrip) {
  const auto contacts = Folder(olFolderContacts);
  // The data starts with the PNG signature but is not a whole image; only its bytes must survive.
  const std::string picture("\x89PNG\r\n\x1a\n picture", 17);
  const TSBinary id = NewItem(contacts, [&](TMAPIProps& props) {
    props.SetProp(PR_MESSAGE_CLASS_W, "IPM.Contact");
    props.SetProp(PR_DISPLAY_NAME_W, "Jürgen Brandt");
    props.SetProp(PR_GIVEN_NAME_W, "Jürgen");
    props.SetProp(PR_SURNAME_W, "Brandt");
    // The company name holds an ampersand and a semicolon; vCard separates the parts of structured
    // values on semicolons.
    props.SetProp(PR_COMPANY_NAME_W, "Brandt & Söhne; GmbH");
    props.SetProp(PR_MOBILE_TELEPHONE_NUMBER_W, "+49 170 555 4321");
    props.SetProp(Tag(npContactEmail), "j.brandt@example.de");
    props.SetProp(Tag(npBusinessAddrStreet), "Hafenstraße 7");
    props.SetProp(Tag(npBusinessAddrCity), "Hamburg");
  });
  {
    const auto item = Open(contacts, id);
    WriteOutlookPhoto(item, &picture);
    CheckMAPIResult(item->SaveChanges(KEEP_OPEN_READWRITE), item);
  }
  TCDContact* contact = book_.NewContact();
  CopyContactToCDContact(Store(), contacts, id, *contact);
  ASSERT_NO_THROW(contact->Store(false));

  std::string text;
  book_.HTTP().DoRequest("GET", contact->HRef(), nullptr, &text);
  // Parsed on its own, without an address book, only to read what the server holds.
  TCDContact stored(nullptr);
  stored.SetvCard(text);
  TCompareInfo info;
  ReadContactCompareInfo(contacts, id, info);
  EXPECT_TRUE(SameContact(info, stored)) << text;
  // Asserted first, so the byte check below never reads through a null photo.
  ASSERT_NE(stored.Photo(), nullptr);
  EXPECT_EQ(stored.Photo()->DataStream(), picture);

  // Besides pairing, the copy must keep the photo bytes, the phone number and the street with its
  // ß.
  const TSBinary copy = IDOf(CopyCDContactToContact(stored, Store(), contacts, nullptr));
  ReadContactCompareInfo(contacts, copy, info);
  EXPECT_TRUE(SameContact(info, stored));
  EXPECT_EQ(ReadOutlookPhoto(Open(contacts, copy)), picture);
  EXPECT_EQ(PropValueToWide(Prop(contacts, copy, PR_MOBILE_TELEPHONE_NUMBER_W)), "+49 170 555 4321");
  EXPECT_EQ(PropValueToWide(Prop(contacts, copy, Tag(npBusinessAddrStreet))), "Hafenstraße 7");
}

// One instance per server kind in kAllServers, named by ServerTestName.
INSTANTIATE_TEST_SUITE_P(Servers, MappingRealServerTest, ::testing::ValuesIn(test::kAllServers), test::ServerTestName);

}  // namespace
}  // namespace qb::testing
