#include "foundation/xml_writer.h"

#include <algorithm>
#include <vector>

#include "platform/rtl/text.h"
#include "foundation/xml_document.h"
#include "foundation/xml_entities.h"
#include "foundation/xml_node_list.h"

namespace qb {

std::string WriteNode(const TXMLNode* node, int level, bool format, const TXMLNode* subtreeRoot) {
  std::string out;
  TXMLWriter(out).WriteNode(node, level, format, subtreeRoot);
  return out;
}

void TXMLWriter::WriteIndent(const TXMLNode* node, int level, bool format) {
  if (!format || !node->FOwnerDocument) return;
  for (int i = 0; i < level; ++i) FOut += node->FOwnerDocument->NodeIndentStr();
}

void TXMLWriter::WriteMarkup(const TXMLNode* node, int level, bool format, std::string_view open,
                             std::string_view close) {
  WriteIndent(node, level, format);
  FOut += open;
  FOut += *node->FText;
  FOut += close;
  if (format) FOut += "\r\n";
}

void TXMLWriter::WriteNode(const TXMLNode* node, int level, bool format, const TXMLNode* subtreeRoot) {
  switch (node->FType) {
    case TNodeType::ntElement:
      WriteElement(node, level, format, subtreeRoot);
      break;
    case TNodeType::ntText:
      AppendXMLEncoded(FOut, *node->FText);
      break;
    case TNodeType::ntCData:
      FOut += "<![CDATA[";
      FOut += *node->FText;
      FOut += "]]>";
      break;
    case TNodeType::ntProcessingInstr:
      // The text is written, not the pseudo-attributes parsed from it.
      WriteMarkup(node, level, format, "<?" + *node->FName + ' ', "?>");
      break;
    case TNodeType::ntComment:
      WriteMarkup(node, level, format, "<!-- ", " -->");
      break;
    case TNodeType::ntDocType:
      WriteMarkup(node, level, format, "<!DOCTYPE ", ">");
      break;
    default:
      break;
  }
}

void TXMLWriter::WriteElement(const TXMLNode* node, int level, bool format, const TXMLNode* subtreeRoot) {
  const std::string_view lineEnd = format ? "\r\n" : "";
  WriteIndent(node, level, format);
  FOut += '<';
  FOut += *node->FName;
  if (node == subtreeRoot) WriteOuterDeclarations(node);
  if (const TXMLNodeList* attributes = node->FAttributeNodes.get())
    for (int i = 0; i < attributes->Count(); ++i)
      WriteAttribute(*attributes->Nodes(i)->FName, *attributes->Nodes(i)->FText);

  const TXMLNodeList* children = node->ChildList();
  if (!children || children->Count() == 0) {
    FOut += "/>";
    FOut += lineEnd;
    return;
  }
  FOut += '>';
  bool block = !(children->Count() == 1 && children->Nodes(0)->FType != TNodeType::ntElement);
  for (int i = 0; block && i < children->Count(); ++i)
    if (children->Nodes(i)->FType == TNodeType::ntText) block = false;
  if (block) {
    FOut += lineEnd;
    for (int i = 0; i < children->Count(); ++i) WriteNode(children->Nodes(i), level + 1, true, subtreeRoot);
    WriteIndent(node, level, format);
  } else {
    for (int i = 0; i < children->Count(); ++i) WriteNode(children->Nodes(i), level + 1, false, subtreeRoot);
  }
  FOut += "</";
  FOut += *node->FName;
  FOut += '>';
  FOut += lineEnd;
}

void TXMLWriter::WriteOuterDeclarations(const TXMLNode* subtreeRoot) {
  // The declarations that the subtree root and its child elements take from the root's
  // ancestors, by name ignoring case, each name once.
  std::vector<const TXMLNode*> declarations;
  auto collect = [&](const TXMLNode* node) {
    const TXMLNode* decl = subtreeRoot->FindNamespaceDecl(node->NamespaceURI());
    if (!decl || decl->FParentNode == subtreeRoot) return;
    for (const TXMLNode* known : declarations)
      if (SameText(*known->FName, *decl->FName)) return;
    declarations.push_back(decl);
  };
  collect(subtreeRoot);
  if (const TXMLNodeList* children = subtreeRoot->ChildList())
    for (int i = 0; i < children->Count(); ++i)
      if (children->Nodes(i)->FType == TNodeType::ntElement) collect(children->Nodes(i));
  std::stable_sort(declarations.begin(), declarations.end(),
                   [](const TXMLNode* a, const TXMLNode* b) { return CompareText(*a->FName, *b->FName) < 0; });
  for (const TXMLNode* decl : declarations) WriteAttribute(*decl->FName, *decl->FText);
}

void TXMLWriter::WriteAttribute(std::string_view name, std::string_view text) {
  // A value holding a double quote goes between apostrophes; apostrophes inside it are then
  // escaped so that the value stays whole.
  const bool apostrophes = text.find('"') != std::string_view::npos;
  const char quote = apostrophes ? '\'' : '"';
  FOut += ' ';
  FOut += name;
  FOut += '=';
  FOut += quote;
  AppendXMLEncoded(FOut, text, apostrophes);
  FOut += quote;
}

}  // namespace qb
