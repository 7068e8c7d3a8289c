#pragma once
// An owning list of XML nodes: the child nodes or the attribute nodes of one node. Every change
// of a list that has an owner counts as a change of the owner's document.

#include <memory>
#include <string>
#include <string_view>

#include "foundation/xml_node_array.h"

namespace qb {

class TXMLNode;

class TXMLNodeList {
 public:
  // A list whose default namespace is defaultNamespaceURI.
  TXMLNodeList(TXMLNode* owner, std::string defaultNamespaceURI);
  // A node's own list: '' as default namespace for its attributes, for its children the node's
  // namespace when the list is made.
  explicit TXMLNodeList(TXMLNode* owner);
  ~TXMLNodeList();
  TXMLNodeList(const TXMLNodeList&) = delete;
  TXMLNodeList& operator=(const TXMLNodeList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TXMLNode* Owner() const { return FOwner; }
  const std::string& DefaultNamespaceURI() const;

  // By position; an index outside the list raises EListError.
  TXMLNode* Nodes(int index) const;
  TXMLNode* Nodes(int index) { return static_cast<const TXMLNodeList*>(this)->Nodes(index); }
  // By name (FindNode); a missing node is created as the owner's child and returned, so reading
  // a child that an answer lacks gives an empty element. Null only for a list without owner.
  TXMLNode* Nodes(std::string_view name);

  // The node at IndexOf; null when none.
  TXMLNode* FindNode(std::string_view name) const;
  TXMLNode* FindNode(std::string_view nodeName, std::string_view namespaceURI) const;
  // The first node whose name or local part equals name (case-sensitive) and, unless
  // namespaceURI is empty, whose namespace equals namespaceURI ignoring case; -1 when none.
  // Without a namespace argument the list's default namespace applies.
  int IndexOf(std::string_view name) const;
  int IndexOf(std::string_view name, std::string_view namespaceURI) const;
  int IndexOf(const TXMLNode* node) const;

  // Takes a detached node (from CreateNode or a constructor): it becomes a node of the owner and
  // its subtree joins the owner's document. Index -1 appends; another index outside 0..Count
  // raises EListError.
  int Add(std::unique_ptr<TXMLNode> node);
  void Insert(int index, std::unique_ptr<TXMLNode> node);
  // Moves a node that another list holds (or this one) to this list without freeing it.
  int Add(TXMLNode* node);
  void Insert(int index, TXMLNode* node);

  // Removes and frees the node found by name; returns its former index or -1.
  int Delete(std::string_view nodeName);
  // Removes and frees the node at index.
  void Delete(int index);
  // Removes the node without freeing it and hands it to the caller detached (no parent, no
  // document); null when the list does not hold it.
  std::unique_ptr<TXMLNode> Extract(TXMLNode* node);
  void Clear();

 private:
  friend class TXMLNode;
  friend class TXMLParser;

  void CheckIndex(int index, int limit) const;
  void Changed();
  bool IsAttributeList() const;
  // Keeps the default namespace as it is now, before a change that may alter the owner's.
  void FixDefaultNamespace();
  // Before a change of the namespaces declared on the owner or above it.
  void FixNamespacesBelowOwner();

  TXMLNode* FOwner;
  TXMLNodeArray FItems;
  // A child list reads its owner's namespace until a change could alter that namespace; then it
  // keeps the namespace it had (most lists are read without any change after they are made).
  std::unique_ptr<std::string> FFixedNamespaceURI;
};

}  // namespace qb
