#pragma once
// TXMLDocument: an XML document as text lines and as a tree. While the document is active the
// tree is the truth and reading the lines regenerates them from it when it changed; any change a
// caller makes to the lines deactivates it, and activating it again parses the lines.
//
// Request bodies are built by assigning a template to the lines, activating, editing nodes and
// reading the lines (or SaveToStream); answers are read by LoadFromStream and navigation.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "foundation/xml_node.h"
#include "foundation/xml_node_arena.h"
#include "foundation/xml_node_list.h"

namespace qb {

// Raised by the parser: an element's end tag is missing, or elements nest too deeply.
class EXMLException : public Exception {
  using Exception::Exception;
};

class TXMLDocument : public TObject {
 public:
  // owner is not kept.
  explicit TXMLDocument(TObject* owner = nullptr);
  ~TXMLDocument() override;
  TXMLDocument(const TXMLDocument&) = delete;
  TXMLDocument& operator=(const TXMLDocument&) = delete;

  bool Active() const { return FActive; }
  // True parses the lines (EXMLException propagates, with the document active and the nodes
  // parsed so far in the tree); False only clears the flag.
  void SetActive(bool value);

  // The top-level nodes (children of a hidden root element without name).
  TXMLNodeList& ChildNodes();
  // The first top-level element; null when none.
  TXMLNode* DocumentElement() const;

  // The pseudo-attributes of the XML declaration last parsed.
  const std::string& Encoding() const { return FEncoding; }
  const std::string& Version() const { return FVersion; }

  bool Modified() const { return FModified != 0; }
  // True counts one more change; False resets the counter and forces the next regeneration.
  void SetModified(bool value);

  const std::string& NodeIndentStr() const { return FNodeIndentStr; }
  void SetNodeIndentStr(std::string value) { FNodeIndentStr = std::move(value); }

  // The document's text as lines (regenerated from the tree first while active).
  TStringList& XML();

  // A new detached node (no parent, no document).
  std::unique_ptr<TXMLNode> CreateNode(std::string_view nameOrData, TNodeType nodeType = TNodeType::ntElement);

  // Replaces the tree by the parse of xml.
  void LoadFromXML(std::string_view xml);
  // The tree as text: top-level nodes unindented and without line ends between them.
  void SaveToXML(std::string& xml) const;

  // Loads the lines from bytes and activates the document. The bytes are UTF-8 when "utf-8"
  // occurs in their first 100 bytes or they carry a UTF-8 preamble, UTF-16 by its preamble,
  // else UTF-8 as XML's default, only bytes that are not valid UTF-8 being read as Windows-1252.
  void LoadFromStream(std::string_view bytes);
  // The same, taking over the bytes' buffer instead of copying it.
  void LoadFromStream(std::string&& bytes);
  void LoadFromStream(const char* bytes) { LoadFromStream(std::string_view(bytes)); }
  void LoadFromFile(const std::string& fileName);
  // Activates the document and replaces bytes by its text (the lines joined by CRLF, a CRLF
  // after the last): UTF-8 with a preamble for encoding "utf-8", else in the encoding the lines
  // were loaded in, else UTF-8 for a document without declared encoding, else Windows-1252.
  // Then the document counts as unmodified.
  void SaveToStream(std::string& bytes);
  void SaveToFile(const std::string& fileName);

 private:
  // How the lines were last loaded from bytes, which is how they are saved back.
  enum class TStreamEncoding { seNone, seUtf8, seUtf16LE, seUtf16BE, seWindows1252 };

  TStringList& Lines();
  void SetLinesQuietly(std::string_view text);
  void RefreshXML();
  void ParseXMLLines();
  void Parse(std::string_view xml, bool lineEndsAsCRLF);
  // Sets how the bytes were loaded; true with the text decoded to UTF-8 when the bytes are not
  // UTF-8, false when the text is the bytes from start on (after a preamble).
  bool DecodeStream(std::string_view bytes, std::string& decoded, size_t& start);
  void LoadText(std::string text);

  bool FActive = false;
  // The arena of the last parse; declared before the root so that the tree goes first.
  TXMLNodeArena::TRef FArena;
  std::unique_ptr<TXMLNode> FRootNode;
  std::string FEncoding;
  std::string FNodeIndentStr;
  int64_t FModified = 0;
  int64_t FXMLStrRead = -1;
  std::string FVersion;
  std::unique_ptr<TStringList> FXMLStrings;
  TStreamEncoding FStreamEncoding = TStreamEncoding::seNone;
  // Text loaded from bytes that the lines hold but have not been split into yet, with its line
  // ends as they came: an answer is parsed from it directly (its line ends read as CR LF), and
  // its lines are made only when someone reads them before the tree replaces them.
  std::optional<std::string> FPendingText;
};

}  // namespace qb
