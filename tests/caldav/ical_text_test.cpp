/*
 * Tests the iCalendar text helpers, each free of shared state: formatting of dates and times,
 * escaping of text values, splitting a content line into name, parameters and value, and
 * case-insensitive matching of names and of BEGIN and END lines. They also cover comma lists,
 * quoted-printable decoding, unfolding of folded lines, durations, and finding a resource's kind.
 * Most tests are tables checked one row at a time, and a failing row is named by its input.
 */
#include "caldav/ical_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb {
namespace {

// The date-time form rounds to the nearest second, so 23:59:59.600 on 2024-02-29 becomes
// 20240301T000000 while the date form still gives 20240229. A time 1e-9 day, about 86 µs, before
// 10:15 rounds up to 101500. Years below 1000 are padded to four digits.
TEST(ICalTextTest, DateTimesAlwaysCarryTheirTime) {
  struct Case {
    TDateTime value;
    const char* dateTime;
    const char* date;
  } cases[] = {
      {EncodeDateTime(2024, 1, 1, 0, 0, 0, 0), "20240101T000000", "20240101"},
      {EncodeDateTime(2024, 1, 15, 14, 30, 5, 0), "20240115T143005", "20240115"},
      {EncodeDateTime(2024, 2, 29, 23, 59, 59, 600), "20240301T000000", "20240229"},  // rounded
      {EncodeDateTime(2024, 3, 1, 10, 15, 0, 0) - 1e-9, "20240301T101500", "20240301"},
      {EncodeDate(1601, 1, 1), "16010101T000000", "16010101"},
      {EncodeDateTime(999, 12, 31, 23, 5, 9, 0), "09991231T230509", "09991231"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatICalDateTime(c.value), c.dateTime);
    EXPECT_EQ(FormatICalDate(c.value), c.date);
  }
  // A date 1e-9 day before midnight still counts as having no time of day, while one second past
  // midnight does.
  EXPECT_FALSE(HasTimeOfDay(EncodeDate(2024, 1, 1)));
  EXPECT_FALSE(HasTimeOfDay(EncodeDate(2024, 1, 1) - 1e-9));
  EXPECT_TRUE(HasTimeOfDay(EncodeDateTime(2024, 1, 1, 0, 0, 1, 0)));
}

// Escaping doubles each backslash, puts a backslash before each comma and semicolon, and turns CR,
// LF or CRLF into a single \n, so a value can never start a line of its own.
TEST(ICalTextTest, TextValuesAreEscapedAndUnescaped) {
  struct Case {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"plain", "plain"},
      {"x\\y\r\nz", "x\\\\y\\nz"},
      {"a,b;c", "a\\,b\\;c"},
      {"one\rtwo\nthree\r\n", "one\\ntwo\\nthree\\n"},
      {"BEGIN:VALARM\r\nEND:VEVENT", "BEGIN:VALARM\\nEND:VEVENT"},  // no forged content lines
      {"Grüße ☕", "Grüße ☕"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeICalText(c.text), c.escaped) << c.text;
    const std::string back = UnescapeICalText(c.escaped);
    // Builds the expected round trip, for example "one\rtwo\nthree\r\n" becomes
    // "one\r\ntwo\r\nthree\r\n".
    std::string normalised;  // lone CR and LF come back as CR LF
    for (size_t i = 0; c.text[i]; ++i) {
      // A CR that is followed by LF is skipped here, and the LF then adds the one CRLF for the
      // pair.
      if (c.text[i] == '\r' && c.text[i + 1] == '\n') continue;
      normalised += c.text[i] == '\r' || c.text[i] == '\n' ? std::string("\r\n") : std::string(1, c.text[i]);
    }
    EXPECT_EQ(back, normalised) << c.escaped;
  }
  // An upper-case \N is also a line break, \: becomes a colon, and a lone trailing backslash is
  // dropped.
  EXPECT_EQ(UnescapeICalText("a\\,b\\Nc\\:d\\"), "a,b\r\nc:d");
}

// The value starts at the first colon outside double quotes. Parameter names match whatever their
// case, quotes are removed from parameter values, and an absent parameter gives "".
TEST(ICalTextTest, LinePartsHonourQuotedParameters) {
  const std::string line = "ATTENDEE;CN=\"Doe: Jane; PhD\";ROLE=CHAIR:mailto:jane@example.org";
  EXPECT_EQ(GetICalValue(line), "mailto:jane@example.org");
  EXPECT_EQ(GetICalParams(line), "CN=\"Doe: Jane; PhD\";ROLE=CHAIR");
  EXPECT_EQ(GetICalParam(line, "cn"), "Doe: Jane; PhD");
  EXPECT_EQ(GetICalParam(line, "ROLE"), "CHAIR");
  EXPECT_EQ(GetICalParam(line, "RSVP"), "");
  // An apostrophe is no quote.
  EXPECT_EQ(GetICalValue("ORGANIZER;CN=Pat O'Brien:mailto:pat@example.org"), "mailto:pat@example.org");
  // GetICalValue unescapes the value, and a semicolon after the colon does not start a parameter.
  EXPECT_EQ(GetICalValue("SUMMARY:a\\,b\\nc"), "a,b\r\nc");
  EXPECT_EQ(GetICalParams("SUMMARY:a;b"), "");
  EXPECT_EQ(GetICalParam("DTSTART;TZID=\"W. Europe Standard Time\":20240215T140000", "TZID"),
            "W. Europe Standard Time");
  // A name must be followed by ";" or ":", and the line needs a colon somewhere, so "DTSTART;no
  // value" is no property.
  EXPECT_TRUE(IsICalProperty("dtstart;TZID=X:20240101T100000", "DTSTART"));
  EXPECT_FALSE(IsICalProperty("DTSTARTX:1", "DTSTART"));
  EXPECT_FALSE(IsICalProperty("DTSTART;no value", "DTSTART"));
  // A trailing blank after the component name is allowed, but a longer name is not.
  EXPECT_TRUE(IsICalBegin("begin:vevent ", "VEVENT"));
  EXPECT_FALSE(IsICalBegin("BEGIN:VEVENTX", "VEVENT"));
}

// Names are compared without regard to case; a line whose first character merely shares bits
// with the name's is none of it.
TEST(ICalTextTest, NamesAndComponentLinesAreRecognisedWhateverTheirCase) {
  // Each row is checked twice, through IsICalBegin or IsICalEnd and through IsICalProperty with
  // "BEGIN" or "END", and the two must agree. Lines without a colon match nothing.
  struct Case {
    std::string_view line;
    bool begin, end, property;  // BEGIN:VEVENT, END:VEVENT, a SUMMARY line
  } cases[] = {
      {"BEGIN:VEVENT", true, false, false},
      {"bEgIn:vEvEnT", true, false, false},
      {"end:vevent", false, true, false},
      {"End:VEvent\t", false, true, false},
      {"Summary:x", false, false, true},
      {"summary;LANGUAGE=de:x", false, false, true},
      {"\x02EGIN:VEVENT", false, false, false},
      {"\x05ND:VEVENT", false, false, false},
      {"sUMMARY:x", false, false, true},
      {"\x13UMMARY:x", false, false, false},
      {"", false, false, false},
      {"S", false, false, false},
      {"SUMMARY", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
    EXPECT_EQ(IsICalBegin(c.line, "VEVENT"), c.begin);
    EXPECT_EQ(IsICalProperty(c.line, "BEGIN"), c.begin);
    EXPECT_EQ(IsICalEnd(c.line, "VEVENT"), c.end);
    EXPECT_EQ(IsICalProperty(c.line, "END"), c.end);
    EXPECT_EQ(IsICalProperty(c.line, "SUMMARY"), c.property);
  }
}

// Each item is unescaped after the split. "\\\\," is an escaped backslash followed by a real
// separator, and an empty value gives one empty item, not none.
TEST(ICalTextTest, ListValuesSplitOnlyAtCommasThatAreNotEscaped) {
  struct Case {
    const char* line;
    std::vector<std::string> values;
  } cases[] = {
      {"CATEGORIES:Kunden\\, extern", {"Kunden, extern"}},
      {"CATEGORIES:Arbeit,Team\\,intern,x\\;y", {"Arbeit", "Team,intern", "x;y"}},
      {"CATEGORIES:ends in a backslash\\\\,next", {"ends in a backslash\\", "next"}},
      {"CATEGORIES;LANGUAGE=de:", {""}},
      {"CATEGORIES;ENCODING=QUOTED-PRINTABLE:B=C3=BCro=5C,Haus,x", {"Büro,Haus", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(GetICalValues(c.line), c.values) << c.line;
}

// The remaining parameters come back in order, each led by ";", with quoted values whole. Names
// match whatever their case, a bare parameter without "=" can be removed too, and a line with none
// left gives "".
TEST(ICalTextTest, ParametersOfALineAreKeptLessTheNamedOnes) {
  const std::string line = "SUMMARY;LANGUAGE=de;ENCODING=QUOTED-PRINTABLE;X-NOTE=\"a;b:c\";CHARSET=UTF-8:x";
  EXPECT_EQ(ICalParamsWithout(line, {"encoding", "CHARSET"}), ";LANGUAGE=de;X-NOTE=\"a;b:c\"");
  EXPECT_EQ(ICalParamsWithout("SUMMARY;QUOTED-PRINTABLE:x", {"QUOTED-PRINTABLE"}), "");
  EXPECT_EQ(ICalParamsWithout("SUMMARY:a;b", {}), "");
}

// Both ENCODING=QUOTED-PRINTABLE and the bare QUOTED-PRINTABLE parameter turn decoding on, and
// CHARSET=ISO-8859-1 text comes back as UTF-8.
TEST(ICalTextTest, QuotedPrintableValuesAreDecodedByTheirParameter) {
  EXPECT_EQ(GetICalValue("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:caf=C3=A9"), "café");
  EXPECT_EQ(GetICalValue("SUMMARY;QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Gr=FC=DFe"), "Grüße");
  // The word in a value is no parameter.
  EXPECT_EQ(GetICalValue("SUMMARY:About QUOTED-PRINTABLE =41"), "About QUOTED-PRINTABLE =41");
}

// A fold is a line end followed by a blank or tab; both are removed. A trailing "=" joins lines
// only in quoted-printable lines, never in base64 or plain values. Lines may end in CRLF, CR or
// LF, mixed in one text, and empty lines are dropped.
TEST(ICalTextTest, UnfoldingJoinsFoldsAndQuotedPrintableSoftBreaksOnly) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"blank fold", "DESCRIPTION:abc\r\n def\r\n", {"DESCRIPTION:abcdef"}},
      {"tab fold", "DESCRIPTION:abc\r\n\tdef\r\n", {"DESCRIPTION:abcdef"}},
      {"LF and CR ends", "A:1\nB:2\rC:3", {"A:1", "B:2", "C:3"}},
      {"empty lines", "A:1\r\n\r\n\r\nB:2\r\n", {"A:1", "B:2"}},
      {"soft break", "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:caf=\r\n=C3=A9 au lait\r\nEND:VEVENT",
       {"DESCRIPTION;ENCODING=QUOTED-PRINTABLE:caf=C3=A9 au lait", "END:VEVENT"}},
      {"soft break before a blank", "X;QUOTED-PRINTABLE:a=\r\n b\r\n", {"X;QUOTED-PRINTABLE:a b"}},
      {"base64 ending in =",
       "ATTACH;ENCODING=BASE64;VALUE=BINARY:QUJD\r\n REVG==\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       {"ATTACH;ENCODING=BASE64;VALUE=BINARY:QUJDREVG==", "END:VEVENT", "END:VCALENDAR"}},
      {"plain value ending in =", "SUMMARY:1+1=\r\nEND:VEVENT\r\n", {"SUMMARY:1+1=", "END:VEVENT"}},
      {"UTF-8 split by a fold", "SUMMARY:K\xC3\r\n \xB6ln\r\n", {"SUMMARY:Köln"}},
      {"CR only, folded", "A:1\r b\rC:2\r\tc\r", {"A:1b", "C:2c"}},
      {"LF only, folded", "A:1\n b\nC:2\n", {"A:1b", "C:2"}},
      {"LF CR and CR CR LF", "A:1\n\rB:2\r\r\nC:3", {"A:1", "B:2", "C:3"}},
      {"CR ends before the first LF", "A:1\rB:2\rC:3\nD:4", {"A:1", "B:2", "C:3", "D:4"}},
      {"no line end", "A:1", {"A:1"}},
      {"line ends only", "\r\n\n\r\r", {}},
      {"empty", "", {}},
      {"a fold of nothing", "A:1\r\n \r\nB:2", {"A:1", "B:2"}},
  };
  // The first and last lines check that nothing is lost at either end of a text of 20000 lines.
  for (const Case& c : cases) EXPECT_EQ(UnfoldICalText(c.text), c.lines) << c.name;

  // A long text of every kind of line end is split in one pass, each line found.
  for (const std::string_view end : {"\r\n", "\r", "\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "X-N:" + std::to_string(i) + std::string(end);
    const std::vector<std::string> lines = UnfoldICalText(text);
    ASSERT_EQ(lines.size(), 20000u);
    EXPECT_EQ(lines.front(), "X-N:0");
    EXPECT_EQ(lines.back(), "X-N:19999");
  }
}

// A valid duration sets the seconds, for example -P1DT2H is -(86400 + 7200) = -93600 and P2W is 14
// × 86400 = 1209600. The sentinel is not checked on failure, so nothing is promised about it then.
// "PT" has no parts, and "-PT1H30" has a number with no unit.
TEST(ICalTextTest, DurationsInWholeSeconds) {
  struct Case {
    const char* value;
    bool valid;
    int64_t seconds;
  } cases[] = {
      {"-PT15M", true, -900},    {"PT1H30M", true, 5400},  {"-P1DT2H", true, -93600},
      {"P2W", true, 1209600},    {"+P1D", true, 86400},    {"-P0DT0H10M0S", true, -600},
      {"PT0S", true, 0},         {"PT", false, 0},         {"P", false, 0},
      {"15M", false, 0},         {"-PT1H30", false, 0},    {"PT1X", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    int64_t seconds = 12345;
    EXPECT_EQ(ParseICalDurationSeconds(c.value, seconds), c.valid) << c.value;
    if (c.valid) {
      EXPECT_EQ(seconds, c.seconds) << c.value;
    }
  }
}

// The VCALENDAR line is passed over, and the first VEVENT or VTODO line decides the kind. An
// X-NOTE whose value reads BEGIN:VEVENT is no component line, and a VJOURNAL found first gives
// ikNone.
TEST(ICalTextTest, TheKindOfAResourceIsItsFirstComponentLine) {
  struct Case {
    const char* text;
    TICalItemKind kind;
  } cases[] = {
      {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\nEND:VCALENDAR", TICalItemKind::ikEvent},
      {"BEGIN:VCALENDAR\nBEGIN:VTODO\nEND:VTODO\nEND:VCALENDAR", TICalItemKind::ikTask},
      {"BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:Plan the VEVENT\r\nEND:VTODO\r\n", TICalItemKind::ikTask},
      {"BEGIN:VCALENDAR\r\nX-NOTE:BEGIN:VEVENT\r\nBEGIN:VJOURNAL\r\n", TICalItemKind::ikNone},
      {"", TICalItemKind::ikNone},
  };
  for (const Case& c : cases) EXPECT_EQ(ICalItemKind(c.text), c.kind) << c.text;
}

}  // namespace
}  // namespace qb
