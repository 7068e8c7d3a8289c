/*
 * Tests how node lists hold, move and hand out nodes. Most tests share a fixture that loads
 * <r><a><x/><y/></a><b/></r> and clears the modified flag, so each test observes only its own
 * changes. Moves by raw pointer keep the node alive; adding a unique_ptr or extracting one moves
 * ownership and the owning document. Failed calls must change nothing, including the flag. Lists
 * made with no owner are checked for name matching and for reading without creating.
 */
#include "foundation/xml_node_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xml_document.h"

namespace qb {
namespace {

class XMLNodeList : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.LoadFromXML("<r><a><x/><y/></a><b/></r>");
    r = doc.DocumentElement();
    a = r->ChildNodes().Nodes("a");
    b = r->ChildNodes().Nodes("b");
    x = a->ChildNodes().Nodes("x");
    // Parsing marks the document modified, so the flag is cleared after setup.
    doc.SetModified(false);
  }
  TXMLDocument doc;
  TXMLNode *r, *a, *b, *x;
};

TEST_F(XMLNodeList, IndexOutsideTheListRaises) {
  // With two children, only indices 0 and 1 are valid.
  for (int index : {-1, 2, 100}) EXPECT_THROW(r->ChildNodes().Nodes(index), EListError) << index;
  EXPECT_THROW(r->ChildNodes().Delete(2), EListError);
  EXPECT_THROW(r->ChildNodes().Insert(3, doc.CreateNode("n")), EListError);
  // The failed calls leave the list as it was.
  EXPECT_EQ(r->ChildNodes().Count(), 2);
}

TEST_F(XMLNodeList, InsertMovesANodeWithoutFreeingIt) {
  // Adding a node already in the tree by raw pointer takes it out of its old list.
  b->ChildNodes().Add(x);
  EXPECT_EQ(a->ChildNodes().Count(), 1);
  EXPECT_EQ(a->ChildNodes().IndexOf(x), -1);
  EXPECT_EQ(b->ChildNodes().Nodes(0), x);
  EXPECT_EQ(x->ParentNode(), b);
  EXPECT_EQ(x->OwnerDocument(), &doc);
  EXPECT_TRUE(doc.Modified());
  // Within one list it changes place.
  r->ChildNodes().Insert(0, b);
  EXPECT_EQ(r->ChildNodes().Nodes(0), b);
  EXPECT_EQ(r->ChildNodes().Nodes(1), a);
  // An index of 2 on a two-node list that already holds b is accepted, and b ends last.
  r->ChildNodes().Insert(2, b);
  EXPECT_EQ(r->ChildNodes().Nodes(1), b);
  EXPECT_EQ(r->ChildNodes().Count(), 2);
}

TEST_F(XMLNodeList, MovesThatCannotBeDoneChangeNothing) {
  EXPECT_THROW(x->ChildNodes().Add(a), EListError);        // below itself
  EXPECT_THROW(a->ChildNodes().Add(a), EListError);
  EXPECT_THROW(b->ChildNodes().Insert(5, x), EListError);  // bad index: x stays where it was
  // The created node stays owned by the unique_ptr, so its raw pointer cannot be added.
  auto detached = doc.CreateNode("d");
  EXPECT_THROW(b->ChildNodes().Add(detached.get()), EListError);  // owned by the caller
  EXPECT_EQ(x->ParentNode(), a);
  EXPECT_EQ(a->ChildNodes().Nodes(0), x);
  EXPECT_EQ(r->ChildNodes().Count(), 2);
  // None of the failed moves marked the document.
  EXPECT_FALSE(doc.Modified());
}

TEST_F(XMLNodeList, DetachedNodesJoinAndLeaveTheDocument) {
  auto node = doc.CreateNode("n");
  EXPECT_EQ(node->OwnerDocument(), nullptr);
  EXPECT_EQ(node->ParentNode(), nullptr);
  TXMLNode* child = node->AddChild("c");
  node->SetAttribute("k", "v");
  TXMLNode* raw = node.get();
  // Add with a unique_ptr returns the new index, which is 0 because b had no children.
  EXPECT_EQ(b->ChildNodes().Add(std::move(node)), 0);
  EXPECT_EQ(raw->ParentNode(), b);
  // The node's descendants and attributes join the document with it.
  EXPECT_EQ(child->OwnerDocument(), &doc);
  EXPECT_EQ(raw->AttributeNodes().Nodes(0)->OwnerDocument(), &doc);

  std::unique_ptr<TXMLNode> extracted = b->ChildNodes().Extract(raw);
  ASSERT_EQ(extracted.get(), raw);
  EXPECT_EQ(b->ChildNodes().Count(), 0);
  EXPECT_EQ(raw->ParentNode(), nullptr);
  // Extracting removes the owning document from the node's descendants as well.
  EXPECT_EQ(child->OwnerDocument(), nullptr);
  // A node no longer in the list is not found, so nullptr is returned.
  EXPECT_EQ(b->ChildNodes().Extract(raw), nullptr);
  doc.SetModified(false);
  // A change to a node with no document marks nothing.
  extracted->SetText("no document to tell");
  EXPECT_FALSE(doc.Modified());
}

TEST_F(XMLNodeList, DeleteByName) {
  // A missing name returns -1, with no change and no mark.
  EXPECT_EQ(r->ChildNodes().Delete("missing"), -1);
  EXPECT_EQ(r->ChildNodes().Count(), 2);
  EXPECT_FALSE(doc.Modified());
  // Delete by name returns the index the deleted node had.
  EXPECT_EQ(r->ChildNodes().Delete("b"), 1);
  EXPECT_EQ(r->ChildNodes().Count(), 1);
  EXPECT_TRUE(doc.Modified());
  r->ChildNodes().Clear();
  EXPECT_EQ(r->ChildNodes().Count(), 0);
}

// Names are matched whole or by the part after their first ':', for every kind of node and every
// shape of name; the declaration of a prefix is found by the same split.
TEST(XMLNodeListWithoutOwner, NamesMatchAsTheirLocalPartIsSplit) {
  // These names cover empty parts, several colons, xmlns forms and the fixed names of text and
  // comment nodes.
  const std::vector<std::string> names = {"",      ":",     ":x",      "x:",  "a:b",    "a:b:c", "b:c",
                                          "abc",   "b",     "xmlns",   "xmlns:D", "xmlns:a:b", "D:href",
                                          "href",  "#text", "#comment"};
  const TNodeType types[] = {TNodeType::ntElement, TNodeType::ntAttribute, TNodeType::ntText, TNodeType::ntComment,
                             TNodeType::ntCData};
  TXMLDocument doc;
  // A list with no owner node, so adding to it sets no parent.
  TXMLNodeList list(nullptr, "");
  for (TNodeType type : types)
    for (const std::string& name : names) list.Add(doc.CreateNode(name, type));
  // Queries are every name plus each name's local part and prefix.
  std::vector<std::string> queries = names;
  for (const std::string& name : names) {
    queries.emplace_back(ExtractLocalName(name));
    queries.emplace_back(ExtractPrefix(name));
  }
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    int expected = -1;
    // The expected answer is the first node whose whole name or local part equals the query,
    // checked for every node kind.
    for (int i = 0; i < list.Count() && expected < 0; ++i) {
      const std::string& nodeName = list.Nodes(i)->NodeName();
      if (nodeName == query || ExtractLocalName(nodeName) == query) expected = i;
    }
    // An empty URI matches any namespace, so only the name decides.
    EXPECT_EQ(list.IndexOf(query, ""), expected);
  }

  auto element = doc.CreateNode("e");
  // Each name becomes an attribute with value "urn:" plus that name, so the found declaration
  // shows in the looked-up URI.
  for (const std::string& name : names) element->SetAttribute(name, "urn:" + name);
  for (const std::string& name : queries) {
    SCOPED_TRACE(name);
    // A query with no ':' is itself the prefix to look up.
    const std::string_view prefix = name.find(':') == std::string::npos ? std::string_view(name) : ExtractPrefix(name);
    std::string expected;
    for (int i = 0; i < element->AttributeNodes().Count() && expected.empty(); ++i) {
      const TXMLNode* a = element->AttributeNodes().Nodes(i);
      // A declaration is an attribute with prefix xmlns whose local part is the prefix, and the
      // first one found wins.
      if (ExtractPrefix(a->NodeName()) == "xmlns" && ExtractLocalName(a->NodeName()) == prefix) expected = a->Text();
    }
    EXPECT_EQ(element->LookupNamespaceURI(name), expected);
  }
}

TEST(XMLNodeListWithoutOwner, ReadingAMissingNameCreatesNothing) {
  TXMLNodeList list(nullptr, "");
  // Nodes by name on a list with no owner returns nullptr rather than creating a node.
  EXPECT_EQ(list.Nodes("x"), nullptr);
  TXMLDocument doc;
  list.Add(doc.CreateNode("x"));
  EXPECT_EQ(list.Nodes("x"), list.Nodes(0));
  // Adding to an ownerless list leaves the node without a parent.
  EXPECT_EQ(list.Nodes(0)->ParentNode(), nullptr);
}

}  // namespace
}  // namespace qb
