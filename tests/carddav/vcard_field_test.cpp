#include "carddav/vcard_field.h"

#include <gtest/gtest.h>

#include "carddav/vcard_text.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "tests/carddav/contact_test_support.h"

namespace qb {
namespace {

std::string Items(const TStringList& list) { return JoinStrings(list.ToVector(), "|"); }

TEST(VCardFieldTest, LinesParsedAndWrittenAnew) {
  struct Case {
    std::string line;
    std::string prefix;
    std::string name;
    std::string params;  // items joined by "|"
    std::string values;  // items joined by "|"
    bool quotedPrintable;
    std::string rewritten;  // vText once its parameters have changed
  } cases[] = {
      {"item3.TEL;type=WORK;type=voice:+1 555 0100", "item3", "TEL", "TYPE=WORK,voice", "+1 555 0100", false,
       "item3.TEL;TYPE=WORK;TYPE=voice:+1 555 0100"},
      // vCard 2.1 bare types and encodings
      {"TEL;WORK;VOICE:123", "", "TEL", "TYPE=WORK,VOICE", "123", false, "TEL;TYPE=WORK;TYPE=VOICE:123"},
      {"PHOTO;JPEG;ENCODING=BASE64:AAAA", "", "PHOTO", "TYPE=JPEG|ENCODING=BASE64", "AAAA", false,
       "PHOTO;TYPE=JPEG;ENCODING=BASE64:AAAA"},
      {"LABEL;QUOTED-PRINTABLE;WORK:1 Main=0D=0ASpringfield", "", "LABEL", "TYPE=WORK", "1 Main\r\nSpringfield", true,
       "LABEL;TYPE=WORK:1 Main\\nSpringfield"},
      {"TEL;TYPE=cell;TYPE=cell:1", "", "TEL", "TYPE=cell", "1", false, "TEL;TYPE=cell:1"},
      // values are split and joined at ";" alone
      {"N:Doe;John;;;", "", "N", "", "Doe|John|||", false, "N:Doe;John;;;"},
      {"FN:", "", "FN", "", "", false, "FN:"},
      {"NOTE:He said \"hi\"", "", "NOTE", "", "He said \"hi\"", false, "NOTE:He said \"hi\""},
      {"NOTE:\"quoted\";x", "", "NOTE", "", "\"quoted\"|x", false, "NOTE:\"quoted\";x"},
      {"URL;VALUE=uri:http://x/a;b", "", "URL", "VALUE=uri", "http://x/a|b", false, "URL;VALUE=uri:http://x/a;b"},
      // quoted-printable, by its charset, in any case; an encoded ";" stays in its value
      {"NOTE;ENCODING=QUOTED-PRINTABLE:a=3Db", "", "NOTE", "", "a=b", true, "NOTE:a=b"},
      {"note;encoding=quoted-printable;charset=utf-8:caf=C3=A9", "", "NOTE", "CHARSET=utf-8", "caf\xC3\xA9", true,
       "NOTE;CHARSET=UTF-8:caf\xC3\xA9"},
      {"NOTE;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Stra=DFe", "", "NOTE", "CHARSET=ISO-8859-1",
       "Stra\xC3\x9F" "e", true, "NOTE;CHARSET=UTF-8:Stra\xC3\x9F" "e"},
      {"NOTE;ENCODING=QUOTED-PRINTABLE:a=3Bb;c", "", "NOTE", "", "a;b|c", true, "NOTE:a;b;c"},
      // a "." or ":" inside a parameter value is neither the group's end nor the value's start
      {"X-FOO;LABEL=a.b:c", "", "X-FOO", "LABEL=a.b", "c", false, "X-FOO;LABEL=a.b:c"},
      {"ADR;LABEL=\"1 Main St.\":;;1 Main St.;Springfield;;;", "", "ADR", "LABEL=1 Main St.",
       "||1 Main St.|Springfield|||", false, "ADR;LABEL=1 Main St.:;;1 Main St.;Springfield;;;"},
      {"ADR;GEO=\"geo:12.3,4.5\";TYPE=home:;;Main", "", "ADR", "GEO=geo:12.3,4.5|TYPE=home", "||Main", false,
       "ADR;GEO=\"geo:12.3,4.5\";TYPE=home:;;Main"},
      {"item1.X-ABLabel:_$!<Other>!$_", "item1", "X-ABLABEL", "", "_$!<Other>!$_", false,
       "item1.X-ABLABEL:_$!<Other>!$_"},
      {".TEL:1", "", "TEL", "", "1", false, "TEL:1"},
      // names only, as the writer creates its new fields
      {"TEL", "", "TEL", "", "", false, "TEL:"},
      {"item2.EMAIL", "item2", "EMAIL", "", "", false, "item2.EMAIL:"},
      // a line that starts with ":" leaves the field empty
      {":orphan", "", "", "", "", false, ":"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TVCardField field(c.line);
    EXPECT_EQ(field.FieldPrefix(), c.prefix);
    EXPECT_EQ(field.FieldName(), c.name);
    EXPECT_EQ(Items(field.Attributes()), c.params);
    EXPECT_EQ(Items(field.Values()), c.values);
    EXPECT_EQ(field.QuotedPrintable(), c.quotedPrintable);
    EXPECT_EQ(field.vText(), c.line);  // unchanged: the line as it was read

    if (field.Values().Count() > 0) {
      // Values touched, same content: the name and parameters as they were read, unless the
      // line was quoted-printable, which is written as plain UTF-8 now.
      field.Values().SetString(0, field.Values().Strings(0));
      EXPECT_EQ(field.vText(), c.quotedPrintable ? c.rewritten : c.line);
    }
    field.SetFieldName(field.FieldName());
    EXPECT_EQ(field.vText(), c.rewritten);
  }
}

// A changed line of a vCard 2.1 card is written the way 2.1 readers take it: types as bare
// words, and a value that is not short printable ASCII quoted-printable (line breaks as =0D=0A),
// in the line's own character set when that can hold the text, else in UTF-8.
TEST(VCardFieldTest, ChangedLinesOfVCard21) {
  struct Case {
    std::string line;
    std::string value;  // the new first value; '' leaves it
    std::string type;   // the new TYPE parameter; '' leaves it
    std::string written;
  } cases[] = {
      {"TEL;WORK;VOICE:123", "456", "", "TEL;WORK;VOICE:456"},
      {"TEL;WORK;VOICE:123", "", "WORK,FAX", "TEL;WORK;FAX:123"},
      {"TEL;TYPE=WORK;X-P=1:123", "", "CELL", "TEL;CELL;X-P=1:123"},
      {"FN;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:J=FCrgen", "J\xC3\xBCrgen Br\xC3\xA4ndle", "",
       "FN;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:J=FCrgen Br=E4ndle"},
      {"NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Stra=DFe", "3 \xE2\x82\xAC", "",
       "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:3 =E2=82=AC"},
      {"NOTE:one", "one\r\ntwo, three ", "", "NOTE;ENCODING=QUOTED-PRINTABLE:one=0D=0Atwo, three=20"},
      {"N;LANGUAGE=de:Brandt;J", "M\xC3\xBCller", "",
       "N;LANGUAGE=de;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J"},
      {"NOTE;ENCODING=QUOTED-PRINTABLE:a=3Db", "a=c", "", "NOTE;ENCODING=QUOTED-PRINTABLE:a=3Dc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TVCardField field(c.line);
    field.SetForm(TVCardForm::vf21);
    EXPECT_EQ(field.vText(), c.line);
    if (!c.value.empty()) field.Values().SetString(0, c.value);
    if (!c.type.empty()) field.Attributes().SetValue("TYPE", c.type);
    EXPECT_EQ(field.vText(), c.written);
    // Read back, the line says what was written into it.
    const std::vector<std::string> lines = test::LinesOf(field.FoldedText());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TVCardField(lines[0]).Values().DelimitedText(), field.Values().DelimitedText());
  }
}

// A long value is folded by soft line breaks in vCard 2.1, by a blank in vCard 3.0; base64 data
// named the vCard 2.1 way ends with an empty line.
TEST(VCardFieldTest, ChangedLinesAreFoldedInTheFormOfTheirCard) {
  const std::string note = std::string(60, 'a') + " b\xC3\xA9 " + std::string(100, 'c') + "\r\nd";
  for (const TVCardForm form : {TVCardForm::vf21, TVCardForm::vf30}) {
    TVCardField field("NOTE;LANGUAGE=de:x");
    field.SetForm(form);
    field.Values().SetString(0, note);
    const std::string out = field.FoldedText();
    std::vector<std::string> physical = SplitString(out, '\n');
    ASSERT_EQ(physical.back(), "");
    physical.pop_back();
    ASSERT_GT(physical.size(), 2u) << out;
    for (size_t i = 0; i < physical.size(); ++i) {
      const std::string& line = physical[i];
      EXPECT_EQ(line.back(), '\r') << out;
      EXPECT_LE(line.size(), form == TVCardForm::vf21 && i + 1 < physical.size() ? 77u : 76u) << line;
      if (form == TVCardForm::vf21) {
        EXPECT_NE(line.front(), ' ') << line;
        EXPECT_EQ(line[line.size() - 2] == '=', i + 1 < physical.size()) << line;
      } else if (i > 0) {
        EXPECT_EQ(line.front(), ' ') << line;
      }
    }
    const std::vector<std::string> lines = test::LinesOf(out);
    ASSERT_EQ(lines.size(), 1u) << out;
    EXPECT_EQ(UnescapeVCardText(TVCardField(lines[0]).Values().Strings(0)), note);
  }

  TVCardField photo("PHOTO;ENCODING=BASE64;TYPE=JPEG:TWFu");
  photo.SetForm(TVCardForm::vf21);
  photo.Values().SetString(0, std::string(100, 'A'));
  EXPECT_EQ(photo.FoldedText(), "PHOTO;ENCODING=BASE64;TYPE=JPEG:" + std::string(43, 'A') + "\r\n " +
                                    std::string(57, 'A') + "\r\n\r\n");
}

// A line nobody changed is written as the physical lines it was read from, unless they end in a
// soft line break before nothing, which would take in the line after them.
TEST(VCardFieldTest, UnchangedLinesKeepTheirPhysicalLines) {
  TVCardField field("NOTE;ENCODING=QUOTED-PRINTABLE:J=FCrgen Brandt");
  field.SetPhysicalText("NOTE;ENCODING=QUOTED-PRINTABLE:J=FC=\r\nrgen Brandt\r\n");
  for (const TVCardForm form : {TVCardForm::vf21, TVCardForm::vf30}) {
    field.SetForm(form);
    EXPECT_EQ(field.FoldedText(), "NOTE;ENCODING=QUOTED-PRINTABLE:J=FC=\r\nrgen Brandt\r\n");
  }
  TVCardField open("LABEL;QUOTED-PRINTABLE:a");
  open.SetPhysicalText("LABEL;QUOTED-PRINTABLE:a=\r\n");
  EXPECT_EQ(open.FoldedText(), "LABEL;QUOTED-PRINTABLE:a\r\n");
  field.Values().SetString(0, "Jo");
  EXPECT_EQ(field.FoldedText(), "NOTE:Jo\r\n");
}

TEST(VCardFieldTest, ChangedValuesAreWrittenOnOneLine) {
  TVCardField field("ORG:Acme");
  field.Values().Add("Sales\r\nEast");
  field.Attributes().SetValue("X-NOTE", "a;b\nc");
  EXPECT_EQ(field.vText(), "ORG;X-NOTE=\"a;b c\":Acme;Sales\\nEast");

  field.SetvText("ORG:Other");  // reading again starts afresh
  EXPECT_EQ(field.vText(), "ORG:Other");
  EXPECT_EQ(field.Attributes().Count(), 0);
}

// A parameter name with a double quote in it ('N;"=".:') must not hide the value's ":" once
// the line is written anew; a name that cannot be read back as one is left out.
TEST(VCardFieldTest, ParameterNamesAreWrittenSoThatTheValueStaysReadable) {
  for (const char* text : {"N;\"=\".:Doe", "N;\"A:B\"=x:Doe"}) {
    TVCardField field(text);
    field.Values().SetString(0, "Roe");
    TVCardField again(field.vText());
    EXPECT_EQ(again.FieldName(), "N") << field.vText();
    EXPECT_EQ(again.Values().DelimitedText(), "Roe") << field.vText();
  }
}

TEST(VCardFieldTest, BlankTextGivesAnEmptyField) {
  // Control characters count as blanks; bytes above 0x7F (UTF-8) never do.
  for (const char* text : {"", "   ", "\t", "\x01 \x1F\x0B"}) {
    SCOPED_TRACE(testing::PrintToString(text));
    TVCardField field(text);
    EXPECT_EQ(field.FieldName(), "");
    EXPECT_EQ(field.Attributes().Count(), 0);
    EXPECT_EQ(field.Values().Count(), 0);
  }
  for (const char* text : {"\xC3\xA9", " \x7F", "\t\x80"}) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_NE(TVCardField(text).FieldName(), "");
  }
}

TEST(VCStringListTest, ReadsBeyondTheEndAsEmptyAndSplitsAtTheDelimiterOnly) {
  TVCardField field("N:Doe;John");
  const TVCStringList& values = field.Values();
  EXPECT_EQ(values.Strings(1), "John");
  EXPECT_EQ(values.Strings(5), "");
  EXPECT_THROW(values.Strings(-1), EListError);

  TVCStringList list;
  struct Case {
    std::string text;
    int count;
  } cases[] = {{"", 0}, {"a", 1}, {"a;", 2}, {";", 2}, {"\"a;b\"", 2}, {" a ; b ", 2},
               {"a\\;b", 1}, {"a\\\\;b", 2}, {"a\\\\\\;b;c", 2}, {"\\", 1}};
  for (const auto& c : cases) {
    list.SetDelimitedText(c.text);
    EXPECT_EQ(list.Count(), c.count) << c.text;
    EXPECT_EQ(list.DelimitedText(), c.text);  // joined back exactly
  }
  list.Clear();
  list.Add("");
  EXPECT_EQ(list.DelimitedText(), "");  // one empty value is nothing, not two quotes
}

}  // namespace
}  // namespace qb
