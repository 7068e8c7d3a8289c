#pragma once
// The parser behind TXMLDocument::LoadFromXML: a forgiving single pass that never validates.
// It keeps going over text it does not understand and fails (EXMLException) only where an
// element's end tag is missing or elements nest deeper than the cap.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/xml_node.h"

namespace qb {

class TXMLParser {
 public:
  // Elements may nest this deep; an answer nesting deeper is refused.
  static constexpr int kMaxNesting = 512;

  // With lineEndsAsCRLF the text is read as if every CR, LF and CR LF in it were a CR LF and a
  // CR LF ended a text that ends otherwise (how loaded answers are held as lines): each run is
  // copied that way as it is read, and the text itself is never copied whole.
  // The nodes are made in arena when one is given, else on the heap.
  explicit TXMLParser(std::string_view text, bool lineEndsAsCRLF = false, TXMLNodeArena* arena = nullptr)
      : FText(text), FLineEndsAsCRLF(lineEndsAsCRLF), FArena(arena) {}

  // Appends every top-level node of the text to root's children. Text between top-level nodes
  // is not kept.
  void Parse(TXMLNode* root);

 private:
  bool StartsAt(size_t pos, std::string_view part) const { return FText.substr(pos, part.size()) == part; }
  size_t ReadName(size_t pos, size_t limit) const;
  size_t ReadName(size_t pos) const { return ReadName(pos, FText.size()); }
  size_t SkipBlanks(size_t pos, size_t limit) const;
  size_t SkipBlanks(size_t pos) const { return SkipBlanks(pos, FText.size()); }
  std::string Excerpt(size_t pos) const;
  // Appends the text from begin to end to out as it reads (line ends as CR LF where they are
  // read so); toTextEnd adds the line end that ends a text without one.
  void AppendRun(std::string& out, size_t begin, size_t end, bool toTextEnd = false) const;
  std::string Run(size_t begin, size_t end) const;

  TXMLNode* Append(TXMLNode* parent, TNodeType nodeType, std::string_view name, std::string text);
  // Gives node its name: in an arena the copy that all the parse's nodes of that name share.
  void Name(TXMLNode* node, std::string_view name);
  // A processing instruction, comment or CDATA section at pos: the position after it, or npos
  // when none starts there.
  size_t ParseSpecial(TXMLNode* parent, size_t pos);
  size_t ParsePI(TXMLNode* parent, size_t pos);
  size_t ParseDocType(TXMLNode* parent, size_t pos);
  size_t ParseDelimited(TXMLNode* parent, size_t pos, std::string_view open, std::string_view close,
                        TNodeType nodeType);
  size_t ParseText(TXMLNode* parent, size_t pos);
  // Attributes in the text from pos up to limit.
  size_t ParseAttributes(TXMLNode* node, size_t pos, size_t limit);
  size_t ReadValue(size_t pos, size_t limit, std::string& value) const;
  size_t ParseElement(TXMLNode* parent, size_t pos, int depth);

  std::string_view FText;
  bool FLineEndsAsCRLF;
  TXMLNodeArena* FArena;
  struct TSharedName {
    const std::string* name;
    uint32_t prefixLength;
  };
  // The names kept in the arena so far; an answer repeats a dozen names thousands of times.
  std::unordered_map<std::string_view, TSharedName> FSharedNames;
  bool FChanged = false;  // whether the document has counted the parse as a change
};

}  // namespace qb
