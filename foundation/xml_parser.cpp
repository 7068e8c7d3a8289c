#include "foundation/xml_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "platform/rtl/format.h"
#include "foundation/xml_document.h"
#include "foundation/xml_entities.h"
#include "foundation/xml_node_arena.h"
#include "foundation/xml_node_list.h"

namespace qb {
namespace {

// Blanks are TAB, LF, CR and space; a name runs up to a blank or one of "/<=>?".
constexpr std::array<bool, 256> MakeTable(std::string_view chars) {
  std::array<bool, 256> table{};
  for (char c : chars) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr auto kBlank = MakeTable("\t\n\r ");
constexpr auto kNameStop = MakeTable("\t\n\r /<=>?");

bool IsBlank(char c) { return kBlank[static_cast<unsigned char>(c)]; }
bool IsNameStop(char c) { return kNameStop[static_cast<unsigned char>(c)]; }
// Text that holds only characters up to the space is layout between elements.
bool HasVisibleCharacter(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) > ' ') return true;
  return false;
}

// Excerpts of the text in error messages are this many characters long.
constexpr size_t kExcerptLength = 40;

}  // namespace

size_t TXMLParser::ReadName(size_t pos, size_t limit) const {
  while (pos < limit && !IsNameStop(FText[pos])) ++pos;
  return pos;
}

size_t TXMLParser::SkipBlanks(size_t pos, size_t limit) const {
  while (pos < limit && IsBlank(FText[pos])) ++pos;
  return pos;
}

void TXMLParser::AppendRun(std::string& out, size_t begin, size_t end, bool toTextEnd) const {
  if (!FLineEndsAsCRLF) {
    out.append(FText.substr(begin, end - begin));
    return;
  }
  // A CR LF is copied as it is; a CR or LF alone reads as a CR LF. Runs never split a CR LF
  // (they end before '<', a quote or a delimiter), but the pair is judged on the whole text.
  // The next CR and LF are each searched for once.
  const std::string_view run = FText.substr(0, end);
  out.reserve(out.size() + (end - begin) + 2);
  size_t cr = run.find('\r', begin), lf = run.find('\n', begin);
  for (size_t pos = begin; pos < end;) {
    if (cr < pos) cr = run.find('\r', pos);
    if (lf < pos) lf = run.find('\n', pos);
    const size_t stop = std::min({cr, lf, end});
    out.append(FText.substr(pos, stop - pos));
    if (stop == end) break;
    if (stop == cr && stop + 1 < FText.size() && FText[stop + 1] == '\n') {
      out.append(stop + 1 < end ? "\r\n" : "\r");
      pos = stop + 2;
    } else if (stop == lf && stop > 0 && FText[stop - 1] == '\r') {
      out += '\n';  // the run starts between the CR and the LF of a pair
      pos = stop + 1;
    } else {
      out.append("\r\n");
      pos = stop + 1;
    }
  }
  if (toTextEnd && end == FText.size() && !FText.empty() && FText.back() != '\r' && FText.back() != '\n')
    out += "\r\n";
}

std::string TXMLParser::Run(size_t begin, size_t end) const {
  std::string out;
  AppendRun(out, begin, end);
  return out;
}

std::string TXMLParser::Excerpt(size_t pos) const {
  // Whole UTF-8 characters of the text as read: continuation bytes do not count.
  // A character takes at most four bytes, and a line end read as CR LF one byte more.
  std::string read;
  AppendRun(read, pos, std::min(FText.size(), pos + 4 * (kExcerptLength + 1)), true);
  size_t end = 0, count = 0;
  while (end < read.size()) {
    if ((static_cast<unsigned char>(read[end]) & 0xC0) != 0x80 && count++ == kExcerptLength) break;
    ++end;
  }
  read.resize(end);
  return read;
}

TXMLNode* TXMLParser::Append(TXMLNode* parent, TNodeType nodeType, std::string_view name, std::string text) {
  // Nodes are added behind the list's back: a new node needs none of the checks a move does,
  // and the document counts the whole parse as one change.
  if (!FChanged) {
    parent->NotifyChanged();
    FChanged = true;
  }
  std::unique_ptr<TXMLNode> node =
      FArena ? TXMLNode::NewInArena(*FArena, parent, nodeType) : std::make_unique<TXMLNode>(parent, nodeType);
  if (!name.empty()) Name(node.get(), name);
  if (FArena && !text.empty())
    node->FText = &FArena->KeepText(std::move(text));
  else if (!text.empty())
    node->WritableText() = std::move(text);
  TXMLNode* added = node.get();
  // A parent made by this parse keeps its slots in the arena too; one made before keeps its own.
  (nodeType == TNodeType::ntAttribute ? parent->AttributeNodes() : parent->ChildNodes())
      .FItems.Append(std::move(node), parent->FArena == FArena ? FArena : nullptr);
  return added;
}

void TXMLParser::Name(TXMLNode* node, std::string_view name) {
  if (!FArena) return node->AssignName(name);
  auto found = FSharedNames.find(name);
  if (found == FSharedNames.end()) {
    const std::string& kept = FArena->KeepName(name);
    found = FSharedNames.emplace(kept, TSharedName{&kept, static_cast<uint32_t>(ExtractPrefix(kept).size())}).first;
  }
  node->ShareName(*found->second.name, found->second.prefixLength);
}

// The text as the parser reads it, top level first:
//   <?name pseudo-attributes?>      processing instruction (the XML declaration is "xml")
//   <!DOCTYPE text>                 kept as text up to the first '>'; nothing in it is expanded
//   <!-- text -->  <![CDATA[text]]> kept unchanged
//   <name attr="v" attr='v' attr=v>content</name>  or  <name .../>
// Any other top-level text is skipped. In content, text up to the next '<' becomes a text node
// unless it is only blanks, and an end tag of another element is text too.
void TXMLParser::Parse(TXMLNode* root) {
  size_t pos = 0;
  while (pos < FText.size()) {
    if (FText[pos] != '<') {
      size_t next = FText.find('<', pos);
      pos = next == std::string_view::npos ? FText.size() : next;
    } else if (StartsAt(pos, "<!DOCTYPE")) {
      pos = ParseDocType(root, pos);
    } else if (size_t after = ParseSpecial(root, pos); after != std::string_view::npos) {
      pos = after;
    } else {
      pos = ParseElement(root, pos, 1);
    }
  }
}

size_t TXMLParser::ParseSpecial(TXMLNode* parent, size_t pos) {
  // Each starts "<?" or "<!"; an element start tag, the usual case, is neither.
  if (pos + 1 >= FText.size() || (FText[pos + 1] != '?' && FText[pos + 1] != '!')) return std::string_view::npos;
  if (StartsAt(pos, "<?")) return ParsePI(parent, pos);
  if (StartsAt(pos, "<!--")) return ParseDelimited(parent, pos, "<!--", "-->", TNodeType::ntComment);
  if (StartsAt(pos, "<![CDATA[")) return ParseDelimited(parent, pos, "<![CDATA[", "]]>", TNodeType::ntCData);
  return std::string_view::npos;
}

size_t TXMLParser::ParsePI(TXMLNode* parent, size_t pos) {
  size_t nameStart = pos + 2, nameEnd = ReadName(nameStart);
  size_t close = FText.find("?>", nameEnd);
  if (close == std::string_view::npos) return FText.size();
  // Blanks are no '?', so the text starts at the "?>" at the latest.
  size_t start = SkipBlanks(nameEnd);
  TXMLNode* pi = Append(parent, TNodeType::ntProcessingInstr, FText.substr(nameStart, nameEnd - nameStart),
                        Run(start, close));
  ParseAttributes(pi, start, close);
  return close + 2;
}

size_t TXMLParser::ParseDocType(TXMLNode* parent, size_t pos) {
  size_t start = SkipBlanks(pos + std::strlen("<!DOCTYPE"));
  size_t close = FText.find('>', start);
  if (close == std::string_view::npos) return FText.size();
  Append(parent, TNodeType::ntDocType, {}, Run(start, close));
  return close + 1;
}

size_t TXMLParser::ParseDelimited(TXMLNode* parent, size_t pos, std::string_view open, std::string_view close,
                                  TNodeType nodeType) {
  size_t start = pos + open.size();
  size_t end = FText.find(close, start);
  if (end == std::string_view::npos) return FText.size();
  Append(parent, nodeType, {}, Run(start, end));
  return end + close.size();
}

size_t TXMLParser::ParseText(TXMLNode* parent, size_t pos) {
  // The first character belongs to the text even when it is a '<'.
  size_t end = FText.find('<', pos + 1);
  if (end == std::string_view::npos) end = FText.size();
  if (HasVisibleCharacter(FText.substr(pos, end - pos))) {
    std::string text;
    AppendRun(text, pos, end, true);
    XMLDecode(text, true);
    Append(parent, TNodeType::ntText, {}, std::move(text));
  }
  return end;
}

size_t TXMLParser::ParseAttributes(TXMLNode* node, size_t pos, size_t limit) {
  for (;;) {
    pos = SkipBlanks(pos, limit);
    size_t nameEnd = ReadName(pos, limit);
    if (nameEnd == pos) return pos;
    std::string_view name = FText.substr(pos, nameEnd - pos);
    pos = SkipBlanks(nameEnd, limit);
    if (pos >= limit || FText[pos] != '=') continue;  // a name without value is dropped
    pos = SkipBlanks(pos + 1, limit);
    std::string value;
    pos = ReadValue(pos, limit, value);
    XMLDecode(value, true);
    Append(node, TNodeType::ntAttribute, name, std::move(value));
  }
}

size_t TXMLParser::ReadValue(size_t pos, size_t limit, std::string& value) const {
  if (pos >= limit || (FText[pos] != '"' && FText[pos] != '\'')) {
    size_t end = ReadName(pos, limit);
    value.assign(FText.substr(pos, end - pos));
    return end;
  }
  // Quoted: a doubled quote stands for one; a missing closing quote takes the rest of the text.
  const char quote = FText[pos++];
  for (;;) {
    size_t close = FText.substr(0, limit).find(quote, pos);
    if (close == std::string_view::npos) {
      AppendRun(value, pos, limit, true);
      return limit;
    }
    if (close + 1 < limit && FText[close + 1] == quote) {
      AppendRun(value, pos, close + 1);
      pos = close + 2;
      continue;
    }
    AppendRun(value, pos, close);
    return close + 1;
  }
}

size_t TXMLParser::ParseElement(TXMLNode* parent, size_t pos, int depth) {
  size_t nameEnd = ReadName(pos + 1);
  if (nameEnd == pos + 1) return pos + 1;
  if (depth > kMaxNesting) throw EXMLException(Format("Elements nested deeper than %d levels", {kMaxNesting}));
  std::string_view name = FText.substr(pos + 1, nameEnd - pos - 1);
  TXMLNode* element = Append(parent, TNodeType::ntElement, name, {});
  size_t p = ParseAttributes(element, nameEnd, FText.size());
  if (StartsAt(p, "/>")) return p + 2;
  if (p >= FText.size() || FText[p] != '>') return p;  // no content
  ++p;
  while (p < FText.size()) {
    if (FText[p] != '<') {
      p = ParseText(element, p);
    } else if (StartsAt(p, "</")) {
      size_t endName = ReadName(p + 2);
      if (FText.substr(p + 2, endName - p - 2) != name) {
        p = ParseText(element, p);  // another element's end tag is text here
        continue;
      }
      p = SkipBlanks(endName);
      if (p < FText.size() && FText[p] == '>') return p + 1;
    } else if (size_t after = ParseSpecial(element, p); after != std::string_view::npos) {
      p = after;
    } else {
      p = ParseElement(element, p, depth + 1);
    }
  }
  throw EXMLException(Format("Tag </%s> not found\r\nText: %s", {name, Excerpt(pos)}));
}

}  // namespace qb
