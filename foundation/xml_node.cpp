/*
 * Implements the node model. A name or text points either at a string the parse's arena keeps or
 * at one the node owns. A node stops being left to the arena the first time it is given a new
 * name, a text or an attribute list. Namespace look-ups walk the attribute lists of the node and
 * its ancestors, nearest first, for "xmlns" declarations. Before a name or attribute change that
 * could alter the namespaces in scope, the child lists in the affected subtree fix their default
 * namespace. Changes that replace a name or text report to the owning document through
 * SetModified(true).
 */
#include "foundation/xml_node.h"

#include "platform/rtl/text.h"
#include "foundation/xml_document.h"
#include "foundation/xml_node_arena.h"
#include "foundation/xml_node_list.h"
#include "foundation/xml_writer.h"

namespace qb {
namespace {

// What the look-ups that find nothing return.
const std::string kNone;

// The text of a node that holds none. It is never written: a text set is the node's own.
std::string& NoText() {
  // The address of this string marks a node without text. WritableText compares FText against it
  // to know when to give the node a string of its own.
  static std::string none;
  return none;
}

}  // namespace

// Only the first colon splits a name. For example, "a:b:c" has prefix "a" and local name "b:c".
std::string_view ExtractPrefix(std::string_view name) {
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

std::string_view ExtractLocalName(std::string_view name) {
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string MakeQualifiedName(std::string_view prefix, std::string_view localName) {
  if (prefix.empty()) return std::string(localName);
  std::string name(prefix);
  name += ':';
  name += localName;
  return name;
}

// A node starts with the shared empty name and the no-text marker, so it allocates nothing until
// it is named or given text.
TXMLNode::TXMLNode(TXMLNode* parent, TNodeType nodeType)
    : FOwnerDocument(parent ? parent->FOwnerDocument : nullptr),
      FName(&kNone),
      FParentNode(parent),
      FText(&NoText()),
      FType(nodeType) {}

TXMLNode::~TXMLNode() = default;

// A node left to the arena is neither destroyed nor freed, because its memory goes with the arena.
// Any other node runs its destructor, which frees its owned strings and lists. After that, heap
// memory is freed, while arena memory is not given back node by node; a node that held an arena
// reference releases it instead. The arena and the hold flag are read before the destructor runs,
// since the node's members must not be read afterwards.
void TXMLNode::operator delete(TXMLNode* node, std::destroying_delete_t) {
  if (node->FLeftToArena) return;
  TXMLNodeArena* arena = node->FArena;
  const bool holdsArena = node->FHoldsArena;
  node->~TXMLNode();
  if (!arena)
    ::operator delete(node);
  else if (holdsArena)
    arena->Release();
}

std::unique_ptr<TXMLNode> TXMLNode::NewInArena(TXMLNodeArena& arena, TXMLNode* parent, TNodeType nodeType) {
  // The node is placed in arena memory and starts out left to the arena. Its unique_ptr deletes
  // through the destroying delete above, which does nothing while that flag holds.
  std::unique_ptr<TXMLNode> node(new (arena.Allocate(sizeof(TXMLNode))) TXMLNode(parent, nodeType));
  node->FArena = &arena;
  node->FLeftToArena = true;
  return node;
}

// A node taken out of its tree must run its destructor so that it can release the reference, so it
// and its ancestors leave the arena's care first. Heap nodes, and nodes that already hold a
// reference, return at once, so each node raises the count at most once.
void TXMLNode::HoldArena() {
  if (!FArena || FHoldsArena) return;
  LeaveToDestructor();
  FArena->AddRef();
  FHoldsArena = true;
}

// For example, with root A, child B and grandchild C all left to the arena, a change to C clears
// C, B and A. A later change to B stops at B at once.
void TXMLNode::LeaveToDestructor() {
  // Every ancestor of a node that is not left to the arena is not either: the walk ends there.
  for (TXMLNode* node = this; node && node->FLeftToArena; node = node->FParentNode) node->FLeftToArena = false;
}

// The attribute list is a separate heap object, which only the destructor frees, so creating it
// takes the node out of the arena's care.
TXMLNodeList& TXMLNode::AttributeNodes() {
  if (!FAttributeNodes) {
    LeaveToDestructor();
    FAttributeNodes = std::make_unique<TXMLNodeList>(this);
  }
  return *FAttributeNodes;
}

// Unlike the attribute list, the child list is held inside the node, and creating it does not call
// LeaveToDestructor.
TXMLNodeList& TXMLNode::ChildNodes() {
  if (!FChildNodes) FChildNodes.emplace(this);
  return *FChildNodes;
}

void TXMLNode::FixNamespacesOfLists() {
  if (FAttributeNodes)
    for (TXMLNode* attribute : FAttributeNodes->FItems) attribute->FixNamespacesOfLists();
  if (!FChildNodes) return;
  FChildNodes->FixDefaultNamespace();
  for (TXMLNode* child : FChildNodes->FItems) child->FixNamespacesOfLists();
}

// The names of these three kinds are fixed, whatever FName holds.
const std::string& TXMLNode::NodeName() const {
  static const std::string kText = "#text", kCData = "#cdata-section", kComment = "#comment";
  switch (FType) {
    case TNodeType::ntText: return kText;
    case TNodeType::ntCData: return kCData;
    case TNodeType::ntComment: return kComment;
    default: return *FName;
  }
}

// An unchanged name returns before any namespace fixing, and the document is not marked as
// modified.
void TXMLNode::SetNodeName(std::string_view name) {
  if (name == *FName) return;
  // An attribute's name may make it a namespace declaration or end one; an element's name gives
  // its own namespace only.
  if (FType == TNodeType::ntAttribute && FParentNode)
    FParentNode->FixNamespacesOfLists();
  else if (FChildNodes)
    FChildNodes->FixDefaultNamespace();
  // AssignName copies the name into the node's own string. A name shared from the arena therefore
  // never changes for the other nodes that point at it.
  AssignName(name);
  NotifyChanged();
}

TXMLNode::TOwnStrings& TXMLNode::Own() {
  if (!FOwn) {
    LeaveToDestructor();
    FOwn = std::make_unique<TOwnStrings>();
  }
  return *FOwn;
}

std::string& TXMLNode::WritableText() {
  if (FText == &NoText()) FText = &Own().Text;
  return *FText;
}

// For example, "soap:Body" stores a prefix length of 4.
void TXMLNode::AssignName(std::string_view name) {
  FName = &Own().Name.assign(name);
  FPrefixLength = static_cast<uint32_t>(ExtractPrefix(name).size());
}

// The stored prefix length is used instead of a search. For "soap:Body", index 4 holds ':', which
// gives "Body". A name with prefix length 0 and no leading ':' is returned whole.
std::string_view TXMLNode::LocalPartOfName() const {
  const std::string_view name(*FName);
  return FPrefixLength < name.size() && name[FPrefixLength] == ':' ? name.substr(FPrefixLength + 1) : name;
}

std::string_view TXMLNode::LocalName() const {
  const std::string& name = NodeName();
  return &name == FName ? LocalPartOfName() : name;  // "#text" and the like hold no ':'
}

void TXMLNode::NotifyChanged() {
  if (FOwnerDocument) FOwnerDocument->SetModified(true);
}

// True for "xmlns" itself and for any "xmlns:p".
bool TXMLNode::IsNamespaceDecl() const { return *FName == "xmlns" || Prefix() == "xmlns"; }

template <typename Match>
TXMLNode* TXMLNode::FindAttributeInScope(Match match) const {
  // Scopes are searched from the nearest: the node's own attributes first, then its parent's, up
  // to the root. An inner declaration therefore shadows an outer one.
  for (const TXMLNode* node = this; node; node = node->FParentNode) {
    if (!node->FAttributeNodes) continue;
    for (TXMLNode* attribute : node->FAttributeNodes->FItems)
      if (match(*attribute)) return attribute;
  }
  return nullptr;
}

// An unnamed node has no namespace. Neither has an unprefixed attribute, because default
// namespaces do not apply to attributes. Otherwise the nearest "xmlns:prefix" declaration gives
// the URI, or the nearest "xmlns" declaration when there is no prefix. For example, "soap:Body"
// under xmlns:soap="u" gives "u".
const std::string& TXMLNode::NamespaceURI() const {
  static const std::string kXMLNS(kXMLNSNamespaceURI);
  if (IsNamespaceDecl()) return kXMLNS;
  const std::string_view prefix = Prefix();
  if (FName->empty() || (FType == TNodeType::ntAttribute && prefix.empty())) return kNone;
  const TXMLNode* decl =
      prefix.empty()
          ? FindAttributeInScope([](const TXMLNode& a) { return *a.FName == "xmlns"; })
          : FindAttributeInScope(
                [prefix](const TXMLNode& a) { return a.Prefix() == "xmlns" && a.LocalPartOfName() == prefix; });
  return decl ? *decl->FText : kNone;
}

// The first text or CDATA child in child order wins, and comments and elements before it are
// passed over.
const std::string& TXMLNode::Text() const {
  if (FType != TNodeType::ntElement) return *FText;
  if (FChildNodes)
    for (const TXMLNode* child : FChildNodes->FItems)
      if (child->FType == TNodeType::ntText || child->FType == TNodeType::ntCData) return *child->FText;
  return kNone;
}

void TXMLNode::SetText(std::string_view text) {
  if (FType == TNodeType::ntElement) {
    // CDATA children are not written to: the text goes into the first text child.
    if (FChildNodes) {
      for (int i = 0; i < FChildNodes->Count(); ++i) {
        TXMLNode* child = FChildNodes->Nodes(i);
        if (child->FType == TNodeType::ntText) return child->SetText(text);
      }
    }
    // The new text child goes at the end, after any CDATA or elements. Its empty name equals the
    // initial one, so making it records no change; only a non-empty text set on it counts.
    AddNode(TNodeType::ntText, std::string_view(), -1)->SetText(text);
    return;
  }
  // An attribute's value may be a namespace URI, so the lists in its element's subtree fix their
  // default namespace before it changes.
  if (text == *FText) return;
  if (FType == TNodeType::ntAttribute && FParentNode) FParentNode->FixNamespacesOfLists();
  LeaveToDestructor();
  WritableText() = text;
  NotifyChanged();
}

std::string TXMLNode::XML() const { return WriteNode(this, 0, true, this); }

std::string TXMLNode::GetAttribute(std::string_view attrName) const {
  const TXMLNode* attribute = FAttributeNodes ? FAttributeNodes->FindNode(attrName) : nullptr;
  return attribute ? attribute->Text() : std::string();
}

void TXMLNode::SetAttribute(std::string_view attrName, std::string_view value) {
  // An attribute found by name is updated in place; otherwise a new one is appended to the list.
  if (TXMLNode* attribute = FAttributeNodes ? FAttributeNodes->FindNode(attrName) : nullptr)
    attribute->SetText(value);
  else
    AddAttributeNode(attrName, value);
}

bool TXMLNode::HasAttribute(std::string_view name) const {
  return FAttributeNodes && FAttributeNodes->IndexOf(name) >= 0;
}

std::string TXMLNode::GetChildValue(std::string_view name) const {
  const TXMLNode* child = FChildNodes ? FChildNodes->FindNode(name) : nullptr;
  return child ? child->NodeValue() : std::string();
}

std::string TXMLNode::GetChildValue(int name) const { return GetChildValue(IntToStr(name)); }

void TXMLNode::SetChildValue(std::string_view name, std::string_view value) {
  TXMLNode* child = FChildNodes ? FChildNodes->Nodes(name) : AddChild(name, -1);
  child->SetNodeValue(value);
}

void TXMLNode::SetChildValue(int index, std::string_view value) {
  TXMLNode* child = FChildNodes ? FChildNodes->Nodes(index) : AddChild(IntToStr(index), -1);
  child->SetNodeValue(value);
}

// A plain name takes this node's prefix. For example, under "soap:Envelope", AddChild("Body")
// makes "soap:Body" in that node's namespace. A prefixed name instead looks up its own prefix in
// scope.
TXMLNode* TXMLNode::AddChild(std::string_view tagName, int index) {
  if (tagName.find(':') == std::string_view::npos)
    return AddChild(MakeQualifiedName(Prefix(), tagName), NamespaceURI(), index);
  return AddChild(tagName, LookupNamespaceURI(tagName), index);
}

TXMLNode* TXMLNode::AddChild(std::string_view tagName, std::string_view namespaceURI, int index) {
  // Children are always appended: no caller places one.
  TXMLNode* node = AddNode(TNodeType::ntElement, tagName, -1);
  // The declaration, when one is needed, is for the new element's own prefix.
  if (!namespaceURI.empty()) node->DeclareNamespace(node->Prefix(), namespaceURI);
  return node;
}

TXMLNode* TXMLNode::FindNamespaceDecl(std::string_view uri) const {
  return FindAttributeInScope([uri](const TXMLNode& a) { return a.IsNamespaceDecl() && SameText(*a.FText, uri); });
}

const std::string& TXMLNode::LookupNamespaceURI(std::string_view name) const {
  // A name without ':' is taken as the prefix itself, so "soap" finds xmlns:soap, and so does
  // "soap:Body". The default "xmlns" declaration has no prefix and is never matched here.
  std::string_view prefix = name.find(':') == std::string_view::npos ? name : ExtractPrefix(name);
  const TXMLNode* decl = FindAttributeInScope(
      [prefix](const TXMLNode& a) { return a.Prefix() == "xmlns" && a.LocalPartOfName() == prefix; });
  return decl ? *decl->FText : kNone;
}

void TXMLNode::DeclareNamespace(std::string_view prefix, std::string_view uri) {
  // Nothing is added when any declaration in scope already maps uri, under whatever prefix. For
  // example, with xmlns:a="u" on an ancestor, declaring prefix b for "u" adds nothing.
  if (FindNamespaceDecl(uri)) return;
  SetAttribute(prefix.empty() ? std::string("xmlns") : MakeQualifiedName("xmlns", prefix), uri);
}

TXMLNode* TXMLNode::AddAttributeNode(std::string_view name, std::string_view text) {
  // Made detached, it joins the list once named and set.
  auto node = std::make_unique<TXMLNode>(nullptr, TNodeType::ntAttribute);
  // With no parent and no document yet, setting the name and text neither fixes namespaces nor
  // notifies anything.
  node->SetNodeName(name);
  node->SetText(text);
  TXMLNode* attribute = node.get();
  AttributeNodes().Add(std::move(node));
  return attribute;
}

TXMLNode* TXMLNode::AddNode(TNodeType nodeType, std::string_view name, int index) {
  // The new node takes this node's document and parent link. Its name is set while it has no
  // children, so no namespace fixing happens.
  auto node = std::make_unique<TXMLNode>(this, nodeType);
  node->SetNodeName(name);
  TXMLNode* added = node.get();
  // A negative index appends the node, and any other index inserts it there.
  if (index < 0)
    ChildNodes().Add(std::move(node));
  else
    ChildNodes().Insert(index, std::move(node));
  return added;
}

void TXMLNode::SetOwnerDocument(TXMLDocument* document) {
  FOwnerDocument = document;
  // Attributes move with their element, so that none keeps a document it no longer belongs to.
  if (FAttributeNodes)
    for (int i = 0; i < FAttributeNodes->Count(); ++i) FAttributeNodes->Nodes(i)->FOwnerDocument = document;
  // Children recurse so that the whole subtree moves to the new document.
  if (FChildNodes)
    for (int i = 0; i < FChildNodes->Count(); ++i) FChildNodes->Nodes(i)->SetOwnerDocument(document);
}

}  // namespace qb
