/*
 * Tests TXMLNode: resolving namespaces through the declarations in scope, matching names by the
 * whole name or the local part, and the fixed default namespace a child list takes when it is
 * made. It also covers attributes, names of each node kind, text of elements, values of children,
 * how AddChild picks a prefix and declares a namespace, and when a change marks the document
 * modified. Most tests parse a small document and check nodes by index.
 */
#include "foundation/xml_node.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "foundation/xml_document.h"

namespace qb {
namespace {

constexpr const char* kCalDAV = "urn:ietf:params:xml:ns:caldav";

TEST(XMLNode, NamespaceResolution) {
  TXMLDocument doc;
  // Root attributes in order: xmlns:D (0), xmlns (1), a (2), x:b (3), xmlns:x (4). The children of
  // D:response are item, Z:undeclared, the text and D:inner.
  doc.LoadFromXML(
      "<D:multistatus xmlns:D=\"DAV:\" xmlns=\"urn:default\" a=\"1\" x:b=\"2\" xmlns:x=\"urn:x\">"
      "<D:response><item/><Z:undeclared/>text<D:inner xmlns:D=\"urn:redeclared\"/></D:response>"
      "</D:multistatus>");
  TXMLNode* root = doc.DocumentElement();
  TXMLNodeList& attributes = root->AttributeNodes();
  TXMLNodeList& response = root->ChildNodes().Nodes(0)->ChildNodes();
  struct Case {
    const char* what;
    TXMLNode* node;
    std::string uri;
  } cases[] = {
      {"prefixed element", root, "DAV:"},
      {"prefix declaration", attributes.Nodes(0), std::string(kXMLNSNamespaceURI)},
      {"default declaration", attributes.Nodes(1), std::string(kXMLNSNamespaceURI)},
      {"attribute without prefix", attributes.Nodes(2), ""},
      {"prefixed attribute", attributes.Nodes(3), "urn:x"},
      {"unprefixed element under a default", response.Nodes(0), "urn:default"},
      {"undeclared prefix", response.Nodes(1), ""},
      {"text", response.Nodes(2), ""},
      {"nearest declaration wins", response.Nodes(3), "urn:redeclared"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.node->NamespaceURI(), c.uri) << c.what;
  // FindNamespaceDecl searches by URI, ignoring case, and returns the declaring attribute node.
  EXPECT_EQ(root->FindNamespaceDecl("dav:"), attributes.Nodes(0));
  EXPECT_EQ(root->FindNamespaceDecl("urn:nowhere"), nullptr);
  // LookupNamespaceURI accepts a whole name and uses its prefix, or a bare prefix as on the next
  // line.
  EXPECT_EQ(response.Nodes(0)->LookupNamespaceURI("x:anything"), "urn:x");
  EXPECT_EQ(response.Nodes(0)->LookupNamespaceURI("D"), "DAV:");

  // Prefixes compare case-sensitively.
  TXMLDocument lower;
  lower.LoadFromXML("<d:r xmlns:d=\"DAV:\"><D:upper/></d:r>");
  EXPECT_EQ(lower.DocumentElement()->NamespaceURI(), "DAV:");
  // D differs from the declared d, so the child has no namespace.
  EXPECT_EQ(lower.DocumentElement()->ChildNodes().Nodes(0)->NamespaceURI(), "");
}

TEST(XMLNode, NameMatchingByFullNameOrLocalPart) {
  TXMLDocument doc;
  // Children in order: o:href (0), d:href (1), D:href (2), href (3).
  doc.LoadFromXML(
      "<r xmlns:D=\"DAV:\" xmlns:d=\"dav:\" xmlns:o=\"urn:other\"><o:href/><d:href/><D:href/><href/></r>");
  TXMLNodeList& children = doc.DocumentElement()->ChildNodes();  // default namespace ''
  struct Case {
    const char* name;
    const char* uri;
    int index;
  } cases[] = {
      {"href", "", 0},         // any namespace
      {"href", "DAV:", 1},     // d:href is declared as dav:, URIs compare ignoring case
      {"href", "urn:none", -1},
      {"D:href", "", 2},       // a prefixed name only matches exactly
      {"D:href", "urn:other", -1},
      {"o:href", "", 0},
      {"HREF", "", -1},        // names compare case-sensitively
      {"#text", "", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(children.IndexOf(c.name, c.uri), c.index) << c.name << " " << c.uri;
}

TEST(XMLNode, ChildListKeepsTheNamespaceOfItsCreation) {
  TXMLDocument doc;
  // Children of D:prop: C:getetag (0), d:getetag declared as dav: (1), C:calendar-data (2).
  doc.LoadFromXML(std::string("<D:prop xmlns:D=\"DAV:\" xmlns:C=\"") + kCalDAV +
                  "\"><C:getetag/><d:getetag xmlns:d=\"dav:\"/><C:calendar-data/></D:prop>");
  TXMLNode* prop = doc.DocumentElement();
  TXMLNodeList& children = prop->ChildNodes();
  // The list takes its owner's namespace, DAV:.
  EXPECT_EQ(children.DefaultNamespaceURI(), "DAV:");
  // With no URI given, FindNode uses the list's DAV:, which skips the CalDAV getetag and matches
  // dav: ignoring case.
  EXPECT_EQ(children.FindNode("getetag"), children.Nodes(1));
  EXPECT_EQ(children.FindNode("calendar-data"), nullptr);
  EXPECT_EQ(children.FindNode("calendar-data", kCalDAV), children.Nodes(2));
  // Redeclaring D changes the element's own URI but not the URI its child list stored.
  prop->SetAttribute("xmlns:D", "urn:changed");
  EXPECT_EQ(prop->NamespaceURI(), "urn:changed");
  EXPECT_EQ(children.DefaultNamespaceURI(), "DAV:");
  // Attribute lists have no default namespace.
  EXPECT_EQ(prop->AttributeNodes().DefaultNamespaceURI(), "");
}

// A child list keeps the namespace its owner had when the list was made, whatever changes the
// declarations in scope afterwards; a list made after the change takes the new one.
TEST(XMLNode, ChildListsKeepTheirNamespaceThroughEveryChangeOfScope) {
  struct Case {
    const char* what;
    std::function<void(TXMLDocument&, TXMLNode* r, TXMLNode* a, TXMLNode* c)> change;
  } cases[] = {
      {"declaration's value set", [](TXMLDocument&, TXMLNode* r, TXMLNode*, TXMLNode*) {
         r->SetAttribute("xmlns:D", "urn:changed");
       }},
      {"declaration renamed", [](TXMLDocument&, TXMLNode* r, TXMLNode*, TXMLNode*) {
         r->AttributeNodes().Nodes(0)->SetNodeName("xmlns:E");
       }},
      {"declaration deleted", [](TXMLDocument&, TXMLNode* r, TXMLNode*, TXMLNode*) { r->AttributeNodes().Delete(0); }},
      {"attributes cleared", [](TXMLDocument&, TXMLNode* r, TXMLNode*, TXMLNode*) { r->AttributeNodes().Clear(); }},
      {"declaration extracted", [](TXMLDocument&, TXMLNode* r, TXMLNode*, TXMLNode*) {
         r->AttributeNodes().Extract(r->AttributeNodes().Nodes(0));
       }},
      {"declaration added below", [](TXMLDocument&, TXMLNode*, TXMLNode* a, TXMLNode*) {
         a->SetAttribute("xmlns:D", "urn:inner");
       }},
      {"declaration inserted below", [](TXMLDocument& doc, TXMLNode*, TXMLNode* a, TXMLNode*) {
         std::unique_ptr<TXMLNode> decl = doc.CreateNode("xmlns:D", TNodeType::ntAttribute);
         decl->SetText("urn:inserted");
         a->AttributeNodes().Insert(0, std::move(decl));
       }},
      {"element moved under another declaration",
       [](TXMLDocument&, TXMLNode*, TXMLNode* a, TXMLNode* c) { c->ChildNodes().Add(a); }},
      {"element renamed", [](TXMLDocument&, TXMLNode*, TXMLNode* a, TXMLNode*) { a->SetNodeName("x:a"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXMLDocument doc;
    // a and b both use the D prefix declared on r, while c declares D again as urn:c.
    doc.LoadFromXML("<r xmlns:D=\"DAV:\"><D:a><D:b/><D:d/></D:a><c xmlns:D=\"urn:c\"/></r>");
    TXMLNode* r = doc.DocumentElement();
    TXMLNode* a = r->ChildNodes().Nodes(0);
    TXMLNode* b = a->ChildNodes().Nodes(0);
    TXMLNode* d = a->ChildNodes().Nodes(1);
    // b's child list is made before the change, so it must keep DAV:.
    TXMLNodeList& made = b->ChildNodes();
    // The last child of r is c.
    c.change(doc, r, a, r->ChildNodes().Nodes(r->ChildNodes().Count() - 1));
    // Each case moves a out of DAV:.
    EXPECT_NE(a->NamespaceURI(), "DAV:");
    // a's list was made when b was read, before the change.
    EXPECT_EQ(a->ChildNodes().DefaultNamespaceURI(), "DAV:");
    EXPECT_EQ(made.DefaultNamespaceURI(), "DAV:");
    // d's list is first made after the change, so it takes d's current namespace.
    EXPECT_EQ(d->ChildNodes().DefaultNamespaceURI(), d->NamespaceURI());
    // FindNode reads only; it creates no child.
    EXPECT_EQ(made.FindNode("x"), nullptr);
  }
  // Detached, an element's lists keep the namespace they had in the tree.
  TXMLDocument doc;
  doc.LoadFromXML("<r xmlns:D=\"DAV:\"><D:a><D:b/></D:a></r>");
  TXMLNode* a = doc.DocumentElement()->ChildNodes().Nodes(0);
  // b's list is made while a is still in the tree.
  TXMLNodeList& made = a->ChildNodes().Nodes(0)->ChildNodes();
  std::unique_ptr<TXMLNode> extracted = doc.DocumentElement()->ChildNodes().Extract(a);
  // Out of the tree, no declaration of D is in scope, so a resolves to no namespace.
  EXPECT_EQ(extracted->NamespaceURI(), "");
  EXPECT_EQ(extracted->ChildNodes().DefaultNamespaceURI(), "DAV:");
  EXPECT_EQ(made.DefaultNamespaceURI(), "DAV:");
}

TEST(XMLNode, Attributes) {
  TXMLDocument doc;
  doc.LoadFromXML("<?xml version=\"1.0\" x:encoding=\"UTF-8\"?><r a=\"1\"/>");
  // The x prefix is undeclared, but a search by local part matches any namespace.
  EXPECT_EQ(doc.ChildNodes().Nodes(0)->Attributes("encoding"), "UTF-8");  // any namespace
  TXMLNode* r = doc.DocumentElement();
  EXPECT_EQ(r->GetAttribute("a"), "1");
  EXPECT_EQ(r->GetAttribute("missing"), "");
  EXPECT_TRUE(r->HasAttribute("a"));
  EXPECT_FALSE(r->HasAttribute("b"));
  // Setting an existing attribute replaces its value; a new name appends, so the count is 2.
  r->SetAttribute("a", "2");
  r->SetAttribute("b", "3");
  EXPECT_EQ(r->AttributeNodes().Count(), 2);
  EXPECT_EQ(r->GetAttribute("a"), "2");
  EXPECT_EQ(r->GetAttribute("b"), "3");
  auto fresh = doc.CreateNode("e");
  EXPECT_FALSE(fresh->HasAttribute("a"));
  EXPECT_EQ(fresh->GetAttribute("a"), "");
}

TEST(XMLNode, NamesOfEachKind) {
  TXMLDocument doc;
  doc.LoadFromXML("<?pi x?><!--c--><D:e xmlns:D=\"DAV:\">t<![CDATA[d]]></D:e>");
  TXMLNodeList& top = doc.ChildNodes();
  TXMLNode* e = top.Nodes(2);
  // A processing instruction is named by its target; comment, text and CDATA nodes carry fixed
  // names.
  EXPECT_EQ(top.Nodes(0)->NodeName(), "pi");
  EXPECT_EQ(top.Nodes(1)->NodeName(), "#comment");
  EXPECT_EQ(e->ChildNodes().Nodes(0)->NodeName(), "#text");
  EXPECT_EQ(e->ChildNodes().Nodes(1)->NodeName(), "#cdata-section");
  EXPECT_EQ(e->NodeName(), "D:e");
  EXPECT_EQ(e->Prefix(), "D");
  // The prefix is the part before the first ':'.
  e->SetNodeName("x:y:z");
  EXPECT_EQ(e->Prefix(), "x");
  e->SetNodeName("plain");
  EXPECT_EQ(e->Prefix(), "");
}

TEST(XMLNode, TextOfAnElement) {
  TXMLDocument doc;
  doc.LoadFromXML("<r><c><![CDATA[cdata]]></c><t><!--x-->a<b/>b</t><e/></r>");
  TXMLNodeList& children = doc.DocumentElement()->ChildNodes();
  TXMLNode* c = children.Nodes(0);
  EXPECT_EQ(c->Text(), "cdata");
  c->SetText("text");  // CDATA is not written to: a text child is appended
  EXPECT_EQ(c->ChildNodes().Count(), 2);
  // The element's text still reads the CDATA child ahead of the appended text child.
  EXPECT_EQ(c->Text(), "cdata");
  EXPECT_EQ(c->ChildNodes().Nodes(1)->Text(), "text");

  TXMLNode* t = children.Nodes(1);
  // The comment is skipped; the first text child gives "a".
  EXPECT_EQ(t->Text(), "a");
  t->SetNodeValue("A");
  // SetNodeValue replaced the "a" text in place, so the four children remain and the last text is
  // unchanged.
  EXPECT_EQ(t->ChildNodes().Count(), 4);
  EXPECT_EQ(t->NodeValue(), "A");
  EXPECT_EQ(t->ChildNodes().Nodes(3)->Text(), "b");

  TXMLNode* e = children.Nodes(2);
  EXPECT_EQ(e->Text(), "");
  // An element with no text child gets one.
  e->SetText("new");
  EXPECT_EQ(e->Text(), "new");
}

TEST(XMLNode, ChildValues) {
  TXMLDocument doc;
  doc.LoadFromXML("<r><a>1</a><b>2</b><7>seven</7></r>");
  TXMLNode* r = doc.DocumentElement();
  EXPECT_EQ(r->ChildValues("b"), "2");
  EXPECT_EQ(r->GetChildValue("missing"), "");
  // The child named "7" is found by the integer turned into a name.
  EXPECT_EQ(r->ChildValues(7), "seven");  // an integer is searched as a name
  // No child is named "0", so the result is empty even though children exist.
  EXPECT_EQ(r->ChildValues(0), "");
  r->SetChildValue("c", "3");             // created by name
  EXPECT_EQ(r->ChildValues("c"), "3");
  r->SetChildValue(1, "two");             // with children, an integer selects by position
  EXPECT_EQ(r->ChildValues("b"), "two");
  // Index 9 is outside the four children, so EListError is raised.
  EXPECT_THROW(r->SetChildValue(9, "x"), EListError);
  TXMLNode* empty = r->AddChild("empty");
  empty->SetChildValue(5, "five");        // without children, it names the new child
  EXPECT_EQ(empty->ChildNodes().Nodes(0)->NodeName(), "5");
  EXPECT_EQ(empty->ChildValues(5), "five");
  // A detached node with no children gives an empty value and raises nothing.
  EXPECT_EQ(doc.CreateNode("x")->ChildValues("y"), "");
}

TEST(XMLNode, AddChildTakesPrefixAndNamespaceFromScope) {
  TXMLDocument doc;
  doc.LoadFromXML(std::string("<D:propfind xmlns:D=\"DAV:\" xmlns:C=\"") + kCalDAV + "\"><D:prop/></D:propfind>");
  TXMLNode* prop = doc.DocumentElement()->ChildNodes().Nodes("prop");
  // The missing child is created with the prefix that the list's namespace DAV: has in scope.
  TXMLNode* etag = prop->ChildNodes().Nodes("getetag");  // missing: created
  EXPECT_EQ(etag->NodeName(), "D:getetag");
  EXPECT_EQ(etag->NamespaceURI(), "DAV:");
  EXPECT_EQ(prop->ChildNodes().Nodes("getetag"), etag);  // found the second time
  // The C prefix resolves through the declaration on the root.
  TXMLNode* data = prop->AddChild("C:calendar-data");
  EXPECT_EQ(data->NamespaceURI(), kCalDAV);
  TXMLNode* undeclared = prop->AddChild("Z:thing", 0);
  EXPECT_EQ(undeclared->NamespaceURI(), "");
  EXPECT_EQ(prop->ChildNodes().IndexOf(undeclared), 2);  // always appended
  // Names found in scope declare nothing.
  for (TXMLNode* node : {etag, data, undeclared}) EXPECT_FALSE(node->HasAttribute("xmlns")) << node->NodeName();
  EXPECT_EQ(etag->AttributeNodes().Count() + data->AttributeNodes().Count(), 0);
  // A namespace that is not in scope is declared for the new element's own prefix.
  TXMLNode* foreign = prop->AddChild("A:color", "http://apple.com/ns/ical/", -1);
  EXPECT_EQ(foreign->GetAttribute("xmlns:A"), "http://apple.com/ns/ical/");
  EXPECT_EQ(foreign->NamespaceURI(), "http://apple.com/ns/ical/");
  // An unprefixed name gets a default declaration.
  TXMLNode* unprefixed = prop->AddChild("plain", "urn:plain", -1);
  EXPECT_EQ(unprefixed->GetAttribute("xmlns"), "urn:plain");
  EXPECT_EQ(unprefixed->NamespaceURI(), "urn:plain");
  // On the document's top level, a missing name creates a top-level element.
  TXMLNode* top = doc.ChildNodes().Nodes("other");
  EXPECT_EQ(top->ParentNode(), doc.DocumentElement()->ParentNode());
  EXPECT_EQ(doc.ChildNodes().Count(), 2);
  // The document element stays the first element, D:propfind.
  EXPECT_EQ(doc.DocumentElement()->NodeName(), "D:propfind");
}

TEST(XMLNode, ChangesCountOnlyWhenEffective) {
  TXMLDocument doc;
  doc.LoadFromXML("<r a=\"1\"><e>t</e></r>");
  // Parsing has already marked the document, which is why each case clears the flag first.
  EXPECT_TRUE(doc.Modified());  // parsing adds nodes
  TXMLNode* r = doc.DocumentElement();
  TXMLNode* e = r->ChildNodes().Nodes(0);
  struct Case {
    const char* what;
    std::function<void()> change;
    bool counts;
  } cases[] = {
      {"same name", [&] { e->SetNodeName("e"); }, false},
      {"new name", [&] { e->SetNodeName("f"); }, true},
      {"same attribute value", [&] { r->SetAttribute("a", "1"); }, false},
      {"new attribute value", [&] { r->SetAttribute("a", "2"); }, true},
      {"same element text", [&] { e->SetText("t"); }, false},
      {"new element text", [&] { e->SetText("u"); }, true},
      {"new attribute", [&] { r->SetAttribute("b", ""); }, true},
      {"reading", [&] { (void)r->ChildNodes().FindNode("zz"); (void)e->Text(); (void)r->XML(); }, false},
      {"missing child read by name", [&] { r->ChildNodes().Nodes("zz"); }, true},
      {"deletion", [&] { r->ChildNodes().Delete("zz"); }, true},
      {"failed deletion", [&] { r->ChildNodes().Delete("zz"); }, false},
  };
  for (const auto& c : cases) {
    // Clearing the flag before each case makes each result depend on that change alone.
    doc.SetModified(false);
    c.change();
    EXPECT_EQ(doc.Modified(), c.counts) << c.what;
  }
  // Nodes without document count nowhere.
  auto detached = doc.CreateNode("d");
  doc.SetModified(false);
  // The detached node has no document, so its changes mark nothing.
  detached->SetText("x");
  detached->SetNodeName("y");
  EXPECT_FALSE(doc.Modified());
}

}  // namespace
}  // namespace qb
