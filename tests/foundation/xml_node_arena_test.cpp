// A parsed document keeps its nodes in one arena: these tests change, take out and outlive such
// nodes, and check them against the same trees made on the heap.
#include "foundation/xml_node_arena.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/format.h"
#include "foundation/xml_document.h"
#include "foundation/xml_parser.h"

namespace qb {
namespace {

// The root r has two attributes, xmlns:D at index 0 and a at index 1, and five children: D:href
// (0), D:propstat (1), the comment (2), the CDATA section (3) and the tail text (4). D:propstat
// holds D:prop (0) and D:status (1), and D:prop holds D:getetag, x and y. The cases below reach
// nodes by these indices.
constexpr const char* kTree =
    "<D:r xmlns:D=\"DAV:\" a=\"attribute value longer than a short string\">"
    "<D:href>/calendars/user/home/a-long-member-name.ics</D:href>"
    "<D:propstat><D:prop><D:getetag>\"0123456789abcdef0123\"</D:getetag><x/><y>y</y></D:prop>"
    "<D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
    "<!--a comment--><![CDATA[cdata]]>tail text</D:r>";

// Nodes(index) raises EListError for an index outside the list, so a case whose index no longer
// fits after its own change fails loudly rather than reading a null.
TXMLNode* Child(TXMLNode* node, int index) { return node->ChildNodes().Nodes(index); }

// The nodes of kTree made on the heap, as a parse without arena makes them, put into doc.
void LoadOnTheHeap(TXMLDocument& doc) {
  // A node made by CreateNode belongs to no document, so the parse below builds its nodes on the
  // heap rather than in the arena of a document load.
  std::unique_ptr<TXMLNode> holder = doc.CreateNode("holder");
  // The D:r element of kTree becomes child 0 of holder.
  TXMLParser(kTree).Parse(holder.get());
  // Extract hands D:r over as a unique_ptr, and Add moves it into doc, so it outlives holder,
  // which is freed empty when the function returns.
  doc.ChildNodes().Add(holder->ChildNodes().Extract(Child(holder.get(), 0)));
}

// Every kind of change made to a parsed tree gives the tree that the same change gives a tree
// made on the heap.
TEST(XMLNodeArena, ParsedTreesChangeAsHeapTreesDo) {
  // The change takes the document as well, so that a case can make new nodes with CreateNode.
  struct Case {
    const char* what;
    std::function<void(TXMLDocument&, TXMLNode* r)> change;
  } cases[] = {
      {"nothing", [](TXMLDocument&, TXMLNode*) {}},
      {"long text set", [](TXMLDocument&, TXMLNode* r) { Child(r, 0)->SetText(std::string(100, 'h')); }},
      {"text shortened", [](TXMLDocument&, TXMLNode* r) { Child(r, 0)->SetText("s"); }},
      {"text node's own text", [](TXMLDocument&, TXMLNode* r) { Child(Child(r, 0), 0)->SetNodeValue("v"); }},
      {"element renamed long",
       [](TXMLDocument&, TXMLNode* r) { Child(r, 1)->SetNodeName("D:a-name-well-beyond-a-short-string"); }},
      {"attribute renamed and set",
       [](TXMLDocument&, TXMLNode* r) {
         // Attribute 1 is a, since xmlns:D comes first. SetAttribute then meets a name that was
         // changed after the parse.
         r->AttributeNodes().Nodes(1)->SetNodeName("b");
         r->SetAttribute("b", "");
         r->SetAttribute("c", "new");
       }},
      {"namespace declared anew",
       [](TXMLDocument&, TXMLNode* r) {
         // This redeclares D on the root with a value other than the parsed one, so every D: name
         // below it resolves anew.
         r->SetAttribute("xmlns:D", "urn:other");
         Child(r, 1)->DeclareNamespace("C", "urn:ietf:params:xml:ns:caldav");
       }},
      {"children added past the parsed slots",
       [](TXMLDocument&, TXMLNode* r) {
         // D:prop was parsed with three children. Twenty more take its list far past that size.
         TXMLNode* prop = Child(Child(r, 1), 0);
         for (int i = 0; i < 20; ++i) prop->AddChild(Format("D:added-%d", {i}))->SetText(Format("text %d", {i}));
       }},
      {"children inserted in front and in the middle",
       [](TXMLDocument& doc, TXMLNode* r) {
         // After this insert D:propstat moves from index 1 to 2, which is why the next line reads
         // Child(r, 2).
         r->ChildNodes().Insert(0, doc.CreateNode("first"));
         // Index 1 of D:propstat falls between D:prop and D:status.
         Child(r, 2)->ChildNodes().Insert(1, doc.CreateNode("middle"));
       }},
      {"children deleted",
       [](TXMLDocument&, TXMLNode* r) {
         // Deleting D:href shifts D:propstat to index 0, so the next line removes x from D:prop.
         r->ChildNodes().Delete(0);
         Child(Child(r, 0), 0)->ChildNodes().Delete(1);
         // With four children left, the last index is 3, which is the tail text.
         r->ChildNodes().Delete(r->ChildNodes().Count() - 1);
       }},
      {"children cleared then added",
       [](TXMLDocument&, TXMLNode* r) {
         // This clears D:prop and D:status together, then adds a child to the emptied list.
         Child(r, 1)->ChildNodes().Clear();
         Child(r, 1)->AddChild("D:again");
       }},
      {"node moved between parsed lists",
       [](TXMLDocument&, TXMLNode* r) { r->ChildNodes().Add(Child(Child(r, 1), 0)); }},
      {"subtree taken out and put back",
       [](TXMLDocument&, TXMLNode* r) {
         // Extract gives the caller ownership of D:propstat, so the child added while it is out is
         // made outside any document tree.
         std::unique_ptr<TXMLNode> propstat = r->ChildNodes().Extract(Child(r, 1));
         propstat->AddChild("D:while-out");
         // Inserting the unique_ptr at 0 gives ownership back to r's list, in front of D:href.
         r->ChildNodes().Insert(0, std::move(propstat));
       }},
      {"attribute taken out",
       [](TXMLDocument&, TXMLNode* r) { r->AttributeNodes().Extract(r->AttributeNodes().Nodes(1)); }},
      // Changes deep in the tree, below nodes that nothing else changes.
      {"deep text set long",
       [](TXMLDocument&, TXMLNode* r) { Child(Child(Child(r, 1), 0), 0)->SetText(std::string(200, 'e')); }},
      {"deep text node set long",
       [](TXMLDocument&, TXMLNode* r) { Child(Child(Child(Child(r, 1), 0), 0), 0)->SetNodeValue(std::string(90, 'v')); }},
      {"deep element renamed long",
       [](TXMLDocument&, TXMLNode* r) { Child(Child(Child(r, 1), 0), 1)->SetNodeName("D:renamed-beyond-a-short-name"); }},
      {"deep attribute added",
       [](TXMLDocument&, TXMLNode* r) { Child(Child(Child(r, 1), 0), 2)->SetAttribute("long", std::string(70, 'a')); }},
      {"deep namespace declared",
       [](TXMLDocument&, TXMLNode* r) { Child(Child(r, 1), 0)->SetAttribute("xmlns:D", "urn:deeper"); }},
      {"deep child added and its text set",
       [](TXMLDocument&, TXMLNode* r) { Child(Child(Child(r, 1), 0), 1)->AddChild("D:new")->SetText(std::string(40, 'n')); }},
      {"deep node taken out and dropped",
       [](TXMLDocument&, TXMLNode* r) {
         // D:prop is found first so that its own child list can do the extraction.
         TXMLNode* prop = Child(Child(r, 1), 0);
         // The extracted D:getetag is freed at once while the document still holds the rest of the
         // parsed tree.
         prop->ChildNodes().Extract(Child(prop, 0)).reset();
       }},
      {"deep node moved to the top",
       [](TXMLDocument&, TXMLNode* r) { r->ChildNodes().Insert(0, Child(Child(Child(r, 1), 0), 2)); }},
  };
  // Each case gets two new documents, so no change carries over into the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXMLDocument parsed;
    parsed.LoadFromXML(kTree);
    TXMLDocument heap;
    LoadOnTheHeap(heap);
    // The heap tree has the same shape as the parsed one, so the same indices reach the same nodes
    // in both.
    c.change(parsed, parsed.DocumentElement());
    c.change(heap, heap.DocumentElement());
    // Both the element's serialisation and the document's text lines must agree.
    EXPECT_EQ(parsed.DocumentElement()->XML(), heap.DocumentElement()->XML());
    EXPECT_EQ(parsed.XML().Text(), heap.XML().Text());
    // Parsed again, the changed tree goes and the new one reads as the text does.
    parsed.LoadFromXML(kTree);
    // A document loaded once from kTree gives the text that the reloaded one must match.
    TXMLDocument fresh;
    fresh.LoadFromXML(kTree);
    EXPECT_EQ(parsed.XML().Text(), fresh.XML().Text());
  }
}

// A node taken out of a parsed tree stays whole after its document goes, alone or put into
// another document, and frees cleanly with either.
TEST(XMLNodeArena, NodesTakenOutOutliveTheirDocument) {
  // fromAttributes tells which of r's lists the picked node is taken from.
  struct Case {
    const char* what;
    std::function<TXMLNode*(TXMLNode* r)> pick;
    bool fromAttributes;
  } cases[] = {
      {"subtree", [](TXMLNode* r) { return Child(r, 1); }, false},
      {"leaf with long text", [](TXMLNode* r) { return Child(r, 0); }, false},
      {"text node", [](TXMLNode* r) { return Child(Child(r, 0), 0); }, false},
      {"comment", [](TXMLNode* r) { return Child(r, 2); }, false},
      {"attribute", [](TXMLNode* r) { return r->AttributeNodes().Nodes(1); }, true},
  };
  // Each kind of node is tried both kept alone and moved into another document.
  for (const auto& c : cases) {
    for (bool intoAnother : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (intoAnother ? ", put into another document" : ", kept alone"));
      auto doc = std::make_unique<TXMLDocument>();
      doc->LoadFromXML(kTree);
      TXMLNode* r = doc->DocumentElement();
      TXMLNode* node = c.pick(r);
      // For the text node, which sits under D:href, r's child list does not hold it and Extract
      // returns nullptr. The next line then takes it from its own parent.
      std::unique_ptr<TXMLNode> taken = (c.fromAttributes ? r->AttributeNodes() : r->ChildNodes()).Extract(node);
      if (!taken) taken = node->ParentNode()->ChildNodes().Extract(node);
      ASSERT_EQ(taken.get(), node);
      TXMLDocument other;
      other.LoadFromXML("<o/>");
      // Attributes are never added to another document's child list; they stay owned by taken.
      const bool moved = intoAnother && !c.fromAttributes;
      // Add with a unique_ptr moves ownership into other's tree, leaving taken empty.
      if (moved) other.DocumentElement()->ChildNodes().Add(std::move(taken));
      // The serialisation and text are captured while the first document still exists, so the
      // checks after reset compare against the same values.
      const std::string xml = node->XML(), text = node->Text(), otherXML = other.XML().Text();
      // Freeing the document frees its arena, and the taken node must not depend on it.
      doc.reset();
      EXPECT_EQ(node->XML(), xml);
      EXPECT_EQ(node->Text(), text);
      if (moved) {
        // The moved node reports other as its owner even though it was parsed in the freed
        // document.
        EXPECT_EQ(node->OwnerDocument(), &other);
        EXPECT_EQ(other.XML().Text(), otherXML);
        other.LoadFromXML("<o2/>");  // frees the node with the former tree
      } else {
        // The node is changed after its document went, then freed while still owned by taken.
        taken->SetText("changed after the document went");
        taken.reset();
      }
    }
  }
}

// Nodes are extracted in a chain, each from a subtree that was itself extracted, and the outer
// holders are freed first.
TEST(XMLNodeArena, NodesTakenOutOfTakenSubtreesKeepTheirMemory) {
  std::unique_ptr<TXMLNode> propstat, prop, etag;
  {
    TXMLDocument doc;
    doc.LoadFromXML(kTree);
    // The document and its arena go at the end of this block, leaving D:propstat owned only by
    // this test.
    propstat = doc.DocumentElement()->ChildNodes().Extract(Child(doc.DocumentElement(), 1));
  }
  // D:prop is taken out of the already detached D:propstat, and D:getetag out of D:prop.
  prop = propstat->ChildNodes().Extract(Child(propstat.get(), 0));
  etag = prop->ChildNodes().Extract(Child(prop.get(), 0));
  // Freeing D:propstat must not free D:prop, which is now held apart.
  propstat.reset();
  // D:prop had three children; D:getetag is gone, so x and y remain and index 1 is y.
  ASSERT_EQ(prop->ChildNodes().Count(), 2);
  EXPECT_EQ(Child(prop.get(), 1)->Text(), "y");
  // Freeing D:prop must leave D:getetag, extracted from it earlier, readable.
  prop.reset();
  EXPECT_EQ(etag->Text(), "\"0123456789abcdef0123\"");
}

// Changes below a node taken out, made after its document went, are freed with the node.
TEST(XMLNodeArena, SubtreesTakenOutChangeAfterTheirDocumentWent) {
  // Eighty x characters make each changed text or name easy to find in the serialisation.
  const std::string kLong(80, 'x');
  const struct {
    const char* what;
    std::function<void(TXMLNode* propstat)> change;
    // present must appear in the serialisation after the change, and gone must not.
    const char* present;
    const char* gone;
  } cases[] = {
      {"text of a descendant", [&](TXMLNode* p) { Child(Child(p, 0), 0)->SetText(kLong); }, "<D:getetag>xxx",
       "0123456789abcdef"},
      {"name of a descendant", [](TXMLNode* p) { Child(Child(p, 0), 1)->SetNodeName("D:renamed-beyond-a-short-name"); },
       "<D:renamed-beyond-a-short-name/>", "<x/>"},
      {"child added to a descendant", [&](TXMLNode* p) { Child(p, 0)->AddChild("D:added")->SetText(kLong); },
       "<D:added>xxx", "<D:added/>"},
      {"descendant deleted", [](TXMLNode* p) { Child(p, 0)->ChildNodes().Delete(0); }, "<x/>", "getetag"},
  };
  // Each case parses its own document so that earlier changes do not affect later ones.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TXMLNode> propstat;
    {
      TXMLDocument doc;
      doc.LoadFromXML(kTree);
      // The subtree leaves the document before the document is freed at the end of the block.
      propstat = doc.DocumentElement()->ChildNodes().Extract(Child(doc.DocumentElement(), 1));
    }
    // The change is made after the document is gone, so every new name, text or child is made
    // outside any document.
    c.change(propstat.get());
    const std::string xml = propstat->XML();
    EXPECT_NE(xml.find(c.present), std::string::npos) << xml;
    EXPECT_EQ(xml.find(c.gone), std::string::npos) << xml;
  }
}

// The nodes of a parse share each name; renaming one renames it alone.
TEST(XMLNodeArena, NodesOfOneNameAreRenamedOneAtATime) {
  constexpr const char* kLong = "D:a-name-beyond-a-short-string";
  TXMLDocument doc;
  // Three children share the long name, and the third also has an attribute with that same name.
  doc.LoadFromXML(Format("<D:m xmlns:D=\"DAV:\"><%s/><%s/><%s %s=\"v\"/></D:m>", {kLong, kLong, kLong, kLong}));
  TXMLNodeList& children = doc.DocumentElement()->ChildNodes();
  // x is declared nowhere, so the renamed node's namespace URI is empty.
  children.Nodes(1)->SetNodeName("x:other");
  // Renaming the attribute to a name without a prefix takes it out of DAV: as well.
  children.Nodes(2)->AttributeNodes().Nodes(0)->SetNodeName("plain");
  const struct {
    TXMLNode* node;
    const char* name;
    const char* prefix;
    const char* uri;
  } cases[] = {
      {children.Nodes(0), kLong, "D", "DAV:"},
      {children.Nodes(1), "x:other", "x", ""},
      {children.Nodes(2), kLong, "D", "DAV:"},
      {children.Nodes(2)->AttributeNodes().Nodes(0), "plain", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.node->NodeName(), c.name);
    EXPECT_EQ(c.node->Prefix(), c.prefix);
    EXPECT_EQ(c.node->NamespaceURI(), c.uri);
  }
  // Found by the part after the ':', with an empty URI matching any namespace.
  EXPECT_EQ(children.IndexOf("other", ""), 1);
  // Children 0 and 2 both match; IndexOf returns the first.
  EXPECT_EQ(children.IndexOf("a-name-beyond-a-short-string", "DAV:"), 0);
  // The third child is kept across the two loads below.
  std::unique_ptr<TXMLNode> kept = children.Extract(children.Nodes(2));
  // The new parse uses the same long name under another declaration, and must resolve it to that
  // declaration.
  doc.LoadFromXML(Format("<%s xmlns:D=\"urn:second\"/>", {kLong}));
  EXPECT_EQ(doc.DocumentElement()->NodeName(), kLong);
  EXPECT_EQ(doc.DocumentElement()->NamespaceURI(), "urn:second");
  // A second load frees the arena of the previous one, while kept still holds its name.
  doc.LoadFromXML("<other/>");
  EXPECT_EQ(kept->NodeName(), kLong);
  // Renaming the kept node must change its own name only.
  kept->SetNodeName("renamed");
  EXPECT_EQ(kept->NodeName(), "renamed");
}

// Loading again replaces the tree by one in a new arena, whichever way the text comes; a node
// taken out of the former tree stays valid.
TEST(XMLNodeArena, DocumentsLoadedAgain) {
  struct Case {
    const char* what;
    // Each case loads the text its own way, so every path into a new arena is tried.
    std::function<void(TXMLDocument&, const std::string&)> load;
  } cases[] = {
      {"LoadFromXML", [](TXMLDocument& doc, const std::string& xml) { doc.LoadFromXML(xml); }},
      {"LoadFromStream", [](TXMLDocument& doc, const std::string& xml) { doc.LoadFromStream(xml); }},
      {"lines and activation",
       [](TXMLDocument& doc, const std::string& xml) {
         // Setting the lines alone parses nothing; activating the document reads them into a tree.
         doc.XML().SetText(xml);
         doc.SetActive(true);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXMLDocument doc;
    c.load(doc, kTree);
    TXMLNode* href = Child(doc.DocumentElement(), 0);
    // D:href is taken out before any reload, so it must outlive three replaced trees.
    std::unique_ptr<TXMLNode> kept = doc.DocumentElement()->ChildNodes().Extract(href);
    for (int round = 0; round < 3; ++round) {
      c.load(doc, Format("<a><b>round %d with a text beyond a short string</b></a>", {round}));
      // Each load replaces the document's top level rather than adding to it.
      EXPECT_EQ(doc.ChildNodes().Count(), 1);
      EXPECT_EQ(doc.DocumentElement()->ChildNodes().Count(), 1);
      EXPECT_EQ(Child(doc.DocumentElement(), 0)->Text(), Format("round %d with a text beyond a short string", {round}));
    }
    EXPECT_EQ(kept->Text(), "/calendars/user/home/a-long-member-name.ics");
  }
}

// The text ends inside an open <b>, so the parse fails after the first child of r is complete.
TEST(XMLNodeArena, FailedParsesKeepTheirPartialTreeUntilTheNextLoad) {
  TXMLDocument doc;
  // The nodes parsed before the failure stay in the document.
  EXPECT_THROW(doc.LoadFromXML("<r><a>text that is long enough</a><b>"), EXMLException);
  ASSERT_NE(doc.DocumentElement(), nullptr);
  EXPECT_EQ(Child(doc.DocumentElement(), 0)->Text(), "text that is long enough");
  // The next load replaces the partial tree.
  doc.LoadFromXML("<s/>");
  EXPECT_EQ(doc.DocumentElement()->NodeName(), "s");
}

// Thousands of siblings and deep nesting: the slots of one list grow many times over blocks.
TEST(XMLNodeArena, HugeDocuments) {
  // 50000 siblings make the root's child list grow over many blocks.
  constexpr int kSiblings = 50000;
  std::string xml = "<m>";
  for (int i = 0; i < kSiblings; ++i) xml += Format("<r><h>/collection/member-%d.ics</h></r>", {i});
  xml += "</m>";
  std::string deep;
  // kMaxNesting - 1 levels of n stays one below the parser's nesting limit, so the text parses.
  for (int i = 0; i < TXMLParser::kMaxNesting - 1; ++i) deep += "<n>";
  deep += "bottom";
  for (int i = 0; i < TXMLParser::kMaxNesting - 1; ++i) deep += "</n>";

  auto doc = std::make_unique<TXMLDocument>();
  doc->LoadFromXML(xml);
  TXMLNodeList& responses = doc->DocumentElement()->ChildNodes();
  ASSERT_EQ(responses.Count(), kSiblings);
  // The first few, the middle and the last siblings are checked.
  for (int i : {0, 1, 2, 3, kSiblings / 2, kSiblings - 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Child(responses.Nodes(i), 0)->Text(), Format("/collection/member-%d.ics", {i}));
  }
  // Extract takes one out (49999 left), Delete removes another (49998), and Insert adds one, so
  // kSiblings - 1 remain.
  std::unique_ptr<TXMLNode> middle = responses.Extract(responses.Nodes(kSiblings / 2));
  responses.Delete(0);
  responses.Insert(kSiblings / 3, doc->CreateNode("r"));
  EXPECT_EQ(responses.Count(), kSiblings - 1);
  // The huge tree is replaced while middle, taken from it, is still held.
  doc->LoadFromXML(deep);
  TXMLNode* n = doc->DocumentElement();
  // n starts at depth 1, the root, and moves down kMaxNesting - 2 times to the innermost n.
  for (int depth = 1; depth < TXMLParser::kMaxNesting - 1; ++depth) n = Child(n, 0);
  EXPECT_EQ(n->Text(), "bottom");
  // Freeing the document must leave middle and its child readable.
  doc.reset();
  EXPECT_EQ(Child(middle.get(), 0)->Text(), Format("/collection/member-%d.ics", {kSiblings / 2}));
}

}  // namespace
}  // namespace qb
