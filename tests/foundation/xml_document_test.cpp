#include "foundation/xml_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/rtl/text.h"

namespace qb {
namespace {

constexpr const char* kCalDAV = "urn:ietf:params:xml:ns:caldav";

std::string ReadFixture(const std::string& name) {
  std::ifstream file(std::string(QB_TEST_DATA) + "/xml/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(XMLDocument, RenameRequestBodyFromItsTemplate) {
  TXMLDocument doc;
  doc.XML().SetText(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<D:propertyupdate xmlns:D=\"DAV:\">\n"
      "  <D:set>\n"
      "    <D:prop>\n"
      "      <D:displayname></D:displayname>\n"
      "    </D:prop>\n"
      "  </D:set>\n"
      "</D:propertyupdate>\n");
  doc.SetActive(true);
  TXMLNode* prop = doc.DocumentElement()->ChildNodes().Nodes("set")->ChildNodes().Nodes("prop");
  prop->ChildNodes().Nodes("displayname")->SetText("Tom & Jerry's <Kalender>");
  const std::vector<std::string> lines = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><D:propertyupdate xmlns:D=\"DAV:\">\t<D:set>",
      "\t\t<D:prop>",
      "\t\t\t<D:displayname>Tom &amp; Jerry's &lt;Kalender&gt;</D:displayname>",
      "\t\t</D:prop>",
      "\t</D:set>",
      "</D:propertyupdate>",
  };
  EXPECT_EQ(doc.XML().ToVector(), lines);
  EXPECT_TRUE(doc.Active());

  std::string bytes;
  doc.SaveToStream(bytes);
  EXPECT_EQ(bytes, "\xEF\xBB\xBF" + JoinStrings(lines, "\r\n") + "\r\n");
  EXPECT_FALSE(doc.Modified());
}

TEST(XMLDocument, LinesAndActiveState) {
  TXMLDocument doc;
  EXPECT_FALSE(doc.Active());
  EXPECT_EQ(doc.NodeIndentStr(), "\t");
  doc.XML().SetText("<r>  <a/>  </r>");
  EXPECT_FALSE(doc.Active());
  EXPECT_EQ(doc.DocumentElement(), nullptr);
  doc.SetActive(true);
  // Read while active, the lines are regenerated from the tree, not the text that was parsed.
  EXPECT_EQ(doc.XML().Text(), "<r>\t<a/>\r\n</r>\r\n");

  // A change of the lines deactivates the document and leaves the tree; the lines are then
  // read as they are until the next activation.
  doc.XML().Add("<b/>");
  EXPECT_FALSE(doc.Active());
  EXPECT_EQ(doc.DocumentElement()->NodeName(), "r");
  EXPECT_EQ(doc.XML().Count(), 3);
  doc.DocumentElement()->SetNodeName("changed");
  EXPECT_EQ(doc.XML().Strings(0), "<r>\t<a/>");
  doc.SetActive(true);
  EXPECT_EQ(doc.ChildNodes().Count(), 2);
  EXPECT_EQ(doc.ChildNodes().Nodes(1)->NodeName(), "b");
  EXPECT_EQ(doc.XML().Text(), "<r>\t<a/>\r\n</r><b/>\r\n");

  // Deactivating only clears the flag.
  doc.SetActive(false);
  EXPECT_EQ(doc.ChildNodes().Count(), 2);
  doc.SetActive(true);
  EXPECT_EQ(doc.ChildNodes().Count(), 2);

  // A declaration followed by an empty element is one line.
  doc.XML().SetText("<?xml version=\"1.0\"?>\r\n<r/>");
  doc.SetActive(true);
  EXPECT_EQ(doc.XML().ToVector(), std::vector<std::string>{"<?xml version=\"1.0\"?><r/>"});
}

TEST(XMLDocument, LinesRegenerateOnlyAfterAChange) {
  TXMLDocument doc;
  doc.XML().SetText("<r><a>1</a><b/></r>");
  doc.SetActive(true);
  TStringList& lines = doc.XML();
  // Within an update the change hook waits, so an edit of the lines stays visible as long as
  // nothing regenerates them.
  lines.BeginUpdate();
  lines.SetString(0, "edited");
  EXPECT_EQ(doc.XML().Strings(0), "edited");  // second read, no change: not regenerated
  doc.SetModified(false);
  EXPECT_EQ(doc.XML().Strings(0), "<r>\t<a>1</a>");
  lines.SetString(0, "edited");
  doc.DocumentElement()->ChildNodes().Nodes("a")->SetText("2");
  EXPECT_EQ(doc.XML().Strings(0), "<r>\t<a>2</a>");
  lines.EndUpdate();
  EXPECT_FALSE(doc.Active());
}

TEST(XMLDocument, ParseErrorLeavesTheDocumentActiveWithThePartialTree) {
  TXMLDocument doc;
  doc.XML().SetText("<?xml version=\"1.0\"?><r><a>text</r>");
  EXPECT_THROW(doc.SetActive(true), EXMLException);
  EXPECT_TRUE(doc.Active());
  ASSERT_NE(doc.DocumentElement(), nullptr);
  EXPECT_EQ(doc.DocumentElement()->ChildNodes().Nodes(0)->NodeName(), "a");
  EXPECT_EQ(doc.Version(), "");
  EXPECT_THROW(TXMLDocument().LoadFromStream("<a>"), EXMLException);
}

TEST(XMLDocument, LoadFromStreamReadsEachEncoding) {
  const std::string cafe = "caf\xC3\xA9 \xE2\x82\xAC";
  struct Case {
    const char* what;
    std::string bytes;
    std::string saved;  // the lines "<r>café €</r>" saved back
  } cases[] = {
      {"declared utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>" + cafe + "</r>",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>" + cafe + "</r>\r\n"},
      {"utf-8 preamble", "\xEF\xBB\xBF<r>" + cafe + "</r>", "<r>" + cafe + "</r>\r\n"},
      {"no declaration, valid utf-8", "<r>" + cafe + "</r>", "<r>" + cafe + "</r>\r\n"},
      {"no declaration, 8-bit", "<r>caf\xE9 \x80</r>", "<r>caf\xE9 \x80</r>\r\n"},
      {"declared 8-bit", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>caf\xE9 \x80</r>",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>caf\xE9 \x80</r>\r\n"},
      {"utf-16 little-endian", std::string("\xFF\xFE<\0r\0>\0c\0a\0f\0\xE9\0 \0\xAC\x20<\0/\0r\0>\0", 28),
       std::string("<\0r\0>\0c\0a\0f\0\xE9\0 \0\xAC\x20<\0/\0r\0>\0\r\0\n\0", 30)},
      {"utf-16 big-endian", std::string("\xFE\xFF\0<\0r\0>\0c\0a\0f\0\xE9\0 \x20\xAC\0<\0/\0r\0>", 28),
       std::string("\0<\0r\0>\0c\0a\0f\0\xE9\0 \x20\xAC\0<\0/\0r\0>\0\r\0\n", 30)},
  };
  for (const auto& c : cases) {
    for (bool taken : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (taken ? ", buffer taken over" : ", bytes copied"));
      TXMLDocument doc;
      if (taken)
        doc.LoadFromStream(std::string(c.bytes));
      else
        doc.LoadFromStream(std::string_view(c.bytes));
      EXPECT_TRUE(doc.Active());
      ASSERT_NE(doc.DocumentElement(), nullptr);
      EXPECT_EQ(doc.DocumentElement()->Text(), cafe);
      std::string saved;
      doc.SaveToStream(saved);
      EXPECT_EQ(saved, c.saved);
    }
  }
}

TEST(XMLDocument, LoadedTextIsReadAsTheLinesHoldIt) {
  // Lines split at CR, LF or CRLF and are joined by CRLF: so a lone CR in text becomes a line
  // break, and CDATA holds CRLF.
  TXMLDocument doc;
  doc.LoadFromStream("<r>a\rb<![CDATA[c\nd]]>\n  <e/>\r</r>");
  TXMLNodeList& children = doc.DocumentElement()->ChildNodes();
  EXPECT_EQ(children.Nodes(0)->Text(), "a\nb");
  EXPECT_EQ(children.Nodes(1)->Text(), "c\r\nd");
  // Deactivated before any read, the lines are the loaded ones, not regenerated.
  doc.SetActive(false);
  EXPECT_EQ(doc.XML().ToVector(), (std::vector<std::string>{"<r>a", "b<![CDATA[c", "d]]>", "  <e/>", "</r>"}));
  doc.SetActive(true);
  EXPECT_EQ(doc.XML().Text(), "<r>a\r\nb<![CDATA[c\r\nd]]><e/></r>\r\n");
}

// Loading from bytes parses the loaded text directly; a seeded sweep over line ends checks that
// it gives the tree and the lines that assigning the text to the lines gives.
TEST(XMLDocument, LoadingEqualsAssigningTheLines) {
  std::mt19937 random(20240601);
  auto piece = [&] {
    std::string s;
    for (int n = static_cast<int>(random() % 6); n > 0; --n) s += "a\r\n"[random() % 3];
    return s;
  };
  for (int round = 0; round < 500; ++round) {
    const std::string text = piece() + "<r>" + piece() + "<![CDATA[" + piece() + "]]>" + piece() + "</r>" + piece();
    TXMLDocument loaded, assigned;
    loaded.LoadFromStream(text);
    assigned.XML().SetText(text);
    assigned.SetActive(true);
    TXMLNodeList& a = loaded.DocumentElement()->ChildNodes();
    TXMLNodeList& b = assigned.DocumentElement()->ChildNodes();
    ASSERT_EQ(a.Count(), b.Count()) << testing::PrintToString(text);
    for (int i = 0; i < a.Count(); ++i) ASSERT_EQ(a.Nodes(i)->Text(), b.Nodes(i)->Text()) << testing::PrintToString(text);
    loaded.SetActive(false);
    assigned.SetActive(false);
    TStringList lines;
    lines.SetText(text);
    ASSERT_EQ(loaded.XML().ToVector(), lines.ToVector()) << testing::PrintToString(text);
  }
}

// What loading or parsing text gives: the error message (empty without error), the tree as
// text, and the lines read after deactivating.
struct TLoadResult {
  std::string error, tree;
  std::vector<std::string> lines;
  bool operator==(const TLoadResult&) const = default;
};

TLoadResult Loaded(std::string_view text, bool assign) {
  TLoadResult result;
  TXMLDocument doc;
  try {
    if (assign) {
      doc.XML().SetText(text);
      doc.SetActive(true);
    } else {
      doc.LoadFromStream(text);
    }
  } catch (const EXMLException& e) {
    result.error = e.Message();
  }
  doc.SaveToXML(result.tree);
  doc.SetActive(false);
  result.lines = doc.XML().ToVector();
  return result;
}

// Every kind of text run the parser copies (text, CDATA, comments, processing instructions and
// their pseudo-attributes, DOCTYPE, quoted, doubled-quote and unquoted attribute values, entities
// beside line ends, runs cut off by the end of the text, error excerpts), with random line ends
// in every gap ('%'): loading gives what assigning the text to the lines gives.
TEST(XMLDocument, LoadingEqualsAssigningTheLinesInEveryKindOfText) {
  const char* templates[] = {
      "%<?xml version='1.0'%encoding=\"u%8\"?>%<r a=\"%\" b='x''%y' c=%d>%&#13;%&#10;%&amp;%</r>%",
      "<!DOCTYPE%x%>%<r>%<!--%-->%<?pi%a='%'?>%<![CDATA[%]]>%</r>%",
      "<r>%<a>%text%",
      "<r><a t=\"%",
      "<r><a t='%'' %",
      "<b>%x%y%",
      "%",
  };
  std::mt19937 random(20261214);
  for (const char* pattern : templates) {
    for (int round = 0; round < 300; ++round) {
      std::string text;
      for (const char* c = pattern; *c; ++c) {
        if (*c != '%') {
          text += *c;
          continue;
        }
        for (int n = static_cast<int>(random() % 5); n > 0; --n) text += "a\r\n"[random() % 3];
      }
      SCOPED_TRACE(testing::PrintToString(text));
      ASSERT_EQ(Loaded(text, false), Loaded(text, true));
    }
  }
}

TEST(XMLDocument, LoadsAHugeAnswerWithLoneLineEnds) {
  std::string ics;
  for (int i = 0; i < 100000; ++i) ics += i % 2 ? "SUMMARY:x\r" : "DESCRIPTION:y\n";
  const std::string text = "<r><d>" + ics + "</d><![CDATA[" + ics + "]]></r>";
  TXMLDocument doc;
  doc.LoadFromStream(text);
  std::string lf = ics;
  std::replace(lf.begin(), lf.end(), '\r', '\n');
  const std::string crlf = StringReplace(lf, "\n", "\r\n");
  // Compared as a whole: a failure prints no diff of megabytes.
  EXPECT_TRUE(doc.DocumentElement()->ChildNodes().Nodes(0)->Text() == lf);
  EXPECT_TRUE(doc.DocumentElement()->ChildNodes().Nodes(1)->Text() == crlf);
  EXPECT_TRUE(Loaded(text, false) == Loaded(text, true));
}

TEST(XMLDocument, BuiltDocumentWithoutDeclarationIsSavedAsUtf8) {
  TXMLDocument doc;
  doc.XML().SetText("<r/>");
  doc.SetActive(true);
  doc.DocumentElement()->SetText("\xE4\xB8\xAD");  // no Windows-1252 form
  std::string bytes;
  doc.SaveToStream(bytes);
  EXPECT_EQ(bytes, "<r>\xE4\xB8\xAD</r>\r\n");
}

// Multiget answers as the reference servers send them: Xandikos without an XML declaration and
// with prefixes of its own, Radicale with a declaration and a default namespace.
TEST(XMLDocument, ReadsMultigetAnswersOfXandikosAndRadicale) {
  struct Case {
    const char* fixture;
    const char* firstHref;
    const char* firstETag;
  } cases[] = {
      {"xandikos_multiget.xml", "/user/calendars/calendar/ev1.ics",
       "\"82efac6dad9c686edb153a6b28c4877883382fb9\""},
      {"radicale_multiget.xml", "/user/calendar/ev1.ics",
       "\"7463aa5e162a3c179de7de73ed8dfc9dec4353bcb33c7996a895a86407b5640e\""},
  };
  for (const auto& c : cases) {
    TXMLDocument doc;
    doc.LoadFromStream(ReadFixture(c.fixture));
    TXMLNode* multistatus = doc.DocumentElement();
    ASSERT_NE(multistatus, nullptr) << c.fixture;
    EXPECT_EQ(multistatus->NamespaceURI(), "DAV:") << c.fixture;
    TXMLNodeList& responses = multistatus->ChildNodes();
    ASSERT_EQ(responses.Count(), 3) << c.fixture;
    int found = 0;
    for (int i = 0; i < responses.Count(); ++i) {
      TXMLNode* response = responses.Nodes(i);
      if (response->ChildNodes().FindNode("href")->Text() != c.firstHref) continue;
      ++found;
      TXMLNode* prop = response->ChildNodes().FindNode("propstat")->ChildNodes().FindNode("prop");
      ASSERT_NE(prop, nullptr) << c.fixture;
      EXPECT_EQ(prop->ChildNodes().FindNode("getetag")->Text(), c.firstETag) << c.fixture;
      EXPECT_EQ(prop->ChildNodes().FindNode("calendar-data"), nullptr) << c.fixture;  // not in DAV:
      TXMLNode* data = prop->ChildNodes().FindNode("calendar-data", kCalDAV);
      ASSERT_NE(data, nullptr) << c.fixture;
      const std::string ics = data->Text();
      EXPECT_NE(ics.find("\nSUMMARY:Caf\xC3\xA9 & <Kuchen> \xF0\x9F\x98\x80\n"), std::string::npos) << ics;
      EXPECT_EQ(ics.find('\r'), std::string::npos) << c.fixture;
      EXPECT_TRUE(StartsWith(ics, "BEGIN:VCALENDAR\n")) << c.fixture;
    }
    EXPECT_EQ(found, 1) << c.fixture;
  }
}

TEST(XMLDocument, FileRoundTrip) {
  const std::string path = ::testing::TempDir() + "xml_document_round_trip.xml";
  TXMLDocument doc;
  doc.XML().SetText("<?xml version=\"1.0\" encoding=\"utf-8\"?><r a=\"1\">caf\xC3\xA9</r>");
  doc.SaveToFile(path);
  EXPECT_TRUE(doc.Active());
  TXMLDocument again;
  again.LoadFromFile(path);
  EXPECT_EQ(again.DocumentElement()->Text(), "caf\xC3\xA9");
  EXPECT_EQ(again.Encoding(), "utf-8");
  EXPECT_EQ(again.XML().Text(), doc.XML().Text());
  std::remove(path.c_str());
  EXPECT_THROW(again.LoadFromFile(path), Exception);
  EXPECT_THROW(doc.SaveToFile(::testing::TempDir() + "no/such/folder/x.xml"), Exception);
}

}  // namespace
}  // namespace qb
