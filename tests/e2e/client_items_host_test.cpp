// Items other clients wrote, put on Radicale, Xandikos and Cyrus with a plain PUT, synchronised
// into Outlook by qb-host, edited in Outlook through the store and synchronised back: the server's
// resource changes in the edited lines alone, and a series shows in Outlook on the server's dates.

#include <algorithm>
#include <sstream>

#include "caldav/recurrence_pattern.h"
#include "outlook_store/mapi_props.h"
#include "platform/rtl/text.h"
#include "tests/e2e/host_fixture.h"
#include "tests/e2e/text_lines.h"

namespace qb {
namespace {

using test::Contains;
using test::ReadFixture;
using test::ServerKind;

class ClientItemsHost : public test::HostFixture {
 protected:
  test::ProgramResult Sync() {
    test::ProgramResult run = Host({"--headless", "--sync"});
    EXPECT_EQ(run.Code, 0) << run.Out << run.Err;
    return run;
  }
  // The one resource of a collection, as the server serves it.
  std::string OnlyText(const std::string& Collection) {
    const std::vector<std::string> texts = account_->Texts(Collection);
    EXPECT_EQ(texts.size(), 1u);
    return texts.empty() ? std::string() : texts.front();
  }
  // The value of an item's property as "qbstore show" prints it; '' when it has none.
  std::string ShownProperty(const std::string& ID, const std::string& Name) {
    std::istringstream lines(Store({"show", ID}));
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with(Name + " (")) return line.substr(line.find(") = ") + 4);
    return {};
  }
  // The dates on which Outlook shows the appointment's series.
  std::vector<std::string> OutlookSeriesDates(const std::string& ID) {
    const std::string hex = ShownProperty(ID, "npAppRecurrenceState");
    mapi::Binary blob;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) blob.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    const TRecurrenceData data = ReadRecurrenceBlob(blob);
    TRepeatInfo info;
    info.SetStartDate(data.StartDate);
    LoadFromRecurrenceData(data, info);
    std::vector<std::string> dates;
    for (int i = 0; i < info.DateCount(); ++i) dates.push_back(FormatDateTime("yyyy-mm-dd", info.GetDate(i)));
    return dates;
  }
};

// A card with more than Outlook has fields for: two home addresses, a second home number, a
// fourth e-mail address, untyped grouped items with their labels and country codes. Edited in
// Outlook (the home phone, the first e-mail address and the note), the card loses only the three
// lines the edit changed.
TEST_P(ClientItemsHost, AnOutlookEditKeepsTheContactsValuesOutlookHasNoFieldFor) {
  account_->Put(contacts_, "chidi.vcf", ReadFixture("carddav/data/apple_extra_entries.vcf"));
  WriteStandardProfile();
  Sync();
  const std::string before = OnlyText(contacts_);

  const std::string id = OutlookItemID("Contacts", "Chidi Okafor");
  Store({"set", id, "PR_HOME_TELEPHONE_NUMBER_W=+1 503 555 0100", "npContactEmail=chidi@harbor-lines.example",
         "PR_BODY_W=Dispatch lead. Call after 6, not before."});
  Sync();
  const std::string after = OnlyText(contacts_);
  const std::vector<std::string> lost = test::LostLines(before, after, {});
  ASSERT_EQ(lost.size(), 3u) << JoinStrings(lost, "\n") << "\n---\n" << after;
  for (const char* edited : {"chidi@harbor.example", "+1 503 555 0141", "Call after 5"})
    EXPECT_TRUE(std::any_of(lost.begin(), lost.end(), [&](const std::string& line) { return Contains(line, edited); }))
        << edited << " in\n" << JoinStrings(lost, "\n");
  for (const char* written : {"chidi@harbor-lines.example", "+1 503 555 0100", "Call after 6\\, not before."})
    EXPECT_TRUE(Contains(after, written)) << written << " in\n" << after;

  account_->Proxy().ResetLog();
  Sync();
  EXPECT_EQ(account_->Proxy().Count("PUT"), 0) << "a quiet run writes nothing";
}

// The last weekday of every month, as calendar apps write it: Outlook shows the series on the
// server's dates (the Friday before a month that ends on a weekend), and an edit of its title
// keeps the server's rule line.
TEST_P(ClientItemsHost, TheLastWeekdayOfTheMonthShowsOnTheServersDates) {
  account_->Put(calendar_, "close.ics", ReadFixture("caldav/data/items/apple_last_weekday_series.ics"));
  WriteStandardProfile();
  Sync();
  const std::string id = OutlookItemID("Calendar", "Month-end close");
  EXPECT_EQ(OutlookSeriesDates(id),
            (std::vector<std::string>{"2024-01-31", "2024-02-29", "2024-03-29", "2024-04-30", "2024-05-31", "2024-06-28",
                                      "2024-07-31", "2024-08-30", "2024-09-30", "2024-10-31", "2024-11-29", "2024-12-31"}));

  Store({"set", id, "PR_SUBJECT_W=Month-end close (finance)"});
  Sync();
  const std::string after = OnlyText(calendar_);
  EXPECT_TRUE(Contains(after, "SUMMARY:Month-end close (finance)")) << after;
  EXPECT_TRUE(Contains(after, "RRULE:FREQ=MONTHLY;COUNT=12;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1")) << after;
}

// A series made in Outlook on the first weekend day of every month reaches the server as the rule
// of exactly those days, and comes back from it unchanged.
TEST_P(ClientItemsHost, AnOutlookSeriesOnTheFirstWeekendDayReachesTheServerAsThatRule) {
  TRepeatInfo info;
  const TDateTime start = EncodeDateTime(2024, 6, 1, 10, 0, 0, 0);
  info.SetStartDate(start);
  info.SetRepeatType(rtMonthly2);
  info.SetNthWeekDays(0x60);  // Saturday and Sunday
  info.SetWeekNumber(1);
  info.SetOccurCount(4);
  const TRecurrenceBlob blob =
      WriteRecurrenceBlob(SaveToRecurrenceData(info, start, info.EndDate() + TimeOf(start) + 1.0 / 24, 1.0 / 24));
  const std::string id = AddOutlookItem("Calendar", "IPM.Appointment",
                                        {"PR_SUBJECT_W=Market stall", "npAppointmentStart=2024-06-01T10:00:00Z",
                                         "npAppointmentEnd=2024-06-01T11:00:00Z", "npAppIsRecurring=true",
                                         "npAppRecurrenceState=" + SBinaryToHex(mapi::Binary(blob.begin(), blob.end()))});
  WriteStandardProfile();
  Sync();
  // The rule's parts, which a server may put in its own order, without an interval of 1 (Cyrus
  // leaves that out).
  const std::string text = OnlyText(calendar_);
  std::vector<std::string> rule;
  for (const std::string& line : test::UnfoldedLines(text))
    if (line.starts_with("RRULE:")) rule = SplitString(line.substr(6), ';');
  std::erase(rule, "INTERVAL=1");
  std::sort(rule.begin(), rule.end());
  EXPECT_EQ(rule, (std::vector<std::string>{"BYDAY=SA,SU", "BYSETPOS=1", "COUNT=4", "FREQ=MONTHLY"})) << text;
  EXPECT_EQ(OutlookSeriesDates(id), (std::vector<std::string>{"2024-06-01", "2024-07-06", "2024-08-03", "2024-09-01"}));

  account_->Proxy().ResetLog();
  Sync();
  EXPECT_EQ(account_->Proxy().Count("PUT"), 0) << "a quiet run writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Servers, ClientItemsHost, ::testing::ValuesIn(test::kAllServers), test::ServerTestName);

// vCard 2.1, which only Xandikos keeps as it is written (Radicale refuses quoted-printable soft
// line breaks and keeps only what stands before an unescaped comma; Cyrus refuses the version).
class ClientVCard21Host : public ClientItemsHost {};

// A note edited in Outlook is written in the card's own version: quoted-printable, its commas as
// they are, since vCard 2.1 has no escape for them.
TEST_P(ClientVCard21Host, AnEditedNoteOfAVCard21IsWrittenWithoutEscapedCommas) {
  account_->Put(contacts_, "juergen.vcf", ReadFixture("carddav/data/outlook21.vcf"));
  WriteStandardProfile();
  Sync();
  const std::string before = OnlyText(contacts_);
  Store({"set", OutlookItemID("Contacts", "J\xC3\xBCrgen Brandt"),
         "PR_BODY_W=Call after 5, not before.\r\nAsk for the warehouse, gate 2."});
  Sync();
  const std::string after = OnlyText(contacts_);
  // Quoted-printable text joined across its soft line breaks.
  const auto joined = [](const std::string& text) { return StringReplace(StringReplace(text, "\r", ""), "=\n", ""); };
  EXPECT_TRUE(Contains(joined(after), "NOTE;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:Call after 5, not before.=0D=0AAsk for "
                              "the warehouse, gate 2."))
      << after;
  EXPECT_FALSE(Contains(after, "\\,")) << after;
  const std::vector<std::string> lost = test::LostLines(joined(before), joined(after), {"NOTE"});
  EXPECT_TRUE(lost.empty()) << JoinStrings(lost, "\n");
}

INSTANTIATE_TEST_SUITE_P(Servers, ClientVCard21Host, ::testing::Values(ServerKind::Xandikos), test::ServerTestName);

}  // namespace
}  // namespace qb
