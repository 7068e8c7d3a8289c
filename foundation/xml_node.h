#pragma once
// One node of the XML document model: an element, an attribute, a text, CDATA, comment,
// processing-instruction or DOCTYPE node. A node owns its attribute list and its child list, and
// each list owns its nodes, so freeing a node frees its whole subtree.
//
// Nodes that a parse makes live in the parse's arena (see xml_node_arena.h), and so do their
// texts. While such a node and its subtree hold nothing else, deleting it does nothing: the
// subtree goes with the arena, in one piece. A node that comes to hold memory of its own (a new
// name, text, list or child) runs its destructor when deleted, and so do its ancestors, to reach
// it. A node taken out of the tree keeps the arena alive until it goes.
//
// Names are matched leniently (by full name or by local part) and namespaces are resolved from
// the "xmlns" declarations in scope, the node's own attributes first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/string_list.h"
#include "foundation/xml_node_list.h"

namespace qb {

class TXMLDocument;
class TXMLNodeArena;

enum class TNodeType : uint8_t {
  ntReserved,
  ntElement,
  ntAttribute,
  ntText,
  ntCData,
  ntEntityRef,
  ntEntity,
  ntProcessingInstr,
  ntComment,
  ntDocument,
  ntDocType,
  ntDocFragment,
  ntNotation
};

// The namespace name reserved for the "xmlns" prefix; namespace declarations belong to it.
inline constexpr std::string_view kXMLNSNamespaceURI = "http://www.w3.org/2000/xmlns/";

// The part of a qualified name before its first ':' ('' when none), and the part after it (the
// whole name when none).
std::string_view ExtractPrefix(std::string_view name);
std::string_view ExtractLocalName(std::string_view name);
// Prefix ':' LocalName, or LocalName alone for an empty prefix.
std::string MakeQualifiedName(std::string_view prefix, std::string_view localName);

class TXMLNode : public TObject {
 public:
  // The node takes its document from parent (none when parent is null) and links to parent, but
  // is not put into any list.
  TXMLNode(TXMLNode* parent, TNodeType nodeType);
  ~TXMLNode() override;
  TXMLNode(const TXMLNode&) = delete;
  TXMLNode& operator=(const TXMLNode&) = delete;
  // Frees a node made on the heap; one made in an arena is destroyed only when it holds more than
  // arena memory, and gives back its hold on the arena, if any.
  static void operator delete(TXMLNode* node, std::destroying_delete_t);

  // Both lists are created on first use: the attribute list with an empty default namespace,
  // the child list with this node's namespace of that moment.
  TXMLNodeList& AttributeNodes();
  TXMLNodeList& ChildNodes();

  TXMLDocument* OwnerDocument() const { return FOwnerDocument; }
  TNodeType NodeType() const { return FType; }
  TXMLNode* ParentNode() const { return FParentNode; }
  // The part of the name before its first ':' ('' when none).
  std::string_view Prefix() const { return std::string_view(*FName).substr(0, FPrefixLength); }

  // "#text", "#cdata-section" and "#comment" for those kinds, else the name as written.
  const std::string& NodeName() const;
  void SetNodeName(std::string_view name);
  // The namespace name, held by the declaration in scope ('' when none); valid until that
  // declaration changes or goes.
  const std::string& NamespaceURI() const;

  // An element's text is that of its first text or CDATA child; writing it sets the first text
  // child (appended when there is none). Other kinds hold their own text. Valid until the
  // node that holds it changes or goes.
  const std::string& Text() const;
  void SetText(std::string_view text);
  const std::string& NodeValue() const { return Text(); }
  void SetNodeValue(std::string_view value) { SetText(value); }

  // The node and its subtree as formatted text, with the namespace declarations it needs from
  // outside the subtree repeated on its start tag.
  std::string XML() const;

  // '' for an attribute the node does not have.
  std::string GetAttribute(std::string_view attrName) const;
  std::string Attributes(std::string_view attrName) const { return GetAttribute(attrName); }
  void SetAttribute(std::string_view attrName, std::string_view value);
  bool HasAttribute(std::string_view name) const;

  // A child's value by name ('' when there is none); an integer is searched as the name its
  // decimal digits spell.
  std::string GetChildValue(std::string_view name) const;
  std::string GetChildValue(int name) const;
  std::string ChildValues(std::string_view name) const { return GetChildValue(name); }
  std::string ChildValues(int name) const { return GetChildValue(name); }
  // Sets a child's value, creating a missing child by name; an integer selects an existing child
  // by position once the node has children.
  void SetChildValue(std::string_view name, std::string_view value);
  void SetChildValue(int index, std::string_view value);

  // A new element appended to the children (index is not used). A name without prefix takes this
  // node's prefix and namespace; a prefixed name takes the namespace its prefix has in scope.
  TXMLNode* AddChild(std::string_view tagName, int index = -1);
  TXMLNode* AddChild(std::string_view tagName, std::string_view namespaceURI, int index);

  // The first declaration ("xmlns" or "xmlns:p") of uri (ignoring case) on this node or an
  // ancestor, attributes in list order; null when none.
  TXMLNode* FindNamespaceDecl(std::string_view uri) const;
  // The URI that name's prefix (the whole name when it holds no ':') is declared for in scope;
  // valid as NamespaceURI is.
  const std::string& LookupNamespaceURI(std::string_view name) const;
  // Declares uri for prefix on this node unless a declaration of uri is already in scope.
  void DeclareNamespace(std::string_view prefix, std::string_view uri);

 private:
  friend class TXMLNodeList;
  friend class TXMLNodeArray;
  friend class TXMLDocument;
  friend class TXMLParser;
  friend class TXMLWriter;

  // A node like the constructor's, in arena.
  static std::unique_ptr<TXMLNode> NewInArena(TXMLNodeArena& arena, TXMLNode* parent, TNodeType nodeType);
  // Taken out of its tree, the node keeps its arena's memory (its own and its subtree's) until it
  // is freed.
  void HoldArena();
  // The node is to hold memory of its own or a reference to its arena: it and its ancestors are
  // no longer left to the arena when deleted.
  void LeaveToDestructor();
  void AssignName(std::string_view name);
  // Takes a name that outlives the node (one its arena keeps), with the length of its prefix.
  void ShareName(const std::string& name, uint32_t prefixLength) {
    FName = &name;
    FPrefixLength = prefixLength;
  }
  // ExtractLocalName(*FName) and ExtractLocalName(NodeName()), from the prefix length kept.
  std::string_view LocalPartOfName() const;
  std::string_view LocalName() const;
  void NotifyChanged();
  bool IsNamespaceDecl() const;
  // The first attribute of this node or an ancestor accepted by match; null when none.
  template <typename Match>
  TXMLNode* FindAttributeInScope(Match match) const;
  TXMLNode* AddAttributeNode(std::string_view name, std::string_view text);
  TXMLNode* AddNode(TNodeType nodeType, std::string_view name, int index);
  void SetOwnerDocument(TXMLDocument* document);
  const TXMLNodeList* ChildList() const { return FChildNodes ? &*FChildNodes : nullptr; }
  // Fixes the default namespace of every child list made in the subtree (the node's own, its
  // attributes' and its descendants'), before a change of the namespaces in scope there.
  void FixNamespacesOfLists();

  // The name and text a node holds itself: those given after the parse, and all those of a node
  // made on the heap. Most nodes of a parse hold neither, and a parse makes many nodes.
  struct TOwnStrings {
    std::string Name;
    std::string Text;
  };
  TOwnStrings& Own();
  // The text to write: the one kept for the node in its arena or its own.
  std::string& WritableText();

  // Attributes are rare in answers and kept apart; the child list is part of the node.
  std::unique_ptr<TXMLNodeList> FAttributeNodes;
  std::optional<TXMLNodeList> FChildNodes;
  TXMLDocument* FOwnerDocument = nullptr;
  std::unique_ptr<TOwnStrings> FOwn;
  // An empty name, FOwn's name, or a name shared by the nodes of one parse.
  const std::string* FName;
  TXMLNode* FParentNode = nullptr;
  // An empty text (never written), FOwn's text, or a text kept in the node's arena for it alone.
  std::string* FText;
  TXMLNodeArena* FArena = nullptr;  // where the node lives; null for the heap
  uint32_t FPrefixLength = 0;       // of *FName
  TNodeType FType;
  bool FHoldsArena = false;         // whether it holds a reference to FArena
  // Whether the node and its subtree hold only memory of FArena and no reference to it, so that
  // deleting the node is left to the arena. Never true for a node on the heap, and true for a
  // node only while it is true for every descendant.
  bool FLeftToArena = false;
};

}  // namespace qb
