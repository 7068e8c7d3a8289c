/*
 * Wraps a TXMLNodeArray with the rules of one node's child list or attribute list. It checks
 * indexes and raises EListError, looks up names against a default namespace, and keeps parent and
 * document links right as nodes come and go. Every change calls FixNamespacesBelowOwner and
 * Changed before it alters FItems. A move goes through Extract, which detaches the node, and then
 * through the owning Insert, which attaches it again.
 */
#include "foundation/xml_node_list.h"

#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "foundation/xml_node.h"

namespace qb {
namespace {

// Gives DefaultNamespaceURI a lasting object to return by reference when no namespace applies.
const std::string kNone;

}  // namespace

TXMLNodeList::TXMLNodeList(TXMLNode* owner, std::string defaultNamespaceURI)
    : FOwner(owner), FFixedNamespaceURI(std::make_unique<std::string>(std::move(defaultNamespaceURI))) {}

TXMLNodeList::TXMLNodeList(TXMLNode* owner) : FOwner(owner) {}

TXMLNodeList::~TXMLNodeList() = default;

// An ownerless list is never an attribute list; otherwise a list is one only when the owner's
// FAttributeNodes points at it.
bool TXMLNodeList::IsAttributeList() const { return FOwner && FOwner->FAttributeNodes.get() == this; }

// Order of precedence: a fixed copy comes first, then none for ownerless or attribute lists, else
// the owner's namespace, read fresh on each call.
const std::string& TXMLNodeList::DefaultNamespaceURI() const {
  if (FFixedNamespaceURI) return *FFixedNamespaceURI;
  if (!FOwner || IsAttributeList()) return kNone;
  return FOwner->NamespaceURI();
}

void TXMLNodeList::FixDefaultNamespace() {
  // Only an owned child list without a fixed copy takes one, so calling this again does nothing.
  if (FFixedNamespaceURI || !FOwner || IsAttributeList()) return;
  FOwner->LeaveToDestructor();
  FFixedNamespaceURI = std::make_unique<std::string>(FOwner->NamespaceURI());
}

void TXMLNodeList::FixNamespacesBelowOwner() {
  // Only an attribute list can change the declarations on its owner, so child lists skip this
  // work.
  if (IsAttributeList()) FOwner->FixNamespacesOfLists();
}

// limit is Count() when reading and Count()+1 when inserting. With 3 nodes, index 3 passes for
// Insert but raises for Nodes.
void TXMLNodeList::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit) throw EListError(Format("List index out of bounds (%d)", {index}));
}

void TXMLNodeList::Changed() {
  if (FOwner) FOwner->NotifyChanged();
}

TXMLNode* TXMLNodeList::Nodes(int index) const {
  CheckIndex(index, Count());
  return FItems[static_cast<size_t>(index)];
}

TXMLNode* TXMLNodeList::Nodes(std::string_view name) {
  if (TXMLNode* node = FindNode(name)) return node;
  return FOwner ? FOwner->AddChild(name, -1) : nullptr;
}

TXMLNode* TXMLNodeList::FindNode(std::string_view name) const { return FindNode(name, DefaultNamespaceURI()); }

TXMLNode* TXMLNodeList::FindNode(std::string_view nodeName, std::string_view namespaceURI) const {
  int index = IndexOf(nodeName, namespaceURI);
  return index < 0 ? nullptr : FItems[static_cast<size_t>(index)];
}

int TXMLNodeList::IndexOf(std::string_view name) const { return IndexOf(name, DefaultNamespaceURI()); }

int TXMLNodeList::IndexOf(std::string_view name, std::string_view namespaceURI) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TXMLNode& node = *FItems[i];
    // A node matches when either its full name or its local name equals name.
    if (node.NodeName() != name && node.LocalName() != name) continue;
    if (namespaceURI.empty()) return static_cast<int>(i);
    // Answers spell their namespace as asked, so the exact comparison settles most.
    const std::string& uri = node.NamespaceURI();
    if (uri == namespaceURI || SameText(uri, namespaceURI)) return static_cast<int>(i);
  }
  return -1;
}

int TXMLNodeList::IndexOf(const TXMLNode* node) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == node) return static_cast<int>(i);
  return -1;
}

int TXMLNodeList::Add(std::unique_ptr<TXMLNode> node) {
  Insert(-1, std::move(node));
  // The node was appended, so it now sits at the last index.
  return Count() - 1;
}

void TXMLNodeList::Insert(int index, std::unique_ptr<TXMLNode> node) {
  if (!node) throw EListError("No node to insert");
  if (index != -1) CheckIndex(index, Count() + 1);
  // A node already under this owner keeps its links. Otherwise FixNamespacesOfLists runs while the
  // old parent is still set, and only then are the links reset.
  if (node->FParentNode != FOwner) {
    node->FixNamespacesOfLists();
    node->FParentNode = FOwner;
    if (FOwner) node->SetOwnerDocument(FOwner->FOwnerDocument);
  }
  FixNamespacesBelowOwner();  // a new attribute may declare one
  Changed();
  // The node may hold memory of its own, and the slots may move to the heap.
  if (FOwner) FOwner->LeaveToDestructor();
  // If growing the slots throws, the node is still held by its unique_ptr and is freed. No arena
  // is passed here, so growth puts the slots on the heap.
  FItems.Insert(index == -1 ? FItems.size() : static_cast<size_t>(index), std::move(node));
}

int TXMLNodeList::Add(TXMLNode* node) {
  Insert(-1, node);
  return Count() - 1;
}

void TXMLNodeList::Insert(int index, TXMLNode* node) {
  if (!node) throw EListError("No node to insert");
  if (index != -1) CheckIndex(index, Count() + 1);
  // A node placed below itself would own the list that owns it.
  for (const TXMLNode* n = FOwner; n; n = n->FParentNode)
    if (n == node) throw EListError("A node cannot be moved below itself");
  // Only a list that holds the node can extract it, so this list is searched first, then the
  // parent's children, then the parent's attributes.
  TXMLNode* parent = node->FParentNode;
  TXMLNodeList* holder = nullptr;
  if (IndexOf(node) >= 0)
    holder = this;
  else if (parent && parent->FChildNodes && parent->FChildNodes->IndexOf(node) >= 0)
    holder = &*parent->FChildNodes;
  else if (parent && parent->FAttributeNodes && parent->FAttributeNodes->IndexOf(node) >= 0)
    holder = parent->FAttributeNodes.get();
  if (!holder) throw EListError("The node to move is not held by a list");
  std::unique_ptr<TXMLNode> moved = holder->Extract(node);
  // The index is clamped because extracting from this same list may shorten it. With 3 nodes and
  // index 3, the node is inserted at 2; -1 still appends.
  Insert(index > Count() ? Count() : index, std::move(moved));
}

int TXMLNodeList::Delete(std::string_view nodeName) {
  int index = IndexOf(nodeName);
  // The name is looked up in the default namespace.
  if (index >= 0) Delete(index);
  return index;
}

void TXMLNodeList::Delete(int index) {
  CheckIndex(index, Count());
  FixNamespacesBelowOwner();
  Changed();
  // The node is freed only after both notifications.
  FItems.Erase(static_cast<size_t>(index));
}

std::unique_ptr<TXMLNode> TXMLNodeList::Extract(TXMLNode* node) {
  int index = IndexOf(node);
  if (index < 0) return nullptr;
  FixNamespacesBelowOwner();
  // The node's own lists are fixed while it still has its parent.
  FItems[static_cast<size_t>(index)]->FixNamespacesOfLists();
  Changed();
  std::unique_ptr<TXMLNode> extracted = FItems.Take(static_cast<size_t>(index));
  // Detached, it keeps no link to a parent or document that may go before it does, and keeps
  // the memory it was parsed into.
  extracted->FParentNode = nullptr;
  extracted->SetOwnerDocument(nullptr);
  extracted->HoldArena();
  return extracted;
}

void TXMLNodeList::Clear() {
  // Clearing an empty list fixes nothing and reports no change.
  if (FItems.empty()) return;
  FixNamespacesBelowOwner();
  Changed();
  FItems.Clear();
}

}  // namespace qb
